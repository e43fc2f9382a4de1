/*
 * Puts the rows of a window's design table on the screen as plain Win32 controls and keeps their
 * state for the form code. create() makes them direct children of one window, so placement,
 * enabling and radio grouping by container are worked out here from each row's parent.
 * handleMessage() takes the window's messages, finds the row concerned, and colours, measures,
 * draws or runs the click handler. A choice of drive goes through setDrive() to
 * fillDirectoryList(), which replaces the entries, the current directory and the list box's lines
 * together. create() has to come before the calls that touch a control.
 */
#include "ui/win32/controls.h"

#include "engine/platform/filesystem.h"
#include "ui/forms/guard.h"
#include "ui/win32/desktop.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

namespace veltrano::win32 {

namespace {

// The sizes are pixels at 96 dpi and pass through scaled() before they are used.
constexpr int kDriveItemHeight = 16;
constexpr int kDriveTextOffset = 4;
constexpr int kDirectoryItemHeight = 17;
constexpr int kDirectoryIndent = 10;
constexpr int kDirectoryScrollWidth = 161;
constexpr int kBrowseWidth = 22;
constexpr COLORREF kDisabledText = RGB(128, 128, 128);

COLORREF colourOf(const Rgb& colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

int screenDpi()
{
    // Read on the first call and then kept, so a later change of resolution is not followed. When
    // there is no screen context or no positive value, 96 is used, at which scaled() changes
    // nothing.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

std::wstring windowText(HWND window)
{
    // The extra character holds the closing null, which the count returned by GetWindowTextW
    // leaves out. "Start" gets a buffer of 6 that is cut to 5; a failed call returns 0 and gives
    // an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A label's lines break at "\n" in the tables and at CR LF in a STATIC control.
std::wstring withCrLf(const std::wstring& text)
{
    std::wstring result;
    for (const wchar_t c : text) {
        // A "\n" that already follows a "\r" gets no second one: "a\nb" becomes "a\r\nb", and
        // "a\r\nb" stays as it is.
        if (c == L'\n' && (result.empty() || result.back() != L'\r'))
            result += L'\r';
        result += c;
    }
    return result;
}

// Undoes withCrLf() for text read back from a control, so that "a\nb" comes through setText() and
// text() unchanged. A CR without an LF after it is dropped too.
std::wstring withoutCr(const std::wstring& text)
{
    std::wstring result;
    for (const wchar_t c : text)
        if (c != L'\r')
            result += c;
    return result;
}

std::string driveRoot(std::uint8_t letter)
{
    return std::string(1, static_cast<char>(letter)) + ":\\";
}

// path without the separators at its end; a drive root keeps its own.
std::string withoutTrailingSeparator(std::string path)
{
    // Three characters can be a drive root such as "C:\", which must keep its separator;
    // "C:\Music\\" loses both of its own.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    // To Windows, "C:" alone means the current directory of that drive, so it is made the root
    // "C:\".
    if (path.size() == 2 && path[1] == ':')
        path += '\\';
    return path;
}

std::string childPath(const std::string& directory, const std::string& name)
{
    // directory must not be empty, since back() needs a character. The test is for drive roots:
    // "C:\" and "Music" give "C:\Music" without a doubled separator.
    return directory.back() == '\\' ? directory + name : directory + '\\' + name;
}

// The root of path's drive ("C:\"), or nothing for a path without a drive letter.
std::string rootOf(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':')
        return path.substr(0, 2) + '\\';
    return {};
}

// The subdirectories of directory that are neither hidden nor system ones, by name.
std::vector<std::wstring> subdirectoriesOf(const std::string& directory)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = widePath(childPath(directory, "*"));
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // The root of an empty drive has no "." entry, so finding nothing is an empty list and not
        // an error. Other failures are raised with the directory's name.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return names;
        raise(error, "open directory '" + directory + "'");
    }
    do {
        const std::wstring name = found.cFileName;
        // The search limit above is only a hint that a file system may ignore, so files still have
        // to be sorted out here.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order ignores case and does not depend on the user's locale: "abba" comes before
    // "Beatles".
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    return names;
}

const wchar_t* classOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::DriveCombo:
        return L"COMBOBOX";
    case ControlKind::DirectoryList:
        return L"LISTBOX";
    case ControlKind::Label:
        return L"STATIC";
    case ControlKind::Edit:
    case ControlKind::FilenameEdit:
        return L"EDIT";
    // Check boxes, radio buttons, group boxes and speed buttons share this class and differ by
    // styleOf(). A panel would end here too, but create() makes no window for it.
    default:
        return L"BUTTON";
    }
}

DWORD styleOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::DriveCombo:
        // CBS_SORT must stay out: an item's index in the combo box is also its index in m_drives.
        return CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL;
    case ControlKind::DirectoryList:
        // LBS_NOTIFY makes the list box report LBN_SELCHANGE, on which handleMessage() relies. As
        // with the drives, sorting by the control would break the match between its lines and
        // m_entries.
        return LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
               WS_VSCROLL | WS_HSCROLL;
    case ControlKind::CheckBox:
        // Windows switches an automatic check box before it reports the click, so the handler
        // already reads the new state.
        return BS_AUTOCHECKBOX;
    case ControlKind::RadioButton:
        // Not the automatic kind: Windows sees the buttons of all containers as children of one
        // window, so check() clears the others by the table's parent instead.
        return BS_RADIOBUTTON;
    case ControlKind::GroupBox:
        return BS_GROUPBOX;
    case ControlKind::Label:
        return SS_LEFT | SS_NOPREFIX;
    case ControlKind::Edit:
    case ControlKind::FilenameEdit:
        return ES_AUTOHSCROLL;
    case ControlKind::SpeedButton:
        return BS_OWNERDRAW;
    case ControlKind::Panel:
        break;
    }
    return 0;
}

} // namespace

