/*
 * Stands between the code under test and a real file system and plays a power cut: it notes what
 * was changed but not yet synced, and can take it back. Files and directories opened here are
 * wrapped, so their changes take the same steps as the path calls: checkPower, a snapshot or stash
 * of the old state where needed, the change on the target, a record, then changed, which may cut
 * the power. m_files keeps unsynced contents by node, m_entries unsynced directory entries in
 * order. Syncing a file or a directory clears its records; cut undoes those left.
 */
#include "power_cut_filesystem.h"

#include "engine/io_error.h"
#include "failing_filesystem.h"
#include "path_separator.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace veltrano::test {

namespace {

namespace fs = std::filesystem;

// A directory's path in one spelling, for comparing the directory of an entry with the one
// synced.
std::string normalDirectory(const std::string& path)
{
    // lexically_normal may leave a separator at the end: "a/b/.." becomes "a/", which the loop
    // cuts to "a". The size check keeps the root "/".
    std::string directory = fs::path(path).lexically_normal().string();
    while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();
    return directory;
}

// The file's bytes as they are now: read through it, or through its path where it was opened
// for writing only (a file created new).
std::string contentOf(File& file, const std::string& path)
{
    std::string bytes;
    char buffer[4096];
    try {
        while (const std::size_t got = file.readUpTo(bytes.size(), buffer, sizeof buffer))
            bytes.append(buffer, got);
    } catch (const IoError&) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

// Forwards to the real file and tells its owner about each write, truncation and sync. It holds
// the owner by reference, so the owner has to outlive it.
class PowerCutFile final : public File {
public:
    PowerCutFile(std::unique_ptr<File> file, PowerCutFileSystem& owner, std::string path)
        : m_file(std::move(file)), m_owner(owner), m_path(std::move(path))
    {
    }
    std::uint64_t size() const override { return m_file->size(); }
    FileIdentity identity() const override { return m_file->identity(); }
    std::uint64_t sizeNow() override
    {
        m_owner.checkPower();
        return m_file->sizeNow();
    }
    bool mayHaveOtherNames() const override { return m_file->mayHaveOtherNames(); }
    void readAt(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        m_owner.checkPower();
        m_file->readAt(offset, buffer, n);
    }
    std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        m_owner.checkPower();
        return m_file->readUpTo(offset, buffer, n);
    }
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        m_owner.checkPower();
        // Before the write, since the old bytes cannot be read afterwards. changed comes last:
        // when it cuts the power, the write has already reached the target, and only the caller
        // never hears of it.
        m_owner.beforeWrite(*m_file, m_path);
        m_file->writeAt(offset, buffer, n);
        m_owner.changed();
    }
    void truncate(std::uint64_t size) override
    {
        m_owner.checkPower();
        m_owner.beforeWrite(*m_file, m_path);
        m_file->truncate(size);
        m_owner.changed();
    }
    void sync() override
    {
        m_owner.checkPower();
        // Only a sync that returned forgets the old bytes; if it raises, they stay and cut can
        // still bring them back.
        m_file->sync();
        m_owner.synced(*m_file);
        m_owner.changed();
    }
    void syncData() override
    {
        m_owner.checkPower();
        m_file->syncData();
        m_owner.synced(*m_file);
        m_owner.changed();
    }
    void close() override
    {
        m_owner.checkPower();
        m_file->close();
    }

private:
    std::unique_ptr<File> m_file;
    PowerCutFileSystem& m_owner;
    std::string m_path;
};

using Entry = PowerCutFileSystem::Entry;

class PowerCutDirectory final : public Directory {
public:
    PowerCutDirectory(std::unique_ptr<Directory> directory, PowerCutFileSystem& owner,
                      std::string path)
        : m_directory(std::move(directory)), m_owner(owner), m_path(std::move(path))
    {
    }
    std::optional<FileIdentity> identityAt(const std::string& name) override
    {
        m_owner.checkPower();
        return m_directory->identityAt(name);
    }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        m_owner.checkPower();
        const int result = m_directory->renameAtomicNoReplace(from, to);
        // Another result records no entry, yet the call still counts as a step towards the cut.
        if (result == 0)
            m_owner.entryChanged({Entry::Kind::Renamed, in(to), in(from), {}});
        m_owner.changed();
        return result;
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        m_owner.checkPower();
        const int result = m_directory->linkFile(existing, newName);
        if (result == 0)
            m_owner.entryChanged({Entry::Kind::Linked, in(newName), in(existing), {}});
        m_owner.changed();
        return result;
    }
    int createExclusive(const std::string& name) override
    {
        m_owner.checkPower();
        const int result = m_directory->createExclusive(name);
        if (result == 0)
            m_owner.entryChanged({Entry::Kind::Created, in(name), {}, {}});
        m_owner.changed();
        return result;
    }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        m_owner.checkPower();
        // The stash has to come first: after the replacement the old file may have no name left to
        // link to.
        const std::string replaced = m_owner.stashed(in(to));
        m_directory->replaceFile(from, to);
        m_owner.entryChanged({Entry::Kind::Renamed, in(to), in(from), replaced});
        m_owner.changed();
    }
    void removeFile(const std::string& name) override
    {
        m_owner.checkPower();
        const std::string replaced = m_owner.stashed(in(name));
        m_directory->removeFile(name);
        m_owner.entryChanged({Entry::Kind::Removed, in(name), {}, replaced});
        m_owner.changed();
    }

