/*
 * Implements the parts of the file-system layer that do not depend on the platform: the rename
 * that never replaces, path splitting, content fingerprints, and the choice of the file system in
 * force. fileSystem() hands out the replacement set by a ScopedFileSystem, or else osFileSystem(),
 * which wraps the platform's implementation in a check for NUL bytes. Renames run through one
 * template, shared by FileSystem and Directory, that calls back into the virtual steps of
 * whichever object it was given, so wrappers and doubles see each step.
 */
#include "engine/platform/filesystem.h"

#include "engine/io_error.h"
#include "engine/text.h"
#include "path_separator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrano {

namespace {
// The replacement in force, or null for the OS's own. No lock guards it, so a replacement is to be
// set or taken away only while no other thread calls fileSystem().
FileSystem* g_current = nullptr;

bool cannotRenameAtomically(int error)
{
    // These codes tell of the file system's abilities, not of the two names, so the next step is
    // worth trying. EEXIST or ENOENT is missing here on purpose: such an answer is final. ENOTSUP
    // and EOPNOTSUPP are one number on some systems and two on others, hence both.
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Where a second name is refused as such, not for a reason that a placeholder would meet too.
bool refusesLinks(int error)
{
    // EINVAL is not among these, unlike in cannotRenameAtomically. A name holding a NUL therefore
    // gets EINVAL from the atomic step, moves on to the link step, gets EINVAL again and ends
    // there, before any placeholder is made.
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EXDEV || error == EMLINK;
}

// Whether a rename's old name is still there, for its last step.
bool exists(FileSystem& fs, const std::string& path)
{
    return fs.pathExists(path);
}
bool exists(Directory& directory, const std::string& name)
{
    // identityAt knows regular files and symbolic links only, so a name that stands for anything
    // else counts as gone here, whereas the path version above counts whatever exists.
    return directory.identityAt(name).has_value();
}

// Removes a name this rename made itself, on the way back from a failed step. Its own failure
// is not reported: the step's error is, and it already says that the rename did not happen.
template <typename Place> void removeOwnName(Place& place, const std::string& path)
{
    // Only IoError is swallowed; any other exception still leaves the rename.
    try {
        place.removeFile(path);
    } catch (const IoError&) {
    }
}

// The steps of a rename that never replaces (see FileSystem::renameNoReplace), taken in place:
// the file system with paths, or a directory with its names.
template <typename Place>
int renameWithoutReplacing(Place& place, const std::string& from, const std::string& to,
                           RenameObserver* observer, RenameVolume volume)
{
    // Without a memory the atomic step is tried on every call and the volume number is not looked
    // at.
    if (!volume.memory || !volume.memory->refusesAtomic(volume.volume)) {
        const int atomic = place.renameAtomicNoReplace(from, to);
        // Success leaves here too: 0 is not one of the codes for an unsupported step. So does a
        // real refusal such as EEXIST, which must not lead to the later steps.
        if (!cannotRenameAtomically(atomic))
            return atomic;
        if (volume.memory)
            volume.memory->rememberAtomicRefused(volume.volume);
    }

    // Once the link is made, both names stand for the same file, so its content is reachable at
    // every moment, and removing the old name completes the rename.
    const int linked = place.linkFile(from, to);
    if (linked == 0) {
        try {
            place.removeFile(from);
            return 0;
        } catch (const IoError& error) {
            removeOwnName(place, to); // the file keeps its one old name
            return error.code();
        }
    }
    // EEXIST ends here: the new name is taken, and going on could not change that.
    if (!refusesLinks(linked))
        return linked;

    // A link may be refused for a file that is no longer there. Without this look, a placeholder
    // would be created for a rename that cannot succeed.
    if (!exists(place, from))
        return ENOENT;
    // Stands outside the try block and before the creation, so an exception from the observer
    // passes to the caller with nothing to undo.
    if (observer)
        observer->beforePlaceholder(to);
    // The exclusive creation is what keeps this last step from replacing a stranger's file: if
    // another program took the name meanwhile, this fails and the replacement below is not
    // reached.
    if (const int created = place.createExclusive(to); created != 0)
        return created;
    try {
        place.replaceFile(from, to); // over our own placeholder only
        return 0;
    } catch (const IoError& error) {
        removeOwnName(place, to);
        return error.code();
    }
}

} // namespace

int FileSystem::renameNoReplace(const std::string& from, const std::string& to,
                                RenameObserver* observer, RenameVolume volume)
{
    // Passing *this makes the steps virtual calls on the actual object, so a derived file system
    // changes a rename by overriding single steps.
    return renameWithoutReplacing(*this, from, to, observer, volume);
}

int Directory::renameNoReplace(const std::string& from, const std::string& to,
                               RenameObserver* observer, RenameVolume volume)
{
    return renameWithoutReplacing(*this, from, to, observer, volume);
}

bool RenameMemory::refusesAtomic(std::uint64_t volume) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_refused.begin(), m_refused.end(), volume) != m_refused.end();
}

