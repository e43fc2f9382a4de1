#pragma once

// Files that must survive a crash or a power loss as far as they were written: the undo
// journal is appended to in whole pieces, each on the disk before the call returns.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrano::cli {

// A file created new and only ever appended to.
class AppendOnlyFile {
public:
    // Creates the file (an existing file or link at path is never opened or replaced) and
    // syncs its directory entry. Raises IoError, subject "create <what> '<path>'", when it
    // exists or cannot be created.
    AppendOnlyFile(const std::string& path, const std::string& what);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Appends all of text and syncs its data to the disk before returning. On failure raises
    // IoError; part of text may have reached the file.
    void append(const std::string& text);
    // Closes and removes the file (for one whose first piece could not be written).
    void discard() noexcept;

private:
    std::string m_path;
    std::string m_what;
    int m_handle;
};

// The whole content of the regular file at path, read only when it is at most maxSize bytes.
// checkStart is given the file's first startSize bytes (all of it when it is shorter) before the
// rest is read, and may raise to stop there. Raises IoError on failure: the file cannot be
// opened or read, it is no regular file (EISDIR for a directory, EINVAL for a device, FIFO or
// socket, which are never read), or it is larger than maxSize (EFBIG).
std::string readWholeFile(const std::string& path, std::uint64_t maxSize, std::size_t startSize,
                          const std::function<void(std::string_view)>& checkStart);

} // namespace veltrano::cli
