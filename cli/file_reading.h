#pragma once

// Reading files the command line must not change: a settings file given to it, and the undo
// journal read back. Both are read through the file system given, so their opens and reads can
// be made to fail like any other.

#include "engine/platform/filesystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrano::cli {

// The first limit bytes of the regular file at path (all of it when it is shorter), read
// through a handle opened for reading only: the file is never written, created or locked, and
// a read-only file reads as any other. A FIFO or device is refused without being read (it
// could block or never end). On failure raises IoError with subject "open '<path>'" (EINVAL,
// "not a regular file", for anything but a regular file) or "read '<path>'".
std::string readFileStart(const std::string& path, FileSystem& fs, std::size_t limit);

// The whole content of the regular file at path, read only when it is at most maxSize bytes.
// checkStart is given the file's first startSize bytes (all of it when it is shorter) before the
// rest is read, and may raise to stop there. Raises IoError on failure: the file cannot be
// opened or read, it is no regular file (EISDIR for a directory, EINVAL for a device, FIFO or
// socket, which are never read), or it is larger than maxSize (EFBIG).
std::string readWholeFile(const std::string& path, FileSystem& fs, std::uint64_t maxSize,
                          std::size_t startSize,
                          const std::function<void(std::string_view)>& checkStart);

} // namespace veltrano::cli
