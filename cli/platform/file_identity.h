#pragma once

// Which file a name stands for (device and inode): a rename keeps it, so undo can tell the
// file a run renamed from another that has taken its name since.

#include <cstdint>
#include <optional>
#include <string>

namespace veltrano::cli {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at path (links followed), or nothing when there is none.
std::optional<FileIdentity> fileIdentity(const std::string& path);

} // namespace veltrano::cli