int scaled(int pixels)
{
    // MulDiv rounds to the nearest pixel: at 120 dpi, 16 becomes 20 and 10 becomes 13 (from 12.5).
    return MulDiv(pixels, screenDpi(), 96);
}

// Each vector sized here has one slot for each row of the table, so a row number indexes them all.
// A row without a window, browse button or brush keeps its null.
Controls::Controls(const WindowDesign& design)
    : m_design(design), m_handles(design.controls.size(), nullptr),
      m_browseButtons(design.controls.size(), nullptr), m_onClick(design.controls.size()),
      m_brushes(design.controls.size(), nullptr), m_ownEnabled(design.controls.size(), true)
{
}

// The window should be gone by now: its controls use these fonts and brushes, and its flat buttons
// hold a pointer to this object until they are destroyed.
Controls::~Controls()
{
    for (HBRUSH brush : m_brushes)
        if (brush)
            DeleteObject(brush);
    for (const Drive& drive : m_drives)
        if (drive.icon)
            DestroyIcon(drive.icon);
    if (m_folderIcon)
        DestroyIcon(m_folderIcon);
    for (HICON glyph : m_glyphs)
        if (glyph)
            DestroyIcon(glyph);
    if (m_windowBrush)
        DeleteObject(m_windowBrush);
    if (m_font)
        DeleteObject(m_font);
    if (m_bold)
        DeleteObject(m_bold);
}

// A row's place is relative to its container, while the control is a child of the window, so the
// offsets of the containers are added up until kWindow is reached. The sum is scaled as a whole to
// round only once: at 120 dpi, 10 inside a container at 10 gives scaled(20) = 25, where two
// roundings would give 26.
RECT Controls::placeOf(int row) const
{
    RECT place{0, 0, 0, 0};
    const ControlDesign& design = m_design.controls[row];
    int left = design.left, top = design.top;
    for (int parent = design.parent; parent != kWindow; parent = m_design.controls[parent].parent) {
        left += m_design.controls[parent].left;
        top += m_design.controls[parent].top;
    }
    place.left = scaled(left);
    place.top = scaled(top);
    place.right = place.left + scaled(design.width);
    place.bottom = place.top + scaled(design.height);
    return place;
}

