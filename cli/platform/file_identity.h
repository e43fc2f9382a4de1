#pragma once

// Which file a name stands for, as far as undo needs to know it: the inode number, the size and
// a fingerprint of the content. A rename keeps all three, and undoing another run (which changes
// times and may rewrite a block and put it back) leaves them as they were; a new file that got
// the inode of one removed meanwhile differs in size or content. The device number is left out:
// a disk attached again may come back under another one.

#include <cstdint>
#include <optional>
#include <string>

namespace veltrano::cli {

struct FileIdentity {
    std::uint64_t node = 0;
    std::uint64_t size = 0;
    // A 64-bit hash (FNV-1a, word by word) of the first and the last 4 KiB (the whole file when it
    // is smaller); for a symbolic link, over the text of its target.
    std::uint64_t fingerprint = 0;
    bool link = false; // a symbolic link itself, not what it points to
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file or symbolic link at path (a link at its last component is
// not followed: the identity is the link's own), taken through the open file. On success the
// identity; nothing when there is no regular file or link at path or it cannot be read.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// False when the file system holding directory does not keep its inode numbers across a
// remount (FAT and its kin make them up when they mount), so that only the name, size and
// fingerprint tell a file; true otherwise and when it cannot be told.
bool inodesSurviveRemount(const std::string& directory);

// True when first and second are two names (hard links) of one regular file, neither of them a
// symbolic link; false otherwise and when either cannot be examined.
bool areNamesOfOneFile(const std::string& first, const std::string& second);

// True when path names an empty regular file (not through a symbolic link); false otherwise.
bool isEmptyRegularFile(const std::string& path);

} // namespace veltrano::cli
