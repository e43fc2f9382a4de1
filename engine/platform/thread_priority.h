#pragma once

// The priority of the calling thread among the process's threads: an OS service.

namespace veltrano {

// The calling thread gives way to the process's other threads when the processors are busy, so
// that work done on the side (reading ahead) never takes a processor from the thread it serves.
// Where the OS refuses it, the thread keeps its priority; nothing is reported.
void lowerCurrentThreadPriority() noexcept;

} // namespace veltrano
