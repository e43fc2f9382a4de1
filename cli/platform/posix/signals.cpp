#include "cli/platform/signals.h"

#include <csignal>

namespace veltrano::cli {

void ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    action.sa_flags = SA_RESTART; // a write or read under way goes on
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace veltrano::cli