void RenameMemory::rememberAtomicRefused(std::uint64_t volume)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up again under the lock: two threads may both have found the volume unknown and both
    // been refused, and it is to be listed once.
    if (std::find(m_refused.begin(), m_refused.end(), volume) == m_refused.end())
        m_refused.push_back(volume);
}

namespace {

// Bytes hashed at each end of a file. Fingerprints are kept beyond a run, so another value here
// would make the recorded ones of larger files stop matching.
constexpr std::size_t kFingerprintEdge = 4096;

// FNV-1a taken a 64-bit word at a time (the rest byte by byte), with a shift folding the high
// bits back in after each multiply: a chain of dependent multiplies eight times shorter than
// byte-wise FNV over the 8 KiB of every file a journaled run renames.
void addToFingerprint(std::uint64_t& hash, const char* bytes, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, as bytes + i need not be aligned for a
        // 64-bit word. The word takes the machine's byte order, so the hash depends on it.
        std::memcpy(&word, bytes + i, sizeof word);
        hash = (hash ^ word) * kFnv1aPrime;
        hash ^= hash >> 32;
    }
    hash = fnv1a(std::string_view(bytes + i, size - i), hash);
}

} // namespace

// "a/b.mp3" gives "a", "b.mp3" gives ".", and "/b.mp3" gives "/": with the separator at 0, one
// character is kept, since an empty string would not name the root.
std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string withoutOneTrailingSeparator(std::string path)
{
    if (!path.empty() && std::strchr(kPathSeparators, path.back()) != nullptr)
        path.pop_back();
    return path;
}

// A path that ends in a separator gives an empty name.
std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of(kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t bytesFingerprint(const char* bytes, std::size_t size)
{
    std::uint64_t hash = kFnv1aBasis;
    addToFingerprint(hash, bytes, size);
    return hash;
}

std::uint64_t contentFingerprint(File& file)
{
    const std::uint64_t size = file.size();
    char buffer[2 * kFingerprintEdge];
    // A file of 8191 bytes is read whole as head, with an empty tail. One of 8192 is two halves
    // that just meet, and one of 10000 is bytes 0 to 4095 and 5904 to 9999. The middle of a larger
    // file does not count, nor is the size hashed.
    const bool whole = size < 2 * kFingerprintEdge;
    const std::size_t head = whole ? static_cast<std::size_t>(size) : kFingerprintEdge;
    const std::size_t tail = whole ? 0 : kFingerprintEdge;
    file.readAt(0, buffer, head);
    file.readAt(size - tail, buffer + head, tail);
    return bytesFingerprint(buffer, head + tail);
}

namespace {

// A C string ends at its first NUL, so the OS would read a path holding one as another path:
// `important.conf\0a.mp3` as `important.conf`.
bool holdsNul(const std::string& path)
{
    // Searches the string's full length; a C string function would stop at the very byte looked
    // for.
    return path.find('\0') != std::string::npos;
}

// Raises for a path the OS would read differently from its text.
void checkPath(const std::string& path, const char* operation)
{
    if (holdsNul(path))
        throw IoError(EINVAL, std::string(operation) + " '" + path + "'",
                      "the name holds a NUL byte");
}

// Guards the names given to an open directory, which the check of the directory's own path has not
// seen. renameNoReplace needs no override: it is made of the steps below, called on this object,
// so each one checks its names.
class CheckedDirectory final : public Directory {
public:
    explicit CheckedDirectory(std::unique_ptr<Directory> directory)
        : m_directory(std::move(directory))
    {
    }
    std::optional<FileIdentity> identityAt(const std::string& name) override
    {
        if (holdsNul(name))
            return std::nullopt;
        return m_directory->identityAt(name);
    }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return holdsNul(from) || holdsNul(to) ? EINVAL
                                              : m_directory->renameAtomicNoReplace(from, to);
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return holdsNul(existing) || holdsNul(newName) ? EINVAL
                                                       : m_directory->linkFile(existing, newName);
    }
    int createExclusive(const std::string& name) override
    {
        return holdsNul(name) ? EINVAL : m_directory->createExclusive(name);
    }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        checkPath(from, "rename");
        checkPath(to, "rename");
        m_directory->replaceFile(from, to);
    }
    void removeFile(const std::string& name) override
    {
        checkPath(name, "remove");
        m_directory->removeFile(name);
    }

private:
    std::unique_ptr<Directory> m_directory;
};

