#pragma once

// The two windows on Win32: the controls of their tables (ui/forms/layout.h) as standard
// controls (controls.h), with the behaviour of MainForm and SettingsForm. A window sees every
// key release of its controls before they do (key preview), also while the drive selector's
// list is open; the settings window is modal. The message loop is the program's and the tests'.

#include "engine/platform/filesystem.h"
#include "ui/forms/main_form.h"
#include "ui/forms/settings_form.h"
#include "ui/win32/controls.h"

#include <memory>
#include <string>

namespace veltrano::win32 {

// A top-level window of ours: its client area exact (AdjustWindowRectEx), not resizable,
// centred on its owner or on the desktop's work area, its controls built from design.
class Form {
public:
    // Raises std::runtime_error when the window cannot be created (no display).
    Form(const WindowDesign& design, HWND owner);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND handle() const { return m_handle; }
    Controls& win32Controls() { return m_controls; }
    void show();

    // A key was released in the window, whichever control has the focus.
    virtual void keyReleased(int virtualKey) = 0;
    // The close box, Alt+F4 or the system menu's Close.
    virtual void closeRequested() = 0;

    // The window of ours hwnd belongs to (a control, the window itself, or the drive selector's
    // open list); null for any other.
    static Form* of(HWND hwnd);

protected:
    virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Controls m_controls;
    HWND m_handle = nullptr;
};

// Handles msg as the program's message loop does: key preview, the dialog keys (Tab, arrows),
// then the window's procedure.
void dispatch(MSG& msg);
// Handles every message waiting in this thread's queue, then returns.
void processPendingMessages();
// Runs the loop until WM_QUIT; returns its exit code.
int runMessageLoop();
// Closes the drive selector's list of every window, where it is open.
void closeDropDowns();
// Routes the engine's warnings to the warning box.
void installWarningBox();

// The OS's file system, with the program taken to lie at programPath (a directory without a
// settings file): for the tools that show the windows in their designed state (the pictures,
// the window bench), whatever lies beside them.
class ProgramElsewhere : public ForwardingFileSystem {
public:
    explicit ProgramElsewhere(std::string programPath)
        : ForwardingFileSystem(osFileSystem()), m_programPath(std::move(programPath))
    {
    }
    std::string programPath() override { return m_programPath; }

private:
    std::string m_programPath;
};

} // namespace veltrano::win32

// The main window. Closing it ends the message loop.
class TForm1 : public veltrano::win32::Form, public veltrano::MainForm {
public:
    // Creates the window and its controls in their designed state (not shown), then runs
    // FormCreate through the general error handler.
    TForm1();

    void keyReleased(int virtualKey) override { FormKeyUp(virtualKey); }
    void closeRequested() override;

protected:
    void showSettingsWindow() override;
};

// The main window (see TForm1()), not shown; where it cannot be made (no display), nothing, the
// reason written to standard error after program's name.
std::unique_ptr<TForm1> createMainWindow(const char* program);

// The settings window on owner, created for each opening and shown modally by the main window.
class TForm2 : public veltrano::win32::Form, public veltrano::SettingsForm {
public:
    explicit TForm2(TForm1& owner);

    void keyReleased(int virtualKey) override { FormKeyUp(virtualKey); }
    void closeRequested() override { closeWindow(false); }

    bool closed() const { return m_closed; }
    bool applied() const { return m_applied; }
    // Shows the window with its owner disabled until it closes.
    void showModal();

protected:
    void closeWindow(bool applied) override;

private:
    HWND m_owner;
    bool m_closed = false;
    bool m_applied = false;
};
