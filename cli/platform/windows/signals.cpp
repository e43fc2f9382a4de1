#include "cli/platform/signals.h"

namespace veltrano::cli {

// Windows raises no signal for a pipe whose reader has gone: the write itself fails
// (ERROR_NO_DATA), as ignoring SIGPIPE makes it fail on POSIX systems. Ctrl+C ends the process
// as SIGINT does there (the journal's design holds for a death at any point), so no console
// control handler is installed either.
void ignoreBrokenPipe() {}

} // namespace veltrano::cli
