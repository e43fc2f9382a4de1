// Thread priority on Linux, where a nice value is a thread's own (setpriority with its id).

#include "engine/platform/thread_priority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace veltrano {

namespace {
// Five steps of nice: about a third of the processor's share each time both want it.
constexpr int kGiveWay = 5;
} // namespace

void lowerCurrentThreadPriority() noexcept
{
    // Raising a nice value needs no privilege; a refusal only leaves the thread as it is.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        static_cast<void>(::setpriority(PRIO_PROCESS, thread, std::min(nice + kGiveWay, 19)));
}

} // namespace veltrano
