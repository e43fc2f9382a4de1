#pragma once

// A file system held in memory, for the fuzz targets: no disk, so each input costs microseconds
// and leaves nothing behind. It knows regular files and directories by full path; listing and
// the current directory are not modelled (no target runs a directory walk), nor are links and
// permissions (every file opens for writing).

#include "engine/platform/filesystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltrano::fuzz {

using Bytes = std::vector<std::uint8_t>;

class MemoryFileSystem : public FileSystem {
public:
    // Puts a file at path with the given content, replacing any.
    void put(const std::string& path, Bytes content);
    // The content of the file at path; null when there is none.
    const Bytes* content(const std::string& path) const;
    // Every file path, sorted.
    std::vector<std::string> files() const;
    // Writes and truncations made through opened files so far.
    int changes() const { return m_changes; }
    void countChange() { ++m_changes; }

    bool fileExists(const std::string& path) override;
    bool pathExists(const std::string& path) override;
    std::unique_ptr<File> openReadWrite(const std::string& path) override;
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override;
    std::unique_ptr<File> createTruncate(const std::string& path) override;
    std::unique_ptr<File> createNew(const std::string& path) override;
    std::vector<DirEntry> listDirectory(const std::string& path) override;
    std::unique_ptr<Directory> openDirectory(const std::string& path) override;
    FileIdentity directoryIdentity(const std::string& path) override;
    std::optional<FileIdentity> identityAt(const std::string& path, bool fingerprint) override;
    bool keepsNodesAcrossRemount(const std::string&) override { return true; }
    std::string resolvedDirectory(const std::string& path) override;
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override;
    int linkFile(const std::string& existing, const std::string& newName) override;
    int createExclusive(const std::string& path) override;
    void replaceFile(const std::string& from, const std::string& to) override;
    void removeFile(const std::string& path) override;
    // No links, no owners: a path is its own target, and there is nothing to give.
    std::string linkTarget(const std::string& path) override { return path; }
    bool takeOwnerAndMode(const std::string&, const std::string&) override { return true; }
    bool canKeepOwner(const std::string&) override { return true; }
    void syncDirectory(const std::string& path) override;
    std::size_t openFileLimit() override { return 0; }
    std::size_t openFileCount() override { return 0; }
    void setCurrentDirectory(const std::string& path) override;
    std::string programPath() override { return "/opt/veltrano/veltrano"; }
    bool isWritableDirectory(const std::string& path) override;
    bool isInstalledProgramDirectory(const std::string&) override { return false; }
    std::string userConfigDirectory() override { return "/home/user/.config/veltrano"; }
    void createDirectories(const std::string& path) override;

private:
    std::map<std::string, std::shared_ptr<Bytes>> m_files;
    std::set<std::string> m_directories{"/", "/opt", "/opt/veltrano"};
    int m_changes = 0;
};

} // namespace veltrano::fuzz
