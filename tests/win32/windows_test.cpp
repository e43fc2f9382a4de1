// The Win32 windows under Wine: every control where its window's table puts it, with its
// caption; the tab order; F1 and Esc; Apply's 521 bytes; the direction switch; Start over a
// small tree; the error box; the completion box and the program started after a run; the real
// message box. Each case reads the state of the program's own windows through the system
// (SendMessage, GetWindowText, GetWindowRect); message boxes, the program start and the
// open-file dialog go through their seams, answered at once.

#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "fixture.h"
#include "settings_image.h"
#include "tree_builder.h"
#include "ui/forms/texts.h"
#include "ui/win32/desktop.h"
#include "ui/win32/forms.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace veltrano;
using namespace veltrano::test;
using veltrano::win32::processPendingMessages;

namespace {

// Whether this process can show windows: without a display CreateWindow fails.
bool haveDisplay()
{
    // Probed once per process with a 1 x 1 window that is not shown; the answer is kept for the
    // later calls from SetUp and TearDown.
    static const bool have = [] {
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        if (probe)
            DestroyWindow(probe);
        return probe != nullptr;
    }();
    return have;
}

std::string textOf(HWND window)
{
    // Room for 1023 characters and the terminating zero; a longer text comes back cut.
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return win32::utf8Text(text);
}

std::wstring classOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The control's outer rectangle in the client coordinates of window, so it can be compared with
// the table whatever the window's place on the screen.
RECT placeInClient(HWND control, HWND window)
{
    RECT place;
    GetWindowRect(control, &place);
    // A RECT is laid out as two POINTs, so both corners are converted in one call.
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Where the table puts row: its place added up through its containers, at the screen's DPI.
RECT tabledPlace(const WindowDesign& design, int row)
{
    // Offsets are summed in design units and scaled once at the end, so rounding does not add up
    // over nested containers: a control at 5 in a container at 3 gives scaled(8), not scaled(3) +
    // scaled(5).
    const ControlDesign& control = design.controls[row];
    int left = control.left, top = control.top;
    for (int parent = control.parent; parent != kWindow; parent = design.controls[parent].parent) {
        left += design.controls[parent].left;
        top += design.controls[parent].top;
    }
    return {win32::scaled(left), win32::scaled(top), win32::scaled(left + control.width),
            win32::scaled(top + control.height)};
}

// Makes a failed comparison readable: left 10, top 20, right 110, bottom 45 becomes "10,20
// 100x25".
std::string describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// BM_CLICK is sent, so the button's handler has run when SendMessage returns; the loop then works
// off whatever the handler posted.
void click(HWND button)
{
    SendMessageW(button, BM_CLICK, 0, 0);
    processPendingMessages();
}

// A key pressed and released on control, through the message loop.
void pressKey(HWND control, WPARAM key)
{
    // Posted rather than sent, so the keys come out of the message queue and the loop can act on
    // them before the control does.
    PostMessageW(control, WM_KEYDOWN, key, 1);
    // Repeat count 1 with bits 30 and 31 set: the key was down before and is now being released,
    // as WM_KEYUP defines it.
    PostMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    processPendingMessages();
}

void setText(HWND control, const std::string& text)
{
    SetWindowTextW(control, win32::wideText(text).c_str());
}

// Replaces the message box and the program start with recorders for the length of a test and runs
// the windows against a temporary program directory. A test reads boxes and started to see what
// the program would have shown or launched.
class Win32Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest calls TearDown even after a skip here, which is why TearDown makes the same
        // check: without it the previous presenter and starter, not yet saved, would be installed
        // as empty ones.
        if (!haveDisplay())
            GTEST_SKIP() << "no display to show windows on (scripts/test-windows starts Xvfb)";
        m_previousBoxes =
            win32::setBoxPresenter([this](const win32::BoxShown& box) { boxes.push_back(box); });
        m_previousStarter = win32::setProgramStarter(
            [this](const std::wstring& program, const std::wstring& params) {
                started.emplace_back(win32::utf8Text(program), win32::utf8Text(params));
            });
    }
    void TearDown() override
    {
        if (!haveDisplay())
            return;
        // The main window goes first, while the recorders are still in place, so a box raised
        // during its destruction could not open for real and block the run.
        m_main.reset();
        win32::setBoxPresenter(std::move(m_previousBoxes));
        win32::setProgramStarter(std::move(m_previousStarter));
    }

