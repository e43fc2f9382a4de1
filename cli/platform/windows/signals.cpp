#include "cli/platform/signals.h"

#include <csignal>

namespace veltrano::cli {

namespace {

void onInterrupt(int number)
{
    // The C runtime resets the handler before calling it, on a thread of its own.
    std::signal(number, onInterrupt);
    noteInterrupt(number);
}

} // namespace

// Windows raises no signal for a pipe whose reader has gone: the write itself fails
// (ERROR_NO_DATA), as ignoring SIGPIPE makes it fail on POSIX systems.
void ignoreBrokenPipe() {}

// Ctrl+C reaches the C runtime's SIGINT; SIGTERM is caught too, for a raise() of it.
void catchInterrupts()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

} // namespace veltrano::cli
