#pragma once

// The directory list: the drive's root, every directory down to the current one, then the
// current directory's subdirectories (those whose names begin with "." are not listed), each
// indented by its depth. A press of the left button, an arrow key or a typed letter that finds
// an entry makes it the current directory; the other buttons and dragging choose nothing. The
// entry highlighted is always the current directory. A name wider than the list scrolls into
// view sideways.

#include <QListWidget>

#include <string>

namespace veltrano {

class TJvDirectoryListBox : public QListWidget {
public:
    explicit TJvDirectoryListBox(QWidget* parent = nullptr);

    // The current directory: a path without a trailing "/", except the root "/".
    const std::string& directory() const { return m_directory; }
    // The drive root the list starts from.
    const std::string& driveRoot() const { return m_root; }

    // Makes root the list's first entry and the current directory.
    void setDriveRoot(const std::string& root);
    // Makes path the current directory and lists it afresh; a path outside the drive root makes
    // "/" the root. Raises IoError when path cannot be reached; the list then stays as it was.
    void setDirectory(std::string path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void fill();
    void chooseRow(int row);

    std::string m_root;
    std::string m_directory;
    int m_shownRow = 0; // the current directory's row
};

} // namespace veltrano