// Meant to run once for an object: listDrives() appends to m_drives, and the fonts and brushes are
// stored without releasing earlier ones.
void Controls::create(HWND window)
{
    m_window = window;
    m_windowBrush = CreateSolidBrush(colourOf(m_design.background));
    // A negative height asks for the height of the characters and not of the whole line cell. A
    // size of 8 points at 96 dpi, for example, gives -11.
    const int fontHeight = -MulDiv(kFontPoints, screenDpi(), 72);
    m_font = CreateFontW(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    m_bold = CreateFontW(fontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    SHFILEINFOW folder{};
    // With SHGFI_USEFILEATTRIBUTES the name need not exist: the shell answers with the icon of a
    // directory in general. The icon is ours to destroy.
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &folder, sizeof(folder),
                       SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON))
        m_folderIcon = folder.hIcon;
    m_glyphs.assign(m_design.controls.size(), nullptr);

    const auto tabOrder = m_design.tabOrder;
    for (std::size_t row = 0; row < m_design.controls.size(); ++row) {
        const ControlDesign& design = m_design.controls[row];
        // Made before panels are skipped, because paintBackground() fills them with this brush.
        if (design.background)
            m_brushes[row] = CreateSolidBrush(colourOf(*design.background));
        if (design.kind == ControlKind::Panel)
            continue; // painted by the window
        const bool tabStop =
            std::find(tabOrder.begin(), tabOrder.end(), static_cast<int>(row)) != tabOrder.end();
        RECT place = placeOf(static_cast<int>(row));
        // The field gives up the browse button's width at its right end, so that both together
        // fill the designed place; place.right is then the button's left edge.
        if (design.kind == ControlKind::FilenameEdit)
            place.right -= scaled(kBrowseWidth);
        // A drop-down list's height is that of the field and its list together.
        const int height = design.kind == ControlKind::DriveCombo
                               ? scaled(design.height + 8 * kDriveItemHeight)
                               : place.bottom - place.top;
        const std::wstring caption = withCrLf(wideText(design.caption));
        // For a child window the menu argument is its id. Counting the ids from kFirstId lets
        // rowOf() and handleMessage() get back to the row.
        HWND control = CreateWindowExW(
            0, classOf(design.kind), caption.c_str(),
            WS_CHILD | WS_VISIBLE | (tabStop ? WS_TABSTOP : 0) | styleOf(design.kind), place.left,
            place.top, place.right - place.left, height, window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + row)),
            GetModuleHandleW(nullptr), nullptr);
        m_handles[row] = control;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(design.bold ? m_bold : m_font),
                     FALSE);
        if (design.kind == ControlKind::SpeedButton)
            followMouse(control);
        // Loaded without LR_SHARED, so the icon belongs to this object and is destroyed with it.
        if (design.glyph != Glyph::None)
            m_glyphs[row] = static_cast<HICON>(
                LoadImageW(GetModuleHandleW(nullptr),
                           design.glyph == Glyph::SettingsButton ? L"SETTINGS" : L"APPLY",
                           IMAGE_ICON, scaled(16), scaled(16), 0));
        if (design.kind == ControlKind::FilenameEdit) {
            m_browseButtons[row] = CreateWindowExW(
                0, L"BUTTON", L"...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, place.right, place.top,
                scaled(kBrowseWidth), place.bottom - place.top, window,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBrowseId + row)),
                GetModuleHandleW(nullptr), nullptr);
            SendMessageW(m_browseButtons[row], WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        }
        if (design.kind == ControlKind::DriveCombo) {
            // The closed field as high as the table says: the height given here, the field's
            // padding of one pixel above and below, and the frame of two.
            SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                         (place.bottom - place.top) - 6);
            listDrives(control);
        }
        if (design.kind == ControlKind::DirectoryList) {
            SendMessageW(control, LB_SETHORIZONTALEXTENT, scaled(kDirectoryScrollWidth), 0);
            // The starting directory: the root of drive C, or of the first drive there is.
            const int drive = m_selectedDrive;
            // m_selectedDrive is set by listDrives(), so the drive selector has to stand before
            // the directory list in the table for its drive to be used here.
            fillDirectoryList(static_cast<int>(row),
                              drive >= 0 ? driveRoot(m_drives[drive].letter) : "C:\\");
        }
        if (design.kind == ControlKind::Edit || design.kind == ControlKind::FilenameEdit)
            SendMessageW(control, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(scaled(2), 0));
        if (design.hint)
            addHint(control, design.hint);
    }
    // Tab goes through the controls in the table's order: the window order of the children.
    HWND previous = nullptr;
    // Each control is put directly behind the one before it: for the order 4, 2, 7, row 2 goes
    // behind 4 and then 7 behind 2.
    for (const int row : tabOrder) {
        if (previous)
            SetWindowPos(m_handles[row], previous, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = m_handles[row];
    }
    // BM_SETCHECK runs no click handler. The enabled states are only collected here and applied
    // once at the end, since a container's state also decides that of the rows inside it.
    for (std::size_t row = 0; row < m_design.controls.size(); ++row) {
        const ControlDesign& design = m_design.controls[row];
        if (design.checked)
            SendMessageW(m_handles[row], BM_SETCHECK, BST_CHECKED, 0);
        if (!design.enabled)
            m_ownEnabled[row] = false;
    }
    applyEnabled();
}

