/*
 * Raises the soft limit of open descriptors if it can and derives a batch size from the result.
 */
#include "platform/open_files.h"

#include <algorithm>
#include <sys/resource.h>

namespace veltrano::cli {

std::size_t openFileBudget()
{
    constexpr rlim_t kWanted = 65536;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 16;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // Soft 1024 with hard 4096 is raised to 4096 and gives 2048; if raising fails, 1024 stays and
    // gives 512.
    const rlim_t current = limit.rlim_cur == RLIM_INFINITY ? kWanted : limit.rlim_cur;
    return static_cast<std::size_t>(std::clamp<rlim_t>(current / 2, 16, 32768));
}

} // namespace veltrano::cli
