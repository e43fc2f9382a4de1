#pragma once

// A file that must survive a crash or a power loss as far as it was written: the undo journal
// is appended to in whole pieces, each on the disk before the call returns. It reaches the OS
// through the file system it is given, so its writes and syncs can be made to fail like any other.

#include "engine/platform/filesystem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veltrano::cli {

// A file created new and only ever appended to.
class AppendOnlyFile {
public:
    // Creates the file (an existing file or link at path is never opened or replaced) and
    // syncs its directory entry. Raises IoError, subject "create <what> '<path>'", when it
    // exists or cannot be created; when its directory entry cannot be synced, the file is
    // removed again and the IoError names the directory.
    AppendOnlyFile(const std::string& path, const std::string& what, FileSystem& fs);
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Appends all of text and syncs its data to the disk before returning: write, then sync.
    void append(const std::string& text);
    // Appends all of text. On failure raises IoError (subject "write <what> '<path>'"); part of
    // text may have reached the file, and the next write goes after what was asked of this one.
    void write(const std::string& text);
    // Syncs what was written to the disk. On failure raises IoError (subject
    // "sync <what> '<path>'"). It may run on another thread than the writes, but not at the
    // same time as one.
    void sync();
    // Closes and removes the file (for one whose first piece could not be written).
    void discard() noexcept;

private:
    FileSystem& m_fs;
    std::string m_path;
    std::string m_what;
    std::unique_ptr<File> m_file;
    std::uint64_t m_end = 0; // where the next append goes
};

} // namespace veltrano::cli
