#include "cli/platform/signals.h"

#include <csignal>

namespace veltrano::cli {

void ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace veltrano::cli