private:
    // Entries hold full paths, so that those made through a directory and those made by path can
    // be compared and undone alike.
    std::string in(const std::string& name) const { return m_path + kPathSeparator + name; }

    std::unique_ptr<Directory> m_directory;
    PowerCutFileSystem& m_owner;
    std::string m_path;
};

} // namespace

PowerCutFileSystem::PowerCutFileSystem(std::string stash, FileSystem& target)
    : ForwardingFileSystem(target), m_stash(std::move(stash))
{
}

// Raises from the moment changed has cut the power, so clean-up code that runs while ProcessKilled
// unwinds can change nothing more through this object.
void PowerCutFileSystem::checkPower()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_off)
        throw IoError(EIO, "the power is off");
}

// With m_cutAfter at 3, the first two changes return and the third raises ProcessKilled, after its
// work on the target is done.
void PowerCutFileSystem::changed()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (++m_changes == m_cutAfter) {
        m_off = true;
        throw ProcessKilled{};
    }
}

// Keeps the bytes from before the first write since the last sync: a synced file with "old" that
// is written to twice is still remembered as "old". The node is the key, so a rename does not lose
// the file. file must be the target's own: a PowerCutFile would lock m_lock a second time in
// checkPower.
void PowerCutFileSystem::beforeWrite(File& file, const std::string& path)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    const std::uint64_t node = file.identity().node;
    if (!m_files.count(node))
        m_files[node] = {path, contentOf(file, path)};
}

void PowerCutFileSystem::synced(File& file)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_files.erase(file.identity().node);
}

// Called once the change has succeeded, as a Created entry looks up the new file's node. The empty
// snapshot stored for it makes beforeWrite skip the first write, so until a sync the whole content
// can be lost.
void PowerCutFileSystem::entryChanged(Entry entry)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (entry.kind == Entry::Kind::Created) {
        // A new file: none of its bytes is on the disk until it is synced.
        if (const auto created = target().identityAt(entry.path, false))
            m_files[created->node] = {entry.path, {}};
    }
    m_entries.push_back(std::move(entry));
}

std::string PowerCutFileSystem::stashed(const std::string& path)
{
    if (!target().identityAt(path, false))
        return {};
    const std::lock_guard<std::mutex> lock(m_lock);
    // A hard link keeps the old file itself, with its node, and copies nothing; it needs the stash
    // on the same file system. The running number keeps the names apart. Where no link can be made
    // the result is "", and cut then has nothing to put back.
    const std::string stash = m_stash + kPathSeparator + std::to_string(++m_stashed);
    std::error_code error;
    fs::create_hard_link(path, stash, error);
    return error ? std::string() : stash;
}

std::unique_ptr<File> PowerCutFileSystem::openReadWrite(const std::string& path)
{
    checkPower();
    return std::make_unique<PowerCutFile>(target().openReadWrite(path), *this, path);
}

std::unique_ptr<File> PowerCutFileSystem::tryOpen(const std::string& path,
                                                  const OpenOptions& options, OpenFailure* failure)
{
    checkPower();
    auto file = target().tryOpen(path, options, failure);
    return file ? std::make_unique<PowerCutFile>(std::move(file), *this, path) : nullptr;
}

std::unique_ptr<File> PowerCutFileSystem::createTruncate(const std::string& path)
{
    checkPower();
    // Asked before the file is made, as afterwards it would exist in either case. A file that was
    // there already keeps its directory entry, so only a new one is recorded.
    const bool existed = target().identityAt(path, false).has_value();
    if (existed) {
        // Its bytes before the truncation are the ones on the disk.
        OpenFailure failure;
        if (auto old = target().tryOpen(
                path, {.readOnly = true, .followLink = false, .refuseUnwritable = false}, &failure))
            beforeWrite(*old, path);
    }
    auto file = target().createTruncate(path);
    if (!existed)
        entryChanged({Entry::Kind::Created, path, {}, {}});
    changed();
    return std::make_unique<PowerCutFile>(std::move(file), *this, path);
}