namespace {

constexpr const wchar_t* kControlsProperty = L"Veltrano.Controls";
constexpr const wchar_t* kProcedureProperty = L"Veltrano.Procedure";

} // namespace

void Controls::followMouse(HWND button)
{
    // The procedure is static and is given only the window handle, so this object and the button's
    // former procedure travel with the button as window properties.
    SetPropW(button, kControlsProperty, this);
    const LONG_PTR original = SetWindowLongPtrW(
        button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Controls::flatButtonProcedure));
    SetPropW(button, kProcedureProperty, reinterpret_cast<HANDLE>(original));
}

LRESULT CALLBACK Controls::flatButtonProcedure(HWND button, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    auto* controls = static_cast<Controls*>(GetPropW(button, kControlsProperty));
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(button, kProcedureProperty));
    // Only the move that enters a button passes this test. TrackMouseEvent() is good for a single
    // WM_MOUSELEAVE, so it has to be asked again at each entry.
    if (controls && message == WM_MOUSEMOVE && controls->m_hot != controls->rowOf(button)) {
        controls->m_hot = controls->rowOf(button);
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, button, 0};
        TrackMouseEvent(&track);
        // No erasing is needed, because drawFlatButton() fills the whole face itself.
        InvalidateRect(button, nullptr, FALSE);
    } else if (controls && message == WM_MOUSELEAVE) {
        controls->m_hot = -1;
        InvalidateRect(button, nullptr, FALSE);
    } else if (message == WM_NCDESTROY) {
        // This is the last message a window receives, and its properties have to be removed before
        // it goes. The former procedure was read above, so the call below still reaches it.
        RemovePropW(button, kControlsProperty);
        RemovePropW(button, kProcedureProperty);
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
    return CallWindowProcW(original, button, message, wParam, lParam);
}

void Controls::addHint(HWND control, const char* hint)
{
    // One tooltip window serves all the hints and is made with the first. If that fails the hint
    // is dropped and the control works without it.
    if (!m_tips) {
        m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!m_tips)
            return;
    }
    m_hints.push_back(wideText(hint));
    TOOLINFOW tool{};
    // The size without the structure's last field, because older common controls refuse a tool of
    // the full size.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages without help from the window procedure.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = m_hints.back().data();
    SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Null for a row that is not a file name field.
HWND Controls::browseButton(int row) const
{
    return m_browseButtons[row];
}

void Controls::setOnClick(int row, std::function<void()> handler)
{
    m_onClick[row] = std::move(handler);
}

// Gives the first row of the kind, or -1. Used for the drive selector and the directory list, of
// which a window is expected to have one at most.
int Controls::rowOfKind(ControlKind kind) const
{
    for (std::size_t row = 0; row < m_design.controls.size(); ++row)
        if (m_design.controls[row].kind == kind)
            return static_cast<int>(row);
    return -1;
}

HBRUSH Controls::brushFor(int row)
{
    // Row -1, a window that is not in the table, gets the window's own brush. The brushes stay
    // with this object, so a caller must not delete them.
    return row >= 0 && m_brushes[row] ? m_brushes[row] : m_windowBrush;
}

int Controls::rowOf(HWND control) const
{
    // The handle is compared as well, because a window that is not from the table may have an id
    // in the same range; it gives -1.
    const int id = GetDlgCtrlID(control) - kFirstId;
    return id >= 0 && id < static_cast<int>(m_handles.size()) && m_handles[id] == control ? id : -1;
}

