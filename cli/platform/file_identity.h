#pragma once

// Which file a name stands for (device, inode and modification time): a rename keeps it, so
// undo can tell the file a run renamed from another that has taken its name since, also one
// that was given the inode of a file removed meanwhile.

#include <cstdint>
#include <optional>
#include <string>

namespace veltrano::cli {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::int64_t modified = 0; // nanoseconds since 1970 (negative before)
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at path (links followed), or nothing when there is none.
std::optional<FileIdentity> fileIdentity(const std::string& path);

} // namespace veltrano::cli
