#pragma once

// Reading a file whole, as the undo journal is read back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrano::cli {

// The whole content of the regular file at path, read only when it is at most maxSize bytes.
// checkStart is given the file's first startSize bytes (all of it when it is shorter) before the
// rest is read, and may raise to stop there. Raises IoError on failure: the file cannot be
// opened or read, it is no regular file (EISDIR for a directory, EINVAL for a device, FIFO or
// socket, which are never read), or it is larger than maxSize (EFBIG).
std::string readWholeFile(const std::string& path, std::uint64_t maxSize, std::size_t startSize,
                          const std::function<void(std::string_view)>& checkStart);

} // namespace veltrano::cli