void Controls::paintBackground(HDC dc) const
{
    RECT client;
    GetClientRect(m_window, &client);
    // Panels have no window of their own and are painted here in row order, so a panel inside
    // another has to follow it in the table or it is covered.
    FillRect(dc, &client, m_windowBrush);
    for (std::size_t row = 0; row < m_design.controls.size(); ++row) {
        const ControlDesign& design = m_design.controls[row];
        if (design.kind != ControlKind::Panel)
            continue;
        RECT place = placeOf(static_cast<int>(row));
        FillRect(dc, &place, m_brushes[row] ? m_brushes[row] : m_windowBrush);
        if (design.bevelled) {
            // Each edge is one pixel wide, so the raised inner one is drawn in the rectangle
            // shrunk by one.
            DrawEdge(dc, &place, BDR_SUNKENOUTER, BF_RECT);
            InflateRect(&place, -1, -1);
            DrawEdge(dc, &place, BDR_RAISEDINNER, BF_RECT);
        }
    }
}

// Returns true when the message has been dealt with; false leaves it to the caller.
bool Controls::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        int row = rowOf(reinterpret_cast<HWND>(lParam));
        // The drop-down list of the drive selector is a window of the combo box's own.
        if (row < 0 && message == WM_CTLCOLORLISTBOX)
            row = rowOfKind(ControlKind::DriveCombo);
        const ControlDesign* design = row >= 0 ? &m_design.controls[row] : nullptr;
        COLORREF background = colourOf(m_design.background);
        COLORREF text = colourOf(m_design.textColour);
        if (design && design->background)
            background = colourOf(*design->background);
        if (design && design->textColour)
            text = colourOf(*design->textColour);
        // enabled() takes the containers into account, so the controls of a disabled group are
        // greyed as well.
        if (row >= 0 && !enabled(row))
            text = kDisabledText;
        SetTextColor(dc, text);
        // This colour lies behind the letters and the brush fills the rest of the control, so both
        // have to come from the same row.
        SetBkColor(dc, background);
        *result = reinterpret_cast<LRESULT>(brushFor(row));
        return true;
    }
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // The row comes from the id and not from rowOf(): Windows sends this message while
        // CreateWindowExW is still running, before create() has stored the handle.
        const int row = static_cast<int>(item->CtlID) - kFirstId;
        if (row < 0 || row >= static_cast<int>(m_design.controls.size()))
            return false;
        const ControlKind kind = m_design.controls[row].kind;
        if (kind == ControlKind::DriveCombo)
            item->itemHeight = static_cast<UINT>(scaled(kDriveItemHeight));
        else if (kind == ControlKind::DirectoryList)
            item->itemHeight = static_cast<UINT>(scaled(kDirectoryItemHeight));
        else
            return false;
        *result = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (rowOf(item->hwndItem) < 0)
            return false;
        drawItem(*item);
        *result = TRUE;
        return true;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Browse buttons are tested first, by id, since their handles are not in m_handles and
        // rowOf() would not find them.
        if (id >= kBrowseId && id < kBrowseId + static_cast<int>(m_handles.size()) &&
            code == BN_CLICKED) {
            browse(id - kBrowseId);
            *result = 0;
            return true;
        }
        const int row = rowOf(reinterpret_cast<HWND>(lParam));
        if (row < 0)
            return false;
        const ControlKind kind = m_design.controls[row].kind;
        if (kind == ControlKind::DirectoryList && code == LBN_SELCHANGE) {
            chooseEntry(row);
        } else if (kind == ControlKind::DriveCombo && code == CBN_SELCHANGE) {
            const int index = static_cast<int>(SendMessageW(m_handles[row], CB_GETCURSEL, 0, 0));
            // Choosing the drive already shown does nothing. If the new drive cannot be read,
            // setDrive() fails after moving the selector, and the directory list stays where it
            // was.
            if (index >= 0 && index != m_selectedDrive)
                runGuarded([&] {
                    m_selectedDrive = -1; // so that setDrive takes the letter as new
                    setDrive(row, m_drives[index].letter);
                });
        } else if (code == BN_CLICKED) {
            if (kind == ControlKind::RadioButton) {
                // A click on the radio button already chosen changes nothing and runs no handler.
                // Otherwise the mark is set first, so that the handler finds the new state.
                if (checked(row))
                    return true;
                check(row, true);
            }
            // The guard keeps an error from leaving through the window procedure, because an
            // exception must not pass through the Windows code that called it.
            if (m_onClick[row])
                runGuarded(m_onClick[row]);
        } else {
            return false;
        }
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

