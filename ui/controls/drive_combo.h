#pragma once

// The drive selector: a drop-down list of the volumes (see volumes.h) with their display names
// and icons, linked to a directory list that it moves to the chosen volume's root. Closed, it is
// a flat field in its palette's Base colour, with the selected volume's icon and name in the
// Text colour and a small arrow at its right end; no frame, no gradient. While it has the focus
// the chosen volume's name is shown in the selection's colours. Its drop-down list opens below
// it (above where the screen has no room below), items 16 pixels high in the selector's colours.

#include "ui/app/volumes.h"

#include <QComboBox>

#include <cstdint>
#include <vector>

namespace veltrano {

class TJvDirectoryListBox;

class TJvDriveCombo : public QComboBox {
public:
    // Lists the volumes of currentVolumes(), each with its drive letter; the first one is
    // selected.
    explicit TJvDriveCombo(QWidget* parent = nullptr);

    // The directory list that follows the selected drive (may be null).
    void setDirList(TJvDirectoryListBox* list) { m_dirList = list; }

    // The drive letter of the selected volume (see volumes.h); 0 for one without.
    std::uint8_t drive() const;
    // Selects the volume with this letter and moves the directory list to its root. A letter
    // no volume listed has (0 too), or the letter already selected, changes nothing. Raises IoError
    // when the volume's root cannot be reached: the selector then shows the new volume while the
    // directory list stays where it was.
    void setDrive(std::uint8_t letter);

    // Opens the drop-down list below the selector.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void moveDirList();

    std::vector<Volume> m_volumes;
    TJvDirectoryListBox* m_dirList = nullptr;
    int m_selected = -1;
};

} // namespace veltrano