    // The main window, shown, created once per test; its start-up boxes are forgotten.
    TForm1& mainWindow()
    {
        // Created at the first call, not in SetUp, so a test can write a settings file before the
        // window starts up. That also means a test's first mainWindow() or mainControl() call
        // empties boxes.
        if (!m_main) {
            m_main = std::make_unique<TForm1>();
            m_main->show();
            processPendingMessages();
            boxes.clear();
        }
        return *m_main;
    }
    // row is the control's index in the main window's design table, one of the form1 constants;
    // the first call creates the window.
    HWND mainControl(int row) { return mainWindow().win32Controls().handle(row); }

    std::unique_ptr<TForm2> openSettings()
    {
        // Shown without a modal loop, so the test goes on while the window is open. The form is
        // built on the main window; tests hold it in a local, which is gone before TearDown
        // destroys the main window.
        auto form = std::make_unique<TForm2>(mainWindow());
        form->show();
        processPendingMessages();
        return form;
    }

    std::string settingsPath() const { return m_programDir.file("zelkon.cfg"); }

    std::vector<win32::BoxShown> boxes;
    std::vector<std::pair<std::string, std::string>> started;

private:
    // The order matters: m_fs is built from this directory's path and m_scope from m_fs, and
    // destruction undoes them in reverse, so the directory is removed after the file system over
    // it is out of use.
    TempDir m_programDir;
    EngineStateGuard m_engine;
    ProgramInDirectory m_fs{m_programDir.path()};
    ScopedFileSystem m_scope{m_fs};
    win32::BoxPresenter m_previousBoxes;
    win32::ProgramStarter m_previousStarter;
    std::unique_ptr<TForm1> m_main;
};

// --- Layout ---

// A label's "\n" is CR LF in a STATIC control.
std::string withCrLf(const std::string& text)
{
    // Turns "a\nb" into "a\r\nb"; a text without a line break comes back unchanged.
    std::string result;
    for (const char c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

// Enabled as designed: the row and each of its containers.
bool designedEnabled(const WindowDesign& design, int row)
{
    // Climbs from the row through its parents until kWindow; one disabled container on the way is
    // enough to make the row count as disabled.
    for (; row != kWindow; row = design.controls[row].parent)
        if (!design.controls[row].enabled)
            return false;
    return true;
}

// Compares a live window with its design table: client size, caption and style first, then for
// each row that has a control of its own the place, caption, class, enabled state and check mark.
void expectAsTabled(win32::Form& form, const WindowDesign& design)
{
    HWND window = form.handle();
    RECT client;
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, win32::scaled(design.clientWidth)) << design.name;
    EXPECT_EQ(client.bottom, win32::scaled(design.clientHeight)) << design.name;
    EXPECT_EQ(textOf(window), design.caption);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME) << design.name << " is not resizable";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << design.name;
    for (std::size_t row = 0; row < design.controls.size(); ++row) {
        const ControlDesign& control = design.controls[row];
        SCOPED_TRACE(control.name);
        if (control.kind == ControlKind::Panel)
            continue; // painted by the window
        HWND handle = form.win32Controls().handle(static_cast<int>(row));
        // A failed ASSERT leaves this function only: the remaining rows go unchecked, but the
        // calling test carries on.
        ASSERT_TRUE(handle);
        RECT expected = tabledPlace(design, static_cast<int>(row));
        RECT shown = placeInClient(handle, window);
        // One table row is two windows here, the edit and its browse button. The button must be 22
        // units wide and end at the row's right edge; the edit's rectangle is then stretched to
        // that edge, so the pair is compared with the table as one.
        if (control.kind == ControlKind::FilenameEdit) {
            const RECT button =
                placeInClient(form.win32Controls().browseButton(static_cast<int>(row)), window);
            EXPECT_EQ(button.right - button.left, win32::scaled(22));
            EXPECT_EQ(button.right, expected.right);
            shown.right = button.right;
        }
        EXPECT_EQ(describe(shown), describe(expected));
        // The drive combo and the directory list are filled at run time, so their window text is
        // not held against the table.
        if (control.kind != ControlKind::DriveCombo && control.kind != ControlKind::DirectoryList) {
            EXPECT_EQ(textOf(handle), withCrLf(control.caption));
        }
        // Check boxes, radio buttons and push buttons share the system class Button, so they fall
        // through to the last branch.
        const std::wstring expectedClass =
            control.kind == ControlKind::DriveCombo      ? L"ComboBox"
            : control.kind == ControlKind::DirectoryList ? L"ListBox"
            : control.kind == ControlKind::Label         ? L"Static"
            : control.kind == ControlKind::Edit || control.kind == ControlKind::FilenameEdit
                ? L"Edit"
                : L"Button";
        // The comparison ignores case, as the system does with class names; -1 tells it that both
        // strings end in a zero.
        EXPECT_EQ(
            CompareStringOrdinal(classOf(handle).c_str(), -1, expectedClass.c_str(), -1, TRUE),
            CSTR_EQUAL);
        // IsWindowEnabled reports the control's own state, so a control in a container designed as
        // disabled must have been disabled itself.
        EXPECT_EQ(IsWindowEnabled(handle) != FALSE, designedEnabled(design, static_cast<int>(row)));
        if (control.kind == ControlKind::CheckBox || control.kind == ControlKind::RadioButton) {
            EXPECT_EQ(SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED, control.checked);
        }
    }
}