void Controls::drawItem(const DRAWITEMSTRUCT& item)
{
    const int row = rowOf(item.hwndItem);
    const ControlDesign& design = m_design.controls[row];
    if (design.kind == ControlKind::SpeedButton) {
        drawFlatButton(row, item);
        return;
    }
    RECT box = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &box, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : brushFor(row));
    // An empty list still asks for its focus line to be drawn, with -1 as the item; the background
    // is all there is to paint.
    if (item.itemID == static_cast<UINT>(-1))
        return;
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC,
                 selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                          : colourOf(design.textColour ? *design.textColour : m_design.textColour));
    std::wstring name;
    HICON icon = nullptr;
    int indent = 0;
    if (design.kind == ControlKind::DriveCombo) {
        if (item.itemID >= m_drives.size())
            return;
        name = m_drives[item.itemID].name;
        icon = m_drives[item.itemID].icon;
        indent = scaled(kDriveTextOffset) - scaled(2); // the icon at the text offset
    } else {
        // The list box's lines and m_entries are replaced one after the other, so the index is
        // checked before it is used.
        if (item.itemID >= m_entries.size())
            return;
        name = m_entries[item.itemID].name;
        icon = m_folderIcon;
        // At 96 dpi an entry of depth 2 is indented by 20, which puts its icon at 22 and its text
        // at 42.
        indent = scaled(kDirectoryIndent) * m_entries[item.itemID].depth;
    }
    const int iconSize = scaled(16);
    const int top = box.top + (box.bottom - box.top - iconSize) / 2;
    if (icon)
        DrawIconEx(item.hDC, box.left + indent + scaled(2), top, icon, iconSize, iconSize, 0,
                   nullptr, DI_NORMAL);
    RECT text = box;
    text.left += indent + iconSize + scaled(6);
    DrawTextW(item.hDC, name.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &box);
}

void Controls::drawFlatButton(int row, const DRAWITEMSTRUCT& item)
{
    const ControlDesign& design = m_design.controls[row];
    RECT box = item.rcItem;
    FillRect(item.hDC, &box, m_windowBrush);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    // Flat: a frame only while pressed (sunken) or under the mouse (raised).
    if (pressed)
        DrawEdge(item.hDC, &box, BDR_SUNKENOUTER, BF_RECT);
    else if (m_hot == row && !(item.itemState & ODS_DISABLED))
        DrawEdge(item.hDC, &box, BDR_RAISEDINNER, BF_RECT);
    const std::wstring caption = windowText(item.hwndItem);
    HGDIOBJ oldFont = SelectObject(item.hDC, design.bold ? m_bold : m_font);
    SIZE extent{0, 0};
    if (!caption.empty())
        GetTextExtentPoint32W(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &extent);
    const int glyphSize = m_glyphs[row] ? scaled(16) : 0;
    const int gap = glyphSize && !caption.empty() ? scaled(4) : 0;
    const int width = box.right - box.left;
    const int shift = pressed ? 1 : 0;
    // Glyph, gap and caption are centred as one block. In a button 100 wide, a glyph of 16, a gap
    // of 4 and a caption of 40 leave 40, so the glyph starts at 20 and the caption at 40. A block
    // wider than the button starts at its left edge.
    int left = box.left + std::max(0, (width - glyphSize - gap - static_cast<int>(extent.cx)) / 2);
    if (m_glyphs[row]) {
        DrawIconEx(item.hDC, left + shift, box.top + (box.bottom - box.top - glyphSize) / 2 + shift,
                   m_glyphs[row], glyphSize, glyphSize, 0, nullptr, DI_NORMAL);
        left += glyphSize + gap;
    }
    if (!caption.empty()) {
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) ? kDisabledText
                                                               : colourOf(m_design.textColour));
        RECT text{left + shift, box.top + shift, box.right - scaled(2) + shift, box.bottom + shift};
        // A caption wider than the button loses its middle, so that its end stays in view.
        DrawTextW(item.hDC, caption.c_str(), -1, &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    }
    // The device context is lent by the sender of the message and has to go back with its former
    // font.
    SelectObject(item.hDC, oldFont);
}

