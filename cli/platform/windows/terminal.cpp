#include "cli/platform/terminal.h"

#include "engine/platform/windows/win32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace veltrano::cli {

namespace {

UINT g_previousOutputPage = 0;

void restoreOutputPage()
{
    ::SetConsoleOutputCP(g_previousOutputPage);
}

bool isConsole(DWORD which)
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

} // namespace

TerminalInfo standardErrorTerminal()
{
    TerminalInfo info;
    info.isTerminal = isConsole(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (info.isTerminal && ::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &screen))
        info.columns = static_cast<unsigned>(screen.srWindow.Right - screen.srWindow.Left + 1);
    return info; // written with "\r" and spaces: a console takes escapes only when told to
}

void prepareStandardStreams()
{
    // Text mode would write "\r\n" for every "\n": output read by programs (JSON lines) stays
    // byte for byte what was written, as on every other OS.
    static_cast<void>(::_setmode(::_fileno(stdout), _O_BINARY));
    static_cast<void>(::_setmode(::_fileno(stderr), _O_BINARY));
    // The program writes UTF-8; a console shows it as such only with its output code page set
    // so. The console is shared with the shell that started us, hence restored at exit.
    if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) {
        const UINT previous = ::GetConsoleOutputCP();
        if (previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
            g_previousOutputPage = previous;
            std::atexit(restoreOutputPage);
        }
    }
}

int outputWriteError(int error)
{
    const DWORD code = ::GetLastError();
    if (error == EINVAL && (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE))
        return EPIPE;
    return error;
}

} // namespace veltrano::cli
