#include "ui/win32/desktop.h"

#include "ui/win32/forms.h"

#include <commdlg.h>
#include <shellapi.h>

#include <vector>

namespace veltrano::win32 {

namespace {

BoxPresenter& presenter()
{
    static BoxPresenter current;
    return current;
}

ProgramStarter& starter()
{
    static ProgramStarter current;
    return current;
}

OpenFileDialog& openFileDialog()
{
    static OpenFileDialog current;
    return current;
}

std::wstring fromCodePage(const std::string& bytes)
{
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
    return text;
}

} // namespace

BoxPresenter setBoxPresenter(BoxPresenter replacement)
{
    BoxPresenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
}

void presentWithMessageBox(const BoxShown& box)
{
    UINT icon = 0;
    switch (box.type) {
    case MessageBoxType::Warning:
        icon = MB_ICONEXCLAMATION;
        break;
    case MessageBoxType::Information:
        icon = MB_ICONINFORMATION;
        break;
    case MessageBoxType::Plain:
        break;
    case MessageBoxType::Error:
        icon = MB_ICONERROR;
        break;
    }
    MessageBoxW(GetActiveWindow(), wideText(box.text).c_str(), wideText(box.caption).c_str(),
                MB_OK | icon);
}

ProgramStarter setProgramStarter(ProgramStarter replacement)
{
    ProgramStarter previous = std::move(starter());
    starter() = std::move(replacement);
    return previous;
}

OpenFileDialog setOpenFileDialog(OpenFileDialog replacement)
{
    OpenFileDialog previous = std::move(openFileDialog());
    openFileDialog() = std::move(replacement);
    return previous;
}

std::string askForFileToOpen(HWND owner)
{
    if (openFileDialog())
        return openFileDialog()(owner);
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = owner;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    // The run leaves the current directory where it ended; the dialog must not move it.
    request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetOpenFileNameW(&request))
        return {};
    return utf8Text(file.data());
}

std::string applicationTitleFor(const std::wstring& programPath)
{
    std::wstring name = programPath.substr(programPath.find_last_of(L"\\/") + 1);
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1)
        CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return utf8Text(name);
}

std::string applicationTitle()
{
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return applicationTitleFor(std::wstring(path.data(), length));
}

std::string boxCaption(MessageBoxType type)
{
    switch (type) {
    case MessageBoxType::Warning:
        return "Warning";
    case MessageBoxType::Information:
        return "Information";
    case MessageBoxType::Plain:
    case MessageBoxType::Error:
        break;
    }
    return applicationTitle();
}

} // namespace veltrano::win32

namespace veltrano {

void messageBox(MessageBoxType type, const std::string& text)
{
    // An open drop-down list would keep the keys and the mouse from the box.
    win32::closeDropDowns();
    const win32::BoxShown box{type, win32::boxCaption(type), text};
    if (win32::presenter())
        win32::presenter()(box);
    else
        win32::presentWithMessageBox(box);
}

void startProgram(const std::string& program, const std::string& parameters)
{
    // A text holding a NUL would be cut short at the call and start another program.
    if (program.find('\0') != std::string::npos || parameters.find('\0') != std::string::npos)
        return;
    std::wstring file = win32::fromCodePage(program);
    // The double quotes the browse button puts around a path with a space keep it one word on
    // a command line; the shell takes the file as one already.
    if (file.size() >= 2 && file.front() == L'"' && file.back() == L'"')
        file = file.substr(1, file.size() - 2);
    if (file.empty())
        return;
    const std::wstring wideParameters = win32::fromCodePage(parameters);
    if (win32::starter()) {
        win32::starter()(file, wideParameters);
        return;
    }
    // The shell opens the file as Explorer would: a program starts with the parameters as they
    // stand, a document opens in its program. No command interpreter reads them.
    ShellExecuteW(GetActiveWindow(), nullptr, file.c_str(),
                  wideParameters.empty() ? nullptr : wideParameters.c_str(), nullptr,
                  SW_SHOWNOACTIVATE);
}

std::string textFromAnsi(const std::string& bytes)
{
    return win32::utf8Text(win32::fromCodePage(bytes));
}

std::optional<std::string> ansiFromText(const std::string& text)
{
    if (text.empty() || GetACP() == CP_UTF8)
        return text;
    std::wstring wide;
    try {
        wide = win32::wideText(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const int size = static_cast<int>(wide.size());
    BOOL lost = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, &lost);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length,
                        nullptr, &lost);
    if (lost || length == 0)
        return std::nullopt;
    return bytes;
}

} // namespace veltrano