void Controls::listDrives(HWND combo)
{
    const DWORD mask = GetLogicalDrives();
    // Bit 0 stands for drive A: a mask of binary 1100 gives C and D.
    for (int bit = 0; bit < 26; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        const auto letter = static_cast<std::uint8_t>('A' + bit);
        const std::wstring root = wideText(driveRoot(letter));
        SHFILEINFOW info{};
        // The root, such as "D:\", remains the name when the shell has none to give.
        std::wstring name = root;
        HICON icon = nullptr;
        if (SHGetFileInfoW(root.c_str(), 0, &info, sizeof(info),
                           SHGFI_DISPLAYNAME | SHGFI_ICON | SHGFI_SMALLICON)) {
            if (info.szDisplayName[0])
                name = info.szDisplayName;
            icon = info.hIcon;
        }
        // Entry and combo box line are added together, so that both have the same index; the
        // destructor destroys the icon.
        m_drives.push_back({letter, name, icon});
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    // Drive C is preferred and the first drive comes next. Without drives the index stays
    // negative, and drive() returns 0.
    for (std::size_t i = 0; i < m_drives.size(); ++i)
        if (m_drives[i].letter == 'C')
            m_selectedDrive = static_cast<int>(i);
    if (m_selectedDrive < 0 && !m_drives.empty())
        m_selectedDrive = 0;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(m_selectedDrive), 0);
}