// The main window stays open while the settings window is checked, since the settings form is
// built on it.
TEST_F(Win32Windows, EveryControlIsWhereItsTableSaysWithItsCaptionAndState)
{
    expectAsTabled(mainWindow(), mainWindowDesign());
    const auto settings = openSettings();
    expectAsTabled(*settings, settingsWindowDesign());
}

TEST_F(Win32Windows, WindowsAreCentredTheSettingsWindowOnTheMainWindow)
{
    RECT area;
    // The work area is the screen without the taskbar, which is what the main window is expected
    // to be centred in.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT main;
    GetWindowRect(mainWindow().handle(), &main);
    // left + right is twice the centre, so no half pixels are lost. A difference of 1 is allowed
    // for odd remainders: 201 pixels centred in 1024 run from 411 to 612, and 1023 stands against
    // 1024.
    EXPECT_LE(std::abs((main.left + main.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((main.top + main.bottom) - (area.top + area.bottom)), 1);
    const auto settings = openSettings();
    RECT owned;
    GetWindowRect(settings->handle(), &owned);
    EXPECT_LE(std::abs((owned.left + owned.right) - (main.left + main.right)), 1);
    EXPECT_LE(std::abs((owned.top + owned.bottom) - (main.top + main.bottom)), 1);
}

// The controls Tab goes through, in the order it does (the tab stops in the windows' order).
std::vector<HWND> tabStops(HWND window)
{
    // Walks the direct children in Z order, which is the order dialog navigation follows. Disabled
    // controls are included, since their style still holds WS_TABSTOP.
    std::vector<HWND> stops;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP)
            stops.push_back(child);
    return stops;
}

TEST_F(Win32Windows, TabGoesThroughTheControlsInTheTablesOrder)
{
    // Compares whole lists of handles, so a missing tab stop, an extra one and a swapped pair all
    // fail.
    auto expectOrder = [](win32::Form& form, const WindowDesign& design) {
        std::vector<HWND> expected;
        for (const int row : design.tabOrder)
            expected.push_back(form.win32Controls().handle(row));
        EXPECT_EQ(tabStops(form.handle()), expected) << design.name;
    };
    expectOrder(mainWindow(), mainWindowDesign());
    const auto settings = openSettings();
    expectOrder(*settings, settingsWindowDesign());
    // And Tab itself moves from one to the next.
    HWND first = mainControl(form1::JvDirectoryListBox1);
    // Asks the system's own dialog navigation, which passes over hidden and disabled controls, so
    // this pair must be usable as well as adjacent.
    EXPECT_EQ(GetNextDlgTabItem(mainWindow().handle(), first, FALSE),
              mainControl(form1::JvDriveCombo1));
}

// --- Keys ---

TEST_F(Win32Windows, F1ShowsTheAboutBoxWhicheverControlHasTheFocusOtherKeysNothing)
{
    // A list box, a combo box and two check boxes, because each class handles keys in its own way
    // and F1 must reach the form from all of them.
    for (const int row :
         {form1::JvDirectoryListBox1, form1::JvDriveCombo1, form1::JvCheckBox2, form1::CheckBox1}) {
        SCOPED_TRACE(mainWindowDesign().controls[row].name);
        SetFocus(mainControl(row));
        boxes.clear();
        pressKey(mainControl(row), VK_F1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type, MessageBoxType::Information);
        EXPECT_EQ(boxes[0].caption, "Information");
        EXPECT_EQ(boxes[0].text, aboutBoxText());
        boxes.clear();
        // A key with no meaning to the window shows that the box comes from F1 and not from any
        // key press.
        pressKey(mainControl(row), VK_F2);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Win32Windows, F1WithTheDriveListOpenClosesItFirst)
{
    HWND combo = mainControl(form1::JvDriveCombo1);
    // The drive list can close again when its window is not active, so the window is brought
    // forward and the combo focused before the list is opened.
    SetForegroundWindow(mainWindow().handle());
    SetFocus(combo);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    processPendingMessages();
    if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0))
        GTEST_SKIP() << "Wine did not open the drive list here";
    // Starts as true, so the last expectation holds only if the presenter really ran and found the
    // list closed at that moment.
    bool openWhileShown = true;
    // Replaces the fixture's recorder, which could not tell whether the list was open while the
    // box was up; it still fills boxes for the checks below.
    win32::setBoxPresenter([&](const win32::BoxShown& box) {
        boxes.push_back(box);
        openWhileShown = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    });
    pressKey(combo, VK_F1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, aboutBoxText());
    EXPECT_FALSE(openWhileShown);
}

