#include "engine/platform/filesystem.h"

#include "engine/io_error.h"

#include <cerrno>

namespace veltrano {

namespace {
FileSystem* g_current = nullptr;

bool cannotRenameAtomically(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Where a second name is refused as such, not for a reason that a placeholder would meet too.
bool refusesLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EXDEV || error == EMLINK;
}

// Removes a name this rename made itself, on the way back from a failed step. Its own failure
// is not reported: the step's error is, and it already says that the rename did not happen.
void removeOwnName(FileSystem& fs, const std::string& path)
{
    try {
        fs.removeFile(path);
    } catch (const IoError&) {
    }
}

} // namespace

int FileSystem::renameNoReplace(const std::string& from, const std::string& to,
                                RenameObserver* observer)
{
    const int atomic = renameAtomicNoReplace(from, to);
    if (!cannotRenameAtomically(atomic))
        return atomic;

    const int linked = linkFile(from, to);
    if (linked == 0) {
        try {
            removeFile(from);
            return 0;
        } catch (const IoError& error) {
            removeOwnName(*this, to); // the file keeps its one old name
            return error.code();
        }
    }
    if (!refusesLinks(linked))
        return linked;

    if (!pathExists(from))
        return ENOENT;
    if (observer)
        observer->beforePlaceholder(to);
    if (const int created = createExclusive(to); created != 0)
        return created;
    try {
        replaceFile(from, to); // over our own placeholder only
        return 0;
    } catch (const IoError& error) {
        removeOwnName(*this, to);
        return error.code();
    }
}

FileSystem& fileSystem()
{
    return g_current ? *g_current : osFileSystem();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : m_previous(g_current)
{
    g_current = &replacement;
}

ScopedFileSystem::~ScopedFileSystem()
{
    g_current = m_previous;
}

} // namespace veltrano
