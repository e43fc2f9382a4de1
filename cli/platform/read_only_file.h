#pragma once

// Reading a file that the command line must not change, such as a settings file given to it.

#include <cstddef>
#include <string>

namespace veltrano::cli {

// The first limit bytes of the regular file at path (all of it when it is shorter), read
// through a handle opened for reading only: the file is never written, created or locked, and
// a read-only file reads as any other. A FIFO or device is refused without being read (it
// could block or never end). On failure raises IoError with subject "open '<path>'" (EINVAL,
// "not a regular file", for anything but a regular file) or "read '<path>'".
std::string readFileStart(const std::string& path, std::size_t limit);

} // namespace veltrano::cli
