#pragma once

// Files that must survive a crash or a power loss as far as they were written: the undo
// journal is appended to in whole pieces, each on the disk before the call returns.

#include <string>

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

// The whole content of the file at path. Raises IoError on failure.
std::string readWholeFile(const std::string& path);

} // namespace veltrano::cli
