#pragma once

// The windows' controls as FormControls on Win32: each row of a window's table
// (ui/forms/layout.h) becomes a standard control, a direct child of the window, placed at the
// row's place added up through its containers and scaled from 96 dots per inch to the
// screen's. Panels are painted by the window itself; group boxes are BUTTON group boxes drawn
// under the controls they hold, which are disabled with them. Check boxes and radio buttons
// are BUTTON check boxes and radio buttons, edits EDIT, labels STATIC, the drive selector an
// owner-drawn COMBOBOX of the logical drives, the directory list an owner-drawn LISTBOX, the
// flat buttons owner-drawn BUTTONs. Texts are UTF-8 here and UTF-16 at the Win32 calls.

#include "engine/platform/windows/win32.h"
#include "ui/forms/form_controls.h"
#include "ui/forms/layout.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace veltrano::win32 {

// The dialog unit of these windows: pixels at 96 dots per inch, scaled to the screen's.
int scaled(int pixels);

class Controls : public FormControls {
public:
    // The control id of row is kFirstId + row; the browse button of a file-name edit is
    // kBrowseId + row.
    static constexpr int kFirstId = 100;
    static constexpr int kBrowseId = 300;

    explicit Controls(const WindowDesign& design);
    ~Controls() override;
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    // Creates every row's control on window in its designed state, in the tab order of the
    // table.
    void create(HWND window);
    HWND handle(int row) const { return m_handles[row]; }
    HWND browseButton(int row) const;
    // The tool tips of the controls with a hint (null while none has one).
    HWND hints() const { return m_tips; }
    // The flat button under the mouse, or -1.
    int hotButton() const { return m_hot; }
    const WindowDesign& design() const { return m_design; }
    // The control's place in the window's client area (scaled).
    RECT placeOf(int row) const;

    // Runs on a click of the row's button, check box or radio button, through the general
    // error handler.
    void setOnClick(int row, std::function<void()> handler);

    // The window procedure's share: true when the message was one of the controls' and
    // *result holds its answer.
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Paints the window's background and panels.
    void paintBackground(HDC dc) const;

    // The directory list's current directory made path, listed afresh (the directory list's
    // row); raises IoError when path cannot be listed, and the list then stays as it was.
    void setDirectory(int control, const std::string& path);
    // The drive selector's drop-down list, when open, closes.
    void closeDropDown();

    std::string text(int control) const override;
    void setText(int control, const std::string& text) override;
    bool checked(int control) const override;
    void setChecked(int control, bool checked) override;
    bool enabled(int control) const override;
    void setEnabled(int control, bool enabled) override;
    void setFocus(int control) override;
    void repaint() override;
    std::uint8_t drive(int control) const override;
    void setDrive(int control, std::uint8_t letter) override;
    std::string directory(int control) const override;

private:
    struct Drive {
        std::uint8_t letter;
        std::wstring name;
        HICON icon;
    };
    struct Entry {
        std::string path;
        std::wstring name;
        int depth;
    };

    int rowOf(HWND control) const;
    // Sets the check mark; a radio button checked unchecks the others of its container.
    void check(int row, bool on);
    // Every control enabled exactly when it and each of its containers are.
    void applyEnabled();
    int rowOfKind(ControlKind kind) const;
    HBRUSH brushFor(int row);
    void listDrives(HWND combo);
    void fillDirectoryList(int row, const std::string& directory);
    void chooseEntry(int row);
    void drawItem(const DRAWITEMSTRUCT& item);
    void drawFlatButton(int row, const DRAWITEMSTRUCT& item);
    void browse(int row);
    // Follows the mouse over a flat button, which shows its raised frame while it is there.
    void followMouse(HWND button);
    static LRESULT CALLBACK flatButtonProcedure(HWND button, UINT message, WPARAM wParam,
                                                LPARAM lParam);
    // A tool tip with hint over control.
    void addHint(HWND control, const char* hint);

    const WindowDesign& m_design;
    HWND m_window = nullptr;
    std::vector<HWND> m_handles;
    std::vector<HWND> m_browseButtons;
    std::vector<std::function<void()>> m_onClick;
    std::vector<HBRUSH> m_brushes;
    std::vector<bool> m_ownEnabled;
    HBRUSH m_windowBrush = nullptr;
    HFONT m_font = nullptr;
    HFONT m_bold = nullptr;
    HICON m_folderIcon = nullptr;
    std::vector<HICON> m_glyphs;
    HWND m_tips = nullptr;
    int m_hot = -1;
    std::list<std::wstring> m_hints; // the tool tips' texts, which they point into
    std::vector<Drive> m_drives;
    int m_selectedDrive = -1;
    std::vector<Entry> m_entries;
    std::string m_root;
    std::string m_directory;
    int m_shownEntry = 0;
};

} // namespace veltrano::win32
