/*
 * Turns each call into an entry on the disk straight away: the relative name is joined to the
 * root, missing parents are made, and the builder is returned so that calls chain. Nothing is
 * remembered but the root.
 */
#include "tree_builder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace veltrano::test {

TreeBuilder::TreeBuilder(std::string root) : m_root(std::move(root))
{
    fs::create_directories(m_root);
}

void TreeBuilder::makeParent(const std::string& relative)
{
    // For "a/b/c.mp3" this is a/b below the root; for a bare name it is the root itself.
    const fs::path parent = fs::path(path(relative)).parent_path();
    if (!fs::is_directory(parent))
        fs::create_directories(parent);
}

TreeBuilder& TreeBuilder::directory(const std::string& relative)
{
    fs::create_directories(path(relative));
    return *this;
}

TreeBuilder& TreeBuilder::file(const std::string& relative, const Bytes& bytes)
{
    makeParent(relative);
    writeBytes(path(relative), bytes);
    return *this;
}

TreeBuilder& TreeBuilder::mp3(const std::string& relative, std::size_t audioSize,
                              const std::optional<Bytes>& block)
{
    makeParent(relative);
    writeMp3(path(relative), audioSize, block);
    return *this;
}

TreeBuilder& TreeBuilder::hardLink(const std::string& existing, const std::string& newName)
{
    makeParent(newName);
    // The existing file must come from an earlier call: a hard link cannot name something that is
    // not there.
    fs::create_hard_link(path(existing), path(newName));
    return *this;
}

TreeBuilder& TreeBuilder::symlink(const std::string& target, const std::string& relative)
{
    makeParent(relative);
    // The target does not go through path(), so it may point at something made later.
    fs::create_symlink(target, path(relative));
    return *this;
}

TreeBuilder& TreeBuilder::directorySymlink(const std::string& target, const std::string& relative)
{
    makeParent(relative);
    fs::create_directory_symlink(target, path(relative));
    return *this;
}

} // namespace veltrano::test