TEST_F(Win32Windows, EscClosesTheSettingsWindowWithoutApplying)
{
    const auto settings = openSettings();
    // An ordinary key first: it must leave the window open, so the closing below is the work of
    // Esc.
    pressKey(settings->win32Controls().handle(form2::CheckBox3), 'A');
    EXPECT_FALSE(settings->closed());
    pressKey(settings->win32Controls().handle(form2::CheckBox3), VK_ESCAPE);
    EXPECT_TRUE(settings->closed());
    EXPECT_FALSE(settings->applied());
    // The temporary program directory starts without a settings file, so a file here could only
    // come from an Apply that should not have happened.
    EXPECT_FALSE(fileSystem().fileExists(settingsPath()));
    EXPECT_TRUE(boxes.empty());
}

// The settings window as the main window's settings button opens it: modal, the main window
// disabled while it is open, closed by Esc, the main window enabled again.
TEST_F(Win32Windows, TheSettingsButtonOpensTheSettingsWindowModally)
{
    struct Seen {
        HWND main = nullptr;
        bool mainEnabled = true;
        HWND settings = nullptr;
        std::string caption;
        HWND owner = nullptr;
    };
    // Static because the timer and enumeration callbacks are plain function pointers and cannot
    // capture; cleared next, so a repeated run in the same process starts afresh.
    static Seen seen;
    seen = {};
    seen.main = mainWindow().handle();
    // The click below does not return while the window is open, so the test looks in through a
    // timer. With no window given, the procedure is called by whichever message loop runs on this
    // thread, the modal one included.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) -> BOOL {
                // TRUE continues the enumeration past the main window, windows of other classes
                // and hidden ones; FALSE stops it at the first match.
                if (window == seen.main || classOf(window) != L"VeltranoForm" ||
                    !IsWindowVisible(window))
                    return TRUE;
                seen.settings = window;
                return FALSE;
            },
            0);
        // Not open yet: the timer stays alive and looks again 50 ms later.
        if (!seen.settings)
            return;
        // Stopped before Esc is posted, so a later tick cannot overwrite what was seen or post a
        // second Esc while the window closes.
        KillTimer(nullptr, id);
        // The state has to be read now, while the window is open; after the click returns the main
        // window is enabled again.
        seen.mainEnabled = IsWindowEnabled(seen.main) != FALSE;
        seen.caption = textOf(seen.settings);
        seen.owner = GetWindow(seen.settings, GW_OWNER);
        HWND focus = GetWindow(seen.settings, GW_CHILD);
        // Posted, not sent: the timer procedure returns first, and the modal loop then handles the
        // key like one that was typed.
        PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(focus, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
    });
    click(mainControl(form1::SpeedButton1)); // returns when the window has closed
    // Needed for the case in which no window appeared and the timer never stopped itself.
    KillTimer(nullptr, timer);
    ASSERT_TRUE(seen.settings) << "no settings window appeared";
    EXPECT_EQ(seen.caption, settingsWindowDesign().caption);
    EXPECT_EQ(seen.owner, seen.main);
    EXPECT_FALSE(seen.mainEnabled) << "the main window takes no input while it is open";
    EXPECT_FALSE(IsWindow(seen.settings)) << "destroyed when it closes";
    EXPECT_TRUE(IsWindowEnabled(seen.main));
    EXPECT_TRUE(boxes.empty());
}

