#include "cli/platform/terminal.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace veltrano::cli {

TerminalInfo standardErrorTerminal()
{
    TerminalInfo info;
    info.isTerminal = ::isatty(STDERR_FILENO) == 1;
    if (!info.isTerminal)
        return info;
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        info.columns = size.ws_col;
    const char* term = std::getenv("TERM");
    info.erasesLines = term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
    return info;
}

// The bytes written are the bytes that arrive: nothing to set up.
void prepareStandardStreams() {}

int outputWriteError(int error)
{
    return error;
}

} // namespace veltrano::cli