// Shows the way from the root down to wanted and, one level deeper, its subdirectories. For
// "C:\Music\Rock\" the entries are "C:\" at depth 0, "Music" at 1 and "Rock" at 2, which is
// selected, followed by the subdirectories of "Rock" at 3. wanted must not be empty.
void Controls::fillDirectoryList(int row, const std::string& wanted)
{
    const std::string directory = withoutTrailingSeparator(wanted);
    std::string root = rootOf(directory);
    // A path without a drive letter serves as its own root: the loop below finds nothing left to
    // split, and the path becomes the single entry above its subdirectories.
    if (root.empty())
        root = directory;
    // Read before a member or the list box is changed, so that a directory that cannot be opened
    // leaves the old list complete.
    const std::vector<std::wstring> subdirectories = subdirectoriesOf(directory);

    std::vector<Entry> entries;
    entries.push_back({root, wideText(root), 0});
    std::string path = root;
    std::size_t from = root.size();
    while (from < directory.size()) {
        // The last name has no separator after it; find() then gives npos, which min() turns into
        // the end of the path.
        const std::size_t end = std::min(directory.find('\\', from), directory.size());
        // Two separators in a row leave an empty name between them, which is skipped.
        if (end > from) {
            const std::string name = directory.substr(from, end - from);
            path = childPath(path, name);
            entries.push_back({path, wideText(name), static_cast<int>(entries.size())});
        }
        from = end + 1;
    }
    // The last entry so far is the directory itself. Its index equals its depth, so the
    // subdirectories are one deeper.
    const int shown = static_cast<int>(entries.size()) - 1;
    for (const std::wstring& name : subdirectories)
        entries.push_back({childPath(directory, utf8Text(name)), name, shown + 1});

    m_entries = std::move(entries);
    m_root = root;
    m_directory = directory;
    m_shownEntry = shown;
    HWND list = m_handles[row];
    // Drawing is held back while the lines are exchanged, and the list is then painted once as a
    // whole.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const Entry& entry : m_entries)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name.c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(shown), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void Controls::chooseEntry(int row)
{
    const int index = static_cast<int>(SendMessageW(m_handles[row], LB_GETCURSEL, 0, 0));
    // A negative index means that nothing is selected. The directory already shown is not read
    // again.
    if (index < 0 || index == m_shownEntry || index >= static_cast<int>(m_entries.size()))
        return;
    const std::string path = m_entries[index].path;
    // On failure the old entries are still in place, so only the selection has to go back.
    // LB_SETCURSEL sends no LBN_SELCHANGE and does not lead back here.
    if (!runGuarded([&] { fillDirectoryList(row, path); }))
        SendMessageW(m_handles[row], LB_SETCURSEL, static_cast<WPARAM>(m_shownEntry), 0);
}

void Controls::setDirectory(int control, const std::string& path)
{
    // The drive selector is left alone: drive() keeps its letter even when path lies on another
    // drive.
    fillDirectoryList(control, path);
}

void Controls::closeDropDown()
{
    const int row = rowOfKind(ControlKind::DriveCombo);
    if (row >= 0 && m_handles[row] && SendMessageW(m_handles[row], CB_GETDROPPEDSTATE, 0, 0))
        SendMessageW(m_handles[row], CB_SHOWDROPDOWN, FALSE, 0);
}

void Controls::browse(int row)
{
    const std::string path = askForFileToOpen(m_window);
    // An empty path means that no file was chosen, and the field keeps its text.
    if (path.empty())
        return;
    // Quoted when it holds a space, so that it stays one word on a command line.
    setText(row, path.find(' ') != std::string::npos ? '"' + path + '"' : path);
}

std::string Controls::text(int control) const
{
    return utf8Text(withoutCr(windowText(m_handles[control])));
}

void Controls::setText(int control, const std::string& text)
{
    SetWindowTextW(m_handles[control], withCrLf(wideText(text)).c_str());
}

bool Controls::checked(int control) const
{
    return SendMessageW(m_handles[control], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Controls::check(int row, bool on)
{
    // Changes the marks alone and runs no handler, neither for this button nor for those it
    // clears.
    SendMessageW(m_handles[row], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!on || m_design.controls[row].kind != ControlKind::RadioButton)
        return;
    // The radio buttons of one container exclude each other.
    for (std::size_t other = 0; other < m_design.controls.size(); ++other)
        if (static_cast<int>(other) != row &&
            m_design.controls[other].kind == ControlKind::RadioButton &&
            m_design.controls[other].parent == m_design.controls[row].parent)
            SendMessageW(m_handles[other], BM_SETCHECK, BST_UNCHECKED, 0);
}

void Controls::setChecked(int control, bool on)
{
    // Setting the state a control already has runs no handler. A real change runs it as a click
    // would, except for a radio button being cleared. There is no guard here, so an error in the
    // handler goes to the caller.
    if (on == checked(control))
        return;
    check(control, on);
    const bool radio = m_design.controls[control].kind == ControlKind::RadioButton;
    if ((on || !radio) && m_onClick[control])
        m_onClick[control]();
}

bool Controls::enabled(int control) const
{
    // Controls and containers are children of the same window, so Windows does not disable a
    // group's contents with it. A row counts as enabled only when it and the containers around it
    // are.
    for (int row = control; row != kWindow; row = m_design.controls[row].parent)
        if (!m_ownEnabled[row])
            return false;
    return true;
}

void Controls::setEnabled(int control, bool on)
{
    // Only the row's own state is stored. Controls inside a container that is disabled and enabled
    // again therefore come back as they were.
    m_ownEnabled[control] = on;
    applyEnabled();
}

void Controls::applyEnabled()
{
    for (std::size_t row = 0; row < m_handles.size(); ++row) {
        if (!m_handles[row])
            continue;
        const BOOL on = enabled(static_cast<int>(row)) ? TRUE : FALSE;
        if ((IsWindowEnabled(m_handles[row]) != FALSE) != (on != FALSE))
            EnableWindow(m_handles[row], on);
        // The browse button is a window of its own and has to follow its field.
        if (m_browseButtons[row])
            EnableWindow(m_browseButtons[row], on);
    }
}

void Controls::setFocus(int control)
{
    SetFocus(m_handles[control]);
}

void Controls::repaint()
{
    // RDW_UPDATENOW paints before the call returns, so a new caption is seen even while a long run
    // keeps the message loop waiting.
    RedrawWindow(m_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

std::uint8_t Controls::drive(int) const
{
    return m_selectedDrive >= 0 ? m_drives[m_selectedDrive].letter : 0;
}

void Controls::setDrive(int control, std::uint8_t letter)
{
    // The letters in m_drives are capitals from A to Z. One that is not there is ignored without
    // an error.
    const auto found = std::find_if(m_drives.begin(), m_drives.end(),
                                    [letter](const Drive& d) { return d.letter == letter; });
    if (found == m_drives.end())
        return;
    const int index = static_cast<int>(found - m_drives.begin());
    if (index == m_selectedDrive)
        return;
    // The selector moves before the drive is tested, so that it keeps the new letter when the test
    // below fails.
    m_selectedDrive = index;
    SendMessageW(m_handles[control], CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The directory list moves to the drive's root; the selector shows the drive even when
    // that fails.
    const std::string root = driveRoot(letter);
    if (GetFileAttributesW(wideText(root).c_str()) == INVALID_FILE_ATTRIBUTES)
        raiseLast("open directory", root);
    // A window without a directory list only changes its selector.
    const int list = rowOfKind(ControlKind::DirectoryList);
    if (list >= 0)
        fillDirectoryList(list, root);
}

std::string Controls::directory(int) const
{
    return m_directory;
}

} // namespace veltrano::win32
