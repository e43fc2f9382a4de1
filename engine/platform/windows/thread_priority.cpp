// Thread priority on Windows.

#include "engine/platform/thread_priority.h"

#include <windows.h>

namespace veltrano {

void lowerCurrentThreadPriority() noexcept
{
    // A refusal only leaves the thread as it is.
    static_cast<void>(::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
}

} // namespace veltrano
