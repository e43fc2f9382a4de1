#include "cli/platform/terminal.h"

#include <unistd.h>

namespace veltrano::cli {

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace veltrano::cli
