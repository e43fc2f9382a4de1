#pragma once

// How many files a journaled run may keep open while a batch waits for its journal sync.

#include <cstddef>

namespace veltrano::cli {

// Raises the process's soft limit of open files towards its hard limit (as far as 65536) and
// returns how many files a batch may hold: half the limit then in force, at most 32768 and at
// least 16. Bigger batches mean fewer journal syncs.
std::size_t openFileBudget();

} // namespace veltrano::cli
