#include "cli/platform/terminal.h"

#include <unistd.h>

namespace veltrano::cli {

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// The bytes written are the bytes that arrive: nothing to set up.
void prepareStandardStreams() {}

int outputWriteError(int error)
{
    return error;
}

} // namespace veltrano::cli