// --- The settings window's Apply ---

TEST_F(Win32Windows, ApplyWritesEveryFieldOfThe521ByteRecord)
{
    // The starting record has several fields on, so the test can tell fields that were switched
    // off, such as UnderscoresToSpaces, from fields that were never stored.
    TSettingsRecord designed{};
    designed.TagToName = 1;
    designed.SpacesToUnderscores = 1;
    designed.UnderscoresToSpaces = 1;
    designed.AddArtist = 1;
    designed.AddTitle = 1;
    designed.Separator = '-';
    // Written before mainWindow() is first called, so the main window finds the file when it
    // starts up.
    writeBytes(settingsPath(), recordImage(designed));
    mainWindow();
    click(mainControl(form1::JvCheckBox2)); // subdirectories are entered: Recurse 1
    const auto settings = openSettings();
    win32::Controls& controls = settings->win32Controls();
    // Switches to the other direction: TagToName becomes 0, and the options usable change over,
    // CheckBox3 off and CheckBox1 on. That must happen before CheckBox1 can be clicked.
    click(controls.handle(form2::RadioButton2));
    EXPECT_FALSE(IsWindowEnabled(controls.handle(form2::CheckBox3)));
    EXPECT_TRUE(IsWindowEnabled(controls.handle(form2::CheckBox1)));
    click(controls.handle(form2::CheckBox1)); // overwrite on
    click(controls.handle(form2::CheckBox2)); // underscores to spaces off
    // Two characters into a one-character field: the record keeps the first, '+'.
    setText(controls.handle(form2::Edit1), "+x");
    // Switches the program to run on; its path field must be enabled by this click before the path
    // is entered.
    click(controls.handle(form2::CheckBox6));
    EXPECT_TRUE(IsWindowEnabled(controls.handle(form2::JvFilenameEdit1)));
    setText(controls.handle(form2::JvFilenameEdit1), "\"C:\\Program Files\\player.exe\"");
    setText(controls.handle(form2::Edit2), "/play");
    // Whatever was shown up to here is dropped, so the one box counted below is Apply's.
    boxes.clear();
    click(controls.handle(form2::SpeedButton1));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MessageBoxType::Warning);
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].text, kConfiguredText);
    EXPECT_TRUE(settings->closed() && settings->applied());
    // Built from zero and not from the starting record, so each nonzero field is named here.
    // SpacesToUnderscores, AddArtist and AddTitle carry over; the others come from the clicks and
    // texts above.
    TSettingsRecord expected{};
    expected.TagToName = 0;
    expected.SpacesToUnderscores = 1;
    expected.UnderscoresToSpaces = 0;
    expected.Recurse = 1;
    expected.AddArtist = 1;
    expected.AddTitle = 1;
    expected.OverwriteTag = 1;
    // Taken from the control, because the drive shown depends on the machine the test runs on.
    expected.Drive = mainWindow().win32Controls().drive(form1::JvDriveCombo1);
    expected.Separator = '+';
    expected.RunProgram.assign("\"C:\\Program Files\\player.exe\"");
    expected.RunParams.assign("/play");
    const Bytes stored = readBytes(settingsPath());
    // Checked by ASSERT first: with a wrong length the comparison of contents would say little.
    ASSERT_EQ(stored.size(), 521u);
    EXPECT_EQ(stored, recordImage(expected));
}

