#pragma once

// Builds a fixture tree below a root, one entry per call, in the order of the calls (the order
// of a directory's entries on disk can decide which of two files a run comes to first, so a
// tree built twice the same way is the same tree). Paths are relative to the root, with "/".
// Every call raises (std::filesystem::filesystem_error or std::runtime_error) when the OS
// refuses it; nothing is replaced that exists already, except by file and mp3, which write the
// file whole.

#include "fixture.h"

#include <cstddef>
#include <optional>
#include <string>

namespace veltrano::test {

class TreeBuilder {
public:
    // The root is made (with its missing parents) when it does not exist yet.
    explicit TreeBuilder(std::string root);

    const std::string& root() const { return m_root; }
    // root/relative.
    // relative's parts given with "/"; the path comes back in the OS's separator (TempDir::file).
    std::string path(const std::string& relative) const
    {
        return m_root + kPathSeparator + nativeSeparators(relative);
    }

    // A directory, and its missing parents.
    TreeBuilder& directory(const std::string& relative);
    // A file holding bytes; its missing parent directories are made first.
    TreeBuilder& file(const std::string& relative, const Bytes& bytes);
    // A file holding makeMp3(audioSize, block); its missing parent directories are made first.
    TreeBuilder& mp3(const std::string& relative, std::size_t audioSize,
                     const std::optional<Bytes>& block = std::nullopt);
    // A second name (hard link) newName for the file at existing.
    TreeBuilder& hardLink(const std::string& existing, const std::string& newName);
    // A symbolic link at relative whose target is target, as given (relative to the link's
    // directory, or absolute).
    TreeBuilder& symlink(const std::string& target, const std::string& relative);
    // A symbolic link to a directory (the same as symlink, except where the OS tells the two
    // kinds apart).
    TreeBuilder& directorySymlink(const std::string& target, const std::string& relative);

private:
    void makeParent(const std::string& relative);

    std::string m_root;
};

} // namespace veltrano::test
