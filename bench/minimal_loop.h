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
//
// Tag to name over the id3v2 corpus, artist and title from the ID3v2 tag where it holds either,
// else from the ID3v1 block: per MP3 file open (read-write), one pread of the first 4 KiB (a
// second one for the rest of a longer tag), the TPE1 and TIT2 frames decoded (ISO-8859-1 as the
// code page, UTF-16, UTF-8), fstat and one pread of the last 128 bytes, close, the rename as
// above. Reads ID3v2.3 and 2.4 tags without an extended header or unsynchronisation, as the
// corpus makes them. Name to tag over the untagged corpus, as a run that writes the ID3v2 tag
// where a file has one: per MP3 file open, the same pread of the first 4 KiB (no tag is found),
// then as above.

#include "support/harness.h"

#include <cstddef>
#include <string>

namespace veltrano::bench {

void minimalTagToName(const std::string& root);
void minimalNameToTag(const std::string& root);

Contender minimalContender(Direction direction);
Contender minimalId3v2Contender(Direction direction); // "minimal-id3v2"

// The same system calls with the directories handed to kParallelThreads threads: the yardstick
// of a cold cache, where a run that keeps several reads in flight waits less for the disk.
inline constexpr std::size_t kParallelThreads = 16;
Contender parallelMinimalContender(Direction direction);

} // namespace veltrano::bench
