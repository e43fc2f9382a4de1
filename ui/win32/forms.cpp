/*
 * Creates the program's top-level windows, runs their message loops and routes messages to the
 * Form objects behind them. A queued message passes through dispatch, which previews key releases
 * and dialog keys; Form::procedure then finds the object in the window's user data and lets the
 * controls answer before the form. Two tables shared by all forms, from window and from held key
 * to Form, must lose their entries when a Form dies. TForm2 runs a nested loop through the same
 * dispatch while its owner is disabled.
 */
#include "ui/win32/forms.h"

#include "engine/user_notice.h"
#include "ui/forms/desktop.h"
#include "ui/forms/guard.h"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace veltrano::win32 {

namespace {

constexpr const wchar_t* kClassName = L"VeltranoForm";
// Neither style has WS_VISIBLE or a sizing border: a window stays hidden until show() and keeps
// its designed size.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kOwnedStyle = WS_CAPTION | WS_SYSMENU;

std::map<HWND, Form*>& forms()
{
    static std::map<HWND, Form*> all;
    return all;
}

// The window each key held down was pressed in: a release is previewed only by the window the
// key was pressed in (the press of a key that closed a box was the box's).
std::map<WPARAM, Form*>& pressedIn()
{
    static std::map<WPARAM, Form*> keys;
    return keys;
}

void registerClass()
{
    // Runs once, however many forms are made. The class starts with DefWindowProcW, so messages
    // sent during CreateWindowExW, before a Form is attached, get default handling.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
        windowClass.hIconSm = static_cast<HICON>(
            LoadImageW(windowClass.hInstance, L"MAINICON", IMAGE_ICON, 16, 16, 0));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

Form::Form(const WindowDesign& design, HWND owner) : m_controls(design)
{
    registerClass();
    const DWORD style = owner ? kOwnedStyle : kStyle;
    const DWORD exStyle = owner ? WS_EX_DLGMODALFRAME : 0;
    RECT frame{0, 0, scaled(design.clientWidth), scaled(design.clientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT around{};
    if (owner)
        GetWindowRect(owner, &around);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    // Centred on the owner or the work area: a width of 600 in an area from 0 to 1920 gives 0 +
    // (1920 - 600) / 2 = 660.
    const int left = around.left + (around.right - around.left - width) / 2;
    const int top = around.top + (around.bottom - around.top - height) / 2;
    m_handle =
        CreateWindowExW(exStyle, kClassName, wideText(design.caption).c_str(), style, left, top,
                        width, height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_handle)
        throw std::runtime_error("cannot create the window (no display?): " +
                                 errorText(GetLastError()));
    forms()[m_handle] = this;
    // The user data goes in before the procedure that reads it, and the controls come last, so
    // what they send their parent while being created already reaches handle().
    SetWindowLongPtrW(m_handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::procedure));
    m_controls.create(m_handle);
}

// The tables drop this form first, so no lookup finds a dead pointer. With the user data cleared,
// the messages of DestroyWindow go to DefWindowProcW, as the derived form is already gone.
Form::~Form()
{
    for (auto key = pressedIn().begin(); key != pressedIn().end();)
        key = key->second == this ? pressedIn().erase(key) : std::next(key);
    forms().erase(m_handle);
    SetWindowLongPtrW(m_handle, GWLP_USERDATA, 0);
    DestroyWindow(m_handle);
}

void Form::show()
{
    ShowWindow(m_handle, SW_SHOW);
    UpdateWindow(m_handle);
}

// Climbs from hwnd's top-level window through its owners. The table is asked before each climb, so
// a control in an owned form yields that form and not its owner; null when the chain ends without
// a form.
Form* Form::of(HWND hwnd)
{
    for (HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr; root;) {
        const auto found = forms().find(root);
        if (found != forms().end())
            return found->second;
        // The drive selector's open list is a popup owned by the selector.
        HWND owner = GetWindow(root, GW_OWNER);
        root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    }
    return nullptr;
}

LRESULT CALLBACK Form::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    // No exception may cross the system's code: one that escapes a handler anyway is shown by
    // the general error handler and the message counts as handled.
    if (!runGuarded([&] { result = form->handle(message, wParam, lParam); }))
        return 0;
    return result;
}

LRESULT Form::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_controls.handleMessage(message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_ERASEBKGND:
        m_controls.paintBackground(reinterpret_cast<HDC>(wParam));
        return 1;
    // DefWindowProcW would destroy the window here while its Form still lives.
    case WM_CLOSE:
        closeRequested();
        return 0;
    case WM_COMMAND:
        // IDOK and IDCANCEL, which the dialog keys send for Enter and Esc: Esc acts on its
        // release (key preview), Enter does nothing.
        return 0;
    default:
        return DefWindowProcW(m_handle, message, wParam, lParam);
    }
}

void dispatch(MSG& msg)
{
    Form* form = Form::of(msg.hwnd);
    const bool press = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool release = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    // Bit 30 is set when the key was already down, so auto-repeat does not move a held key to
    // another form. A press outside every form stores null over an older entry.
    if (press && !(msg.lParam & (1 << 30)))
        pressedIn()[msg.wParam] = form;
    if (release && form) {
        const auto pressed = pressedIn().find(msg.wParam);
        const bool ours = pressed != pressedIn().end() && pressed->second == form;
        // Erased before the handler runs, which may change this table by dispatching messages or
        // destroying a form.
        if (pressed != pressedIn().end())
            pressedIn().erase(pressed);
        if (ours) {
            const int key = static_cast<int>(msg.wParam);
            runGuarded([&] { form->keyReleased(key); });
            // The window may have closed on the key.
            if (!IsWindow(msg.hwnd) || Form::of(msg.hwnd) != form)
                return;
        }
    }
    // IsDialogMessageW dispatches what it handles, hence the return. A form disabled under a modal
    // window gets no dialog keys.
    if (form && IsWindowEnabled(form->handle()) && IsDialogMessageW(form->handle(), &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void processPendingMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posted again for the loop outside, which would otherwise go on waiting.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

int runMessageLoop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        dispatch(msg);
    return static_cast<int>(msg.wParam);
}

void closeDropDowns()
{
    for (const auto& [hwnd, form] : forms())
        form->win32Controls().closeDropDown();
}

void installWarningBox()
{
    setWarningHandler([](const std::string& text) { messageBox(MessageBoxType::Warning, text); });
}

} // namespace veltrano::win32

using namespace veltrano;

std::unique_ptr<TForm1> createMainWindow(const char* program)
{
    try {
        // A failed window creation arrives below as a runtime_error; an error in FormCreate does
        // not, since the constructor runs that guarded.
        return std::make_unique<TForm1>();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return nullptr;
    }
}

TForm1::TForm1() : Form(mainWindowDesign(), nullptr), MainForm(win32Controls())
{
    win32::Controls& controls = win32Controls();
    controls.setOnClick(form1::CheckBox1, [this] { CheckBox1Click(); });
    controls.setOnClick(form1::SpeedButton1, [this] { SpeedButton1Click(); });
    controls.setOnClick(form1::JvSpeedButton1, [this] { JvSpeedButton1Click(); });
    controls.setFocus(form1::JvDirectoryListBox1);
    runGuarded([this] { FormCreate(); });
}

void TForm1::closeRequested()
{
    // The window is only hidden here; the destructor destroys it. The 0 becomes runMessageLoop's
    // result.
    ShowWindow(handle(), SW_HIDE);
    PostQuitMessage(0);
}

void TForm1::showSettingsWindow()
{
    TForm2 settings(*this);
    settings.showModal();
}

TForm2::TForm2(TForm1& owner)
    : Form(settingsWindowDesign(), owner.handle()), SettingsForm(win32Controls(), owner),
      m_owner(owner.handle())
{
    win32::Controls& controls = win32Controls();
    controls.setOnClick(form2::RadioButton1, [this] { RadioButton1Click(); });
    controls.setOnClick(form2::RadioButton2, [this] { RadioButton2Click(); });
    controls.setOnClick(form2::CheckBox6, [this] { CheckBox6Click(); });
    controls.setOnClick(form2::SpeedButton1, [this] { SpeedButton1Click(); });
    controls.setOnClick(form2::SpeedButton2, [this] { SpeedButton2Click(); });
    runGuarded([this] { FormCreate(); });
}

void TForm2::closeWindow(bool applied)
{
    m_closed = true;
    m_applied = applied;
    // The owner is enabled before this window hides: Windows does not activate a disabled window,
    // so another program's could come to the front.
    if (IsWindowEnabled(m_owner) == FALSE)
        EnableWindow(m_owner, TRUE);
    ShowWindow(handle(), SW_HIDE);
}

void TForm2::showModal()
{
    EnableWindow(m_owner, FALSE);
    show();
    MSG msg;
    // Tested before each wait, so the loop ends right after the message whose handler called
    // closeWindow.
    while (!m_closed) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        win32::dispatch(msg);
    }
    // Covers the exit on a quit, where closeWindow may not have enabled the owner.
    EnableWindow(m_owner, TRUE);
    SetActiveWindow(m_owner);
}