std::unique_ptr<File> PowerCutFileSystem::createNew(const std::string& path)
{
    checkPower();
    auto file = target().createNew(path);
    entryChanged({Entry::Kind::Created, path, {}, {}});
    changed();
    return std::make_unique<PowerCutFile>(std::move(file), *this, path);
}

std::unique_ptr<Directory> PowerCutFileSystem::openDirectory(const std::string& path)
{
    checkPower();
    return std::make_unique<PowerCutDirectory>(target().openDirectory(path), *this, path);
}

int PowerCutFileSystem::renameAtomicNoReplace(const std::string& from, const std::string& to)
{
    checkPower();
    const int result = target().renameAtomicNoReplace(from, to);
    if (result == 0)
        entryChanged({Entry::Kind::Renamed, to, from, {}});
    changed();
    return result;
}

int PowerCutFileSystem::linkFile(const std::string& existing, const std::string& newName)
{
    checkPower();
    const int result = target().linkFile(existing, newName);
    if (result == 0)
        entryChanged({Entry::Kind::Linked, newName, existing, {}});
    changed();
    return result;
}

int PowerCutFileSystem::createExclusive(const std::string& path)
{
    checkPower();
    const int result = target().createExclusive(path);
    if (result == 0)
        entryChanged({Entry::Kind::Created, path, {}, {}});
    changed();
    return result;
}

void PowerCutFileSystem::replaceFile(const std::string& from, const std::string& to)
{
    checkPower();
    const std::string replaced = stashed(to);
    target().replaceFile(from, to);
    entryChanged({Entry::Kind::Renamed, to, from, replaced});
    changed();
}

void PowerCutFileSystem::removeFile(const std::string& path)
{
    checkPower();
    const std::string replaced = stashed(path);
    target().removeFile(path);
    entryChanged({Entry::Kind::Removed, path, {}, replaced});
    changed();
}

void PowerCutFileSystem::syncDirectory(const std::string& path)
{
    checkPower();
    target().syncDirectory(path);
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        const std::string directory = normalDirectory(path);
        // A rename is filed under its new name, so syncing the directory it went to settles it.
        // Entries in subdirectories stay, since their directory is another one.
        std::erase_if(m_entries, [&](const Entry& entry) {
            return normalDirectory(directoryOf(entry.path)) == directory;
        });
    }
    changed();
}

// Works on the real files directly, past checkPower, which refuses once the power is off. It takes
// no lock, so nothing else may use this object meanwhile.
void PowerCutFileSystem::cut(const std::string& root, const Loss& loss)
{
    // The directory entries first, newest first: each is taken back as if never made.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (!loss.lostEntry(entry->path))
            continue;
        std::error_code ignored;
        // For a.tmp created and then renamed over a, the rename is undone first (a back to a.tmp,
        // the stashed file back to a), then a.tmp is removed. In the other order the removal would
        // find no a.tmp, and the file would be left over at the end.
        switch (entry->kind) {
        case Entry::Kind::Created:
        case Entry::Kind::Linked:
            fs::remove(entry->path, ignored);
            break;
        case Entry::Kind::Renamed:
            fs::rename(entry->path, entry->from, ignored);
            if (!entry->replaced.empty())
                fs::rename(entry->replaced, entry->path, ignored);
            break;
        case Entry::Kind::Removed:
            if (!entry->replaced.empty())
                fs::rename(entry->replaced, entry->path, ignored);
            break;
        }
    }
    m_entries.clear();
    // Then every file with bytes not yet on the disk, wherever its name now is.
    for (const auto& found : fs::recursive_directory_iterator(root)) {
        if (!found.is_regular_file() || found.is_symlink())
            continue;
        const std::string path = found.path().string();
        const auto identity = target().identityAt(path, false);
        // Looked up by node after the entries were undone, so a file is found under the name it
        // ended up with.
        const auto content = identity ? m_files.find(identity->node) : m_files.end();
        if (content == m_files.end() || !loss.lostData(path))
            continue;
        // Rewrites in place, so the node stays and the file's other hard links show the same
        // bytes. A file not synced since its creation becomes empty.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content->second.onDisk;
    }
    m_files.clear();
}

} // namespace veltrano::test