// Refuses every path holding a NUL before the platform's implementation sees it; forwards the
// rest.
class PathCheckingFileSystem final : public ForwardingFileSystem {
public:
    explicit PathCheckingFileSystem(FileSystem& platform) : ForwardingFileSystem(platform) {}

    bool fileExists(const std::string& path) override
    {
        // The check comes first, so that the short circuit keeps the path from the platform.
        return !holdsNul(path) && target().fileExists(path);
    }
    bool pathExists(const std::string& path) override
    {
        return !holdsNul(path) && target().pathExists(path);
    }
    std::unique_ptr<File> openReadWrite(const std::string& path) override
    {
        checkPath(path, "open");
        return target().openReadWrite(path);
    }
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        // tryOpen must not raise, so checkPath does not serve here; the refusal goes into
        // *failure, which the caller has to supply.
        if (holdsNul(path)) {
            *failure = {EINVAL, OpenFailure::Kind::Other};
            return nullptr;
        }
        return target().tryOpen(path, options, failure);
    }
    std::unique_ptr<File> createTruncate(const std::string& path) override
    {
        checkPath(path, "create");
        return target().createTruncate(path);
    }
    std::unique_ptr<File> createNew(const std::string& path) override
    {
        checkPath(path, "create");
        return target().createNew(path);
    }
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        if (holdsNul(path))
            return {};
        return target().listDirectory(path);
    }
    std::unique_ptr<Directory> openDirectory(const std::string& path) override
    {
        checkPath(path, "open directory");
        // The wrapper owns the platform's directory and closes over it for as long as the caller
        // keeps the result.
        return std::make_unique<CheckedDirectory>(target().openDirectory(path));
    }
    FileIdentity directoryIdentity(const std::string& path) override
    {
        checkPath(path, "stat");
        return target().directoryIdentity(path);
    }
    std::optional<FileIdentity> identityAt(const std::string& path, bool fingerprint) override
    {
        if (holdsNul(path))
            return std::nullopt;
        return target().identityAt(path, fingerprint);
    }
    bool keepsNodesAcrossRemount(const std::string& directory) override
    {
        return holdsNul(directory) || target().keepsNodesAcrossRemount(directory);
    }
    std::string resolvedDirectory(const std::string& path) override
    {
        checkPath(path, "resolve");
        return target().resolvedDirectory(path);
    }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return holdsNul(from) || holdsNul(to) ? EINVAL : target().renameAtomicNoReplace(from, to);
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return holdsNul(existing) || holdsNul(newName) ? EINVAL
                                                       : target().linkFile(existing, newName);
    }
    int createExclusive(const std::string& path) override
    {
        return holdsNul(path) ? EINVAL : target().createExclusive(path);
    }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        checkPath(from, "rename");
        checkPath(to, "rename");
        target().replaceFile(from, to);
    }
    void removeFile(const std::string& path) override
    {
        checkPath(path, "remove");
        target().removeFile(path);
    }
    void syncDirectory(const std::string& path) override
    {
        checkPath(path, "sync directory");
        target().syncDirectory(path);
    }
    void setCurrentDirectory(const std::string& path) override
    {
        checkPath(path, "change directory to");
        target().setCurrentDirectory(path);
    }
    bool isWritableDirectory(const std::string& path) override
    {
        return !holdsNul(path) && target().isWritableDirectory(path);
    }
    bool isInstalledProgramDirectory(const std::string& path) override
    {
        return !holdsNul(path) && target().isInstalledProgramDirectory(path);
    }
    void createDirectories(const std::string& path) override
    {
        checkPath(path, "create directory");
        target().createDirectories(path);
    }
    std::string linkTarget(const std::string& path) override
    {
        checkPath(path, "read link");
        return target().linkTarget(path);
    }
    bool takeOwnerAndMode(const std::string& path, const std::string& model) override
    {
        // Both paths are checked before the platform is called, so a bad model is refused with
        // nothing changed at path.
        checkPath(path, "change owner of");
        checkPath(model, "stat");
        return target().takeOwnerAndMode(path, model);
    }
    bool canKeepOwner(const std::string& model) override
    {
        return !holdsNul(model) && target().canKeepOwner(model);
    }
};

} // namespace

FileSystem& osFileSystem()
{
    // Built on the first call, which C++ makes once even if several threads arrive together, and
    // kept to the end of the program.
    static PathCheckingFileSystem instance(platformFileSystem());
    return instance;
}

FileSystem& fileSystem()
{
    return g_current ? *g_current : osFileSystem();
}

// Remembers what was in force before, so scopes can nest. They must end in the reverse order of
// their making, and the replacement, held by address only, must outlive its scope.
ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : m_previous(g_current)
{
    g_current = &replacement;
}

ScopedFileSystem::~ScopedFileSystem()
{
    g_current = m_previous;
}

} // namespace veltrano
