#pragma once

// A one-line edit (TEdit, the flat look) for a file name, with a browse button 22 pixels wide at
// its right edge (object name "BrowseButton"; a small square "..." button with a raised edge). The
// button opens the desktop's open-file dialog (no title, no filter); the chosen path replaces the
// edit's text, in double quotes when it contains a space, so that it stays one word on a command
// line. Cancelling the dialog leaves the text as it was.

#include "ui/controls/edit.h"

#include <QString>

#include <functional>

class QToolButton;

namespace veltrano {

class TJvFilenameEdit : public TEdit {
public:
    static constexpr int kButtonWidth = 22;

    // Asks the user for a file to open. Returns the chosen path, or an empty string when the
    // user cancels.
    using OpenFileDialog = std::function<QString(QWidget* parent)>;

    // Installs the dialog every browse button uses (an empty one restores the desktop's) and
    // returns the one it replaces; tests answer the dialog through it.
    static OpenFileDialog setOpenFileDialog(OpenFileDialog dialog);

    explicit TJvFilenameEdit(QWidget* parent = nullptr);

    // What the browse button does: asks for a file and puts it into the edit.
    void browse();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_button;
};

} // namespace veltrano
