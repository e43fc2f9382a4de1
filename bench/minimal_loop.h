#pragma once

// The yardstick: the least a program must do to convert the bench corpus, written straight on
// the system calls, relative to an open directory, with no checks beyond what the job needs.
//   tag to name: list each directory in full, then per MP3 file open (read-write), fstat for
//                the size, one pread of the last 128 bytes, close, renameat2(RENAME_NOREPLACE)
//                (where the file system refuses the flag, as many network file systems do:
//                linkat to the new name and unlinkat of the old);
//   name to tag: list, then per MP3 file open, fstat, pread of the last 128 bytes, pwrite of
//                a new block after the end when there was none, close.
// Subdirectories not starting with "." are entered depth first. Raises std::runtime_error when
// a directory or file cannot be opened or read.

#include "support/harness.h"

#include <cstddef>
#include <string>

namespace veltrano::bench {

void minimalTagToName(const std::string& root);
void minimalNameToTag(const std::string& root);

Contender minimalContender(Direction direction);

// The same system calls with the directories handed to kParallelThreads threads: the yardstick
// of a cold cache, where a run that keeps several reads in flight waits less for the disk.
inline constexpr std::size_t kParallelThreads = 16;
Contender parallelMinimalContender(Direction direction);

} // namespace veltrano::bench