TEST_F(Win32Windows, APathTheCodePageCannotHoldIsRefusedAtApplyAndNothingIsSaved)
{
    // With UTF-8 as the code page there is no path that Apply would have to refuse, so the case
    // cannot be set up.
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the system's code page is UTF-8: it holds every path";
    writeBytes(settingsPath(), recordImage(TSettingsRecord{}));
    // Kept to show afterwards that the refusal left the file exactly as it was, neither emptied
    // nor partly rewritten.
    const Bytes before = readBytes(settingsPath());
    const auto settings = openSettings();
    win32::Controls& controls = settings->win32Controls();
    click(controls.handle(form2::CheckBox6));
    // The directory's name is one character outside the BMP, four bytes in UTF-8, which no ANSI
    // code page can hold.
    setText(controls.handle(form2::JvFilenameEdit1), "C:\\\xF0\x9F\x8E\xB5\\player.exe");
    boxes.clear();
    click(controls.handle(form2::SpeedButton1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MessageBoxType::Warning);
    // The warning must let the user recognise the path that was refused.
    EXPECT_NE(boxes[0].text.find("player.exe"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(readBytes(settingsPath()), before);
    // The window stays open, so the path can be corrected instead of all the changes being lost.
    EXPECT_FALSE(settings->closed());
}

TEST_F(Win32Windows, TheSeparatorsEditShowsItsHint)
{
    const auto settings = openSettings();
    win32::Controls& controls = settings->win32Controls();
    ASSERT_TRUE(controls.hints());
    wchar_t text[128] = {};
    TOOLINFOW tool{};
    // The size without the structure's last field, which the older common controls accept too;
    // they reject a size they do not know.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = settings->handle();
    // The tooltip finds a tool by the pair of hwnd and uId, so both must match what was
    // registered: the form and the edit's handle.
    tool.uId = reinterpret_cast<UINT_PTR>(controls.handle(form2::Edit1));
    tool.lpszText = text;
    SendMessageW(controls.hints(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(win32::utf8Text(text), "Если пусто то имя не делится.");
}

TEST_F(Win32Windows, BrowsePutsTheChosenFileIntoTheFieldQuotedWhenItHoldsASpace)
{
    const auto settings = openSettings();
    win32::Controls& controls = settings->win32Controls();
    click(controls.handle(form2::CheckBox6));
    // The dialog answers at once with a path that holds a space, so the field must show it in
    // quotes. The previous dialog is kept and put back at the end, since the fixture does not do
    // that.
    const auto previous =
        win32::setOpenFileDialog([](HWND) { return std::string("C:\\A B\\p.exe"); });
    click(controls.browseButton(form2::JvFilenameEdit1));
    EXPECT_EQ(textOf(controls.handle(form2::JvFilenameEdit1)), "\"C:\\A B\\p.exe\"");
    win32::setOpenFileDialog([](HWND) { return std::string(); });
    click(controls.browseButton(form2::JvFilenameEdit1));
    EXPECT_EQ(textOf(controls.handle(form2::JvFilenameEdit1)), "\"C:\\A B\\p.exe\"")
        << "cancelled, the text stays";
    win32::setOpenFileDialog(previous);
}

// --- The main window ---

TEST_F(Win32Windows, AFlatButtonIsRaisedOnlyWhileTheMouseIsOverIt)
{
    win32::Controls& controls = mainWindow().win32Controls();
    HWND start = mainControl(form1::JvSpeedButton1);
    // -1 stands for no button under the mouse.
    EXPECT_EQ(controls.hotButton(), -1);
    // Sent straight to the button, so the result does not depend on where the real pointer is.
    SendMessageW(start, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(controls.hotButton(), form1::JvSpeedButton1);
    SendMessageW(start, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(controls.hotButton(), -1);
}

TEST_F(Win32Windows, TheDirectionSwitchCaptionsTheDirectionAndSetsSettings)
{
    HWND direction = mainControl(form1::CheckBox1);
    // The switch starts out checked, tag to name; the first click clears it and the second brings
    // back both caption and setting.
    EXPECT_EQ(textOf(direction), kTagToNameCaption);
    click(direction);
    EXPECT_EQ(SendMessageW(direction, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(textOf(direction), kNameToTagCaption);
    EXPECT_EQ(Settings.TagToName, 0);
    click(direction);
    EXPECT_EQ(textOf(direction), kTagToNameCaption);
    EXPECT_EQ(Settings.TagToName, 1);
}

TEST_F(Win32Windows, TheDirectoryListShowsThePathDownAndTheSubdirectoriesAndAClickChooses)
{
    // A directory of its own with known names, so the last entries of the list are known although
    // the path above them varies from machine to machine.
    TempDir music;
    TreeBuilder(music.path()).directory("a").directory("hidden").directory("system");
    ASSERT_TRUE(CreateDirectoryW(win32::wideText(music.file("Кино")).c_str(), nullptr));
    // The hidden attribute is read back because a file system may accept the call and still not
    // keep the attribute.
    const bool hides =
        SetFileAttributesW(win32::wideText(music.file("hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN) &&
        SetFileAttributesW(win32::wideText(music.file("system")).c_str(), FILE_ATTRIBUTE_SYSTEM) &&
        (GetFileAttributesW(win32::wideText(music.file("hidden")).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // Where attributes are not kept, both directories would rightly be listed; removing them
    // leaves "a" and "Кино" as the last two entries, so the checks below hold either way.
    if (!hides) {
        RemoveDirectoryW(win32::wideText(music.file("hidden")).c_str());
        RemoveDirectoryW(win32::wideText(music.file("system")).c_str());
    }
    win32::Controls& controls = mainWindow().win32Controls();
    controls.setDirectory(form1::JvDirectoryListBox1, music.path());
    HWND list = mainControl(form1::JvDirectoryListBox1);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // At least the current directory and its two subdirectories, so count - 3 is a valid index.
    ASSERT_GE(count, 3);
    auto entry = [&](int index) {
        wchar_t text[512] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return win32::utf8Text(text);
    };
    // Counted from the end: the directories of the path come first, then the current one at count
    // - 3, then its subdirectories in order.
    EXPECT_EQ(entry(count - 2), "a") << "hidden and system directories are not listed";
    EXPECT_EQ(entry(count - 1), "Кино");
    if (!hides)
        std::cout << "[   NOTE   ] this file system keeps no hidden or system attribute\n";
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), count - 3) << "the current directory";
    // A click on an entry (the list's selection changing) makes it the current directory.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    // LB_SETCURSEL changes the selection without notifying the parent, so the notification a real
    // click would cause is sent by hand.
    SendMessageW(mainWindow().handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(controls.directory(form1::JvDirectoryListBox1), music.file("Кино"));
}

TEST_F(Win32Windows, StartRunsOverTheDirectoryShownThenStartsTheProgramAndReports)
{
    const WorkingDirectoryGuard workingDirectory; // the run moves into the directory
    TempDir music;
    // The tag has the title "Song" and the artist "Band"; with both options on, the new name is
    // artist, separator, title, so "01 track.mp3" becomes "Band-Song.mp3".
    writeMp3(music.file("01 track.mp3"), 300, makeBlock("Song", "Band"));
    mainWindow().win32Controls().setDirectory(form1::JvDirectoryListBox1, music.path());
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    // The path is quoted because of its space. The starter must receive it without the quotes,
    // while the quotes inside the parameters stay.
    Settings.RunProgram.assign("\"C:\\Program Files\\player.exe\"");
    Settings.RunParams.assign("/play \"a b\"");
    HWND start = mainControl(form1::JvSpeedButton1);

    // The run, the program start and the completion box all happen within the click, so the
    // results can be read right after it.
    click(start);

    // The whole list is compared, so the old name must be gone and nothing else left behind.
    EXPECT_EQ(namesIn(music.path()), std::vector<std::string>{"Band-Song.mp3"});
    EXPECT_TRUE(IsWindowEnabled(start));
    EXPECT_EQ(textOf(start), "Start");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "C:\\Program Files\\player.exe");
    EXPECT_EQ(started[0].second, "/play \"a b\"") << "the parameters as they stand";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MessageBoxType::Plain);
    EXPECT_EQ(boxes[0].caption, win32::applicationTitle());
    EXPECT_EQ(boxes[0].text, kCompletionText);
}

TEST_F(Win32Windows, AnErrorEndsTheRunInTheErrorBoxWithTheButtonRestored)
{
    const WorkingDirectoryGuard workingDirectory;
    TempDir music;
    // 9 bytes, less than the 128 of an ID3v1 block, so the file cannot hold a tag.
    writeBytes(music.file("short.mp3"), toBytes("too short"));
    mainWindow().win32Controls().setDirectory(form1::JvDirectoryListBox1, music.path());
    click(mainControl(form1::CheckBox1)); // name to tag
    // A program is configured, so the empty list at the end shows that the failure kept it from
    // starting.
    Settings.RunProgram.assign("C:\\player.exe");
    HWND start = mainControl(form1::JvSpeedButton1);

    click(start);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MessageBoxType::Error);
    EXPECT_EQ(boxes[0].caption, win32::applicationTitle());
    // The box must name the file as well as the reason, so that the user knows which one stopped
    // the run.
    EXPECT_NE(boxes[0].text.find("short.mp3"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("файл короче 128 байт блока ID3v1"), std::string::npos)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].text.back(), '.');
    // The button must be usable again even though the run ended in an error.
    EXPECT_TRUE(IsWindowEnabled(start));
    EXPECT_EQ(textOf(start), "Start");
    EXPECT_TRUE(started.empty()) << "nothing is started after a failed run";
}

TEST_F(Win32Windows, WithoutASettingsFileTheFirstStartWarnsAndKeepsTheDesignedState)
{
    // mainWindow() would clear the start-up boxes this test is about, so it builds its own form
    // and collects the boxes in its own list.
    std::vector<win32::BoxShown> shown;
    win32::setBoxPresenter([&](const win32::BoxShown& box) { shown.push_back(box); });
    // Installed before the form is built: the warning comes while the form starts up and would
    // otherwise miss the presenter.
    win32::installWarningBox();
    TForm1 form;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, MessageBoxType::Warning);
    EXPECT_EQ(shown[0].text, "Программа сконфигурирована поумолчанию!");
    EXPECT_EQ(SendMessageW(form.win32Controls().handle(form1::JvCheckBox2), BM_GETCHECK, 0, 0),
              BST_CHECKED);
}

// --- The desktop ---

TEST(Win32Desktop, TheApplicationTitleIsTheProgramsNameCapitalised)
{
    // Directory and extension are dropped, the first letter stays a capital and the rest become
    // small.
    EXPECT_EQ(win32::applicationTitleFor(L"C:\\Program Files\\VELTRANO.EXE"), "Veltrano");
    // The name ends at its first dot, so ".v2" goes as well, and the change to small letters must
    // work for Cyrillic.
    EXPECT_EQ(win32::applicationTitleFor(L"D:\\x\\ПРОГРАММА.v2.exe"), "Программа");
}

TEST(Win32Desktop, TheSettingsTextsAreTheAnsiCodePagesAndATextItCannotHoldIsRefused)
{
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the system's code page is UTF-8: it holds every text";
    const std::string euro = "\xE2\x82\xAC"; // in every Windows ANSI code page but 874
    EXPECT_EQ(textFromAnsi(std::string("a\x80", 2)) == "a" + euro, GetACP() != 874);
    // Plain ASCII passes through unchanged; the optional is empty when the text cannot be held.
    EXPECT_EQ(ansiFromText("C:\\plain.exe"), std::optional<std::string>("C:\\plain.exe"));
    // No ANSI code page holds both Japanese and Greek, nor any a character outside the BMP.
    EXPECT_EQ(ansiFromText("C:\\\xF0\x9F\x8E\xB5.exe"), std::nullopt);
}

// A real box, answered by a timer that looks only at this thread's windows.
TEST_F(Win32Windows, TheRealBoxCarriesItsCaptionItsTextAndOneOkButton)
{
    struct Seen {
        std::string caption, text;
        int buttons = 0;
    };
    // Static for the callbacks, which cannot capture, and cleared next so that buttons counts from
    // 0 when the test is repeated.
    static Seen seen;
    seen = {};
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) -> BOOL {
                // "#32770" is the system's class for dialogs, which message boxes use too.
                if (classOf(window) != L"#32770" || !IsWindowVisible(window))
                    return TRUE;
                seen.caption = textOf(window);
                for (HWND child = GetWindow(window, GW_CHILD); child;
                     child = GetWindow(child, GW_HWNDNEXT)) {
                    // Each child of class Button counts towards buttons; the text is taken from
                    // the child with the id 0xFFFF, so an icon with another id is passed over.
                    if (CompareStringOrdinal(classOf(child).c_str(), -1, L"Button", -1, TRUE) ==
                        CSTR_EQUAL)
                        ++seen.buttons;
                    else if (GetDlgCtrlID(child) == 0xFFFF)
                        seen.text = textOf(child);
                }
                // Posts the command the OK button would send; the box's own loop picks it up and
                // closes the box.
                PostMessageW(window, WM_COMMAND, IDOK, 0);
                return FALSE;
            },
            0);
    });
    // Called directly, since the fixture has replaced the presenter. It returns when the box has
    // closed, and the box's own message loop keeps the timer running until then.
    win32::presentWithMessageBox({MessageBoxType::Warning, "Warning", "Программа настроена!!!"});
    KillTimer(nullptr, timer);
    EXPECT_EQ(seen.caption, "Warning");
    EXPECT_EQ(seen.text, "Программа настроена!!!");
    EXPECT_EQ(seen.buttons, 1);
}

} // namespace
