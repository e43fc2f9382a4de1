/*
 * Sits between the engine and another file system so that a test can break one exact call. An
 * intercepted call first goes to nextCall, which counts it and returns the matching fault or null;
 * the method then raises, returns or reports the fault's error, or forwards to the target. Files
 * and directories opened here are wrapped and hold a reference to the FailingFileSystem, so their
 * calls share its counters and faults. Rename, link, create and remove calls go through step or
 * raisingStep, which also act out the death of the process after a completed call.
 */
#include "failing_filesystem.h"

#include "engine/io_error.h"

namespace veltrano::test {

namespace {

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Raises the fault's error with a subject such as "read 'a.mp3'". It never returns, so the callers
// need no else before the forwarding call.
[[noreturn]] void fail(const Fault& fault, const char* operation, const std::string& path)
{
    throw IoError(fault.error, std::string(operation) + " " + quoted(path), "injected");
}

// Asks the owner before touching the wrapped file, so an injected read, truncate or sync failure
// leaves that file as it was; writeAt and close can still act on it. The size, identity and name
// queries are passed on uncounted and cannot shift the index of a later fault.
class FailingFile final : public File {
public:
    FailingFile(std::unique_ptr<File> file, FailingFileSystem& owner, std::string path,
                CallKind writeKind)
        : m_file(std::move(file)), m_owner(owner), m_path(std::move(path)), m_writeKind(writeKind)
    {
    }

    std::uint64_t size() const override { return m_file->size(); }
    FileIdentity identity() const override { return m_file->identity(); }
    std::uint64_t sizeNow() override { return m_file->sizeNow(); }
    bool mayHaveOtherNames() const override { return m_file->mayHaveOtherNames(); }

    void readAt(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        if (const Fault* fault = m_owner.nextCall(CallKind::Read))
            fail(*fault, "read", m_path);
        m_file->readAt(offset, buffer, n);
    }

    std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        if (const Fault* fault = m_owner.nextCall(CallKind::Read))
            fail(*fault, "read", m_path);
        return m_file->readUpTo(offset, buffer, n);
    }

    void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        // The kind was fixed when the file was opened, so the same method counts as Write on one
        // file and as Append on another.
        if (const Fault* fault = m_owner.nextCall(m_writeKind)) {
            // Tested before shortWrite, so a fault with both set writes all n bytes and then
            // raises ProcessKilled, not an IoError.
            if (fault->killAfter) {
                m_file->writeAt(offset, buffer, n);
                throw ProcessKilled{};
            }
            // The half is rounded down: of 5 bytes 2 are written, and a 1-byte write fails with
            // nothing written.
            if (fault->shortWrite && n / 2 > 0)
                m_file->writeAt(offset, buffer, n / 2);
            fail(*fault, "write", m_path);
        }
        m_file->writeAt(offset, buffer, n);
    }

    void truncate(std::uint64_t size) override
    {
        if (const Fault* fault = m_owner.nextCall(CallKind::Truncate))
            fail(*fault, "truncate", m_path);
        m_file->truncate(size);
    }

    void sync() override
    {
        if (const Fault* fault = m_owner.nextCall(CallKind::Sync))
            fail(*fault, "sync", m_path);
        m_file->sync();
    }

    void syncData() override
    {
        if (const Fault* fault = m_owner.nextCall(CallKind::Sync))
            fail(*fault, "sync", m_path);
        m_file->syncData();
    }

    // As on POSIX, a close that fails has still given the file back.
    void close() override
    {
        // Counted before the close but raised after it, so the wrapped file is closed whether or
        // not a fault matches.
        const Fault* fault = m_owner.nextCall(CallKind::Close);
        m_file->close();
        if (fault)
            fail(*fault, "close", m_path);
    }

private:
    std::unique_ptr<File> m_file;
    FailingFileSystem& m_owner;
    std::string m_path;
    CallKind m_writeKind;
};

} // namespace

// The switch has no default, so a compiler that checks enum switches can report a new kind left
// out here. The "?" is reached only by a value outside the enumerators.
const char* callKindName(CallKind kind)
{
    switch (kind) {
    case CallKind::Open:
        return "open";
    case CallKind::Read:
        return "read";
    case CallKind::Write:
        return "write";
    case CallKind::Rename:
        return "rename";
    case CallKind::SetCurrentDirectory:
        return "set current directory";
    case CallKind::Close:
        return "close";
    case CallKind::Truncate:
        return "truncate";
    case CallKind::Sync:
        return "sync";
    case CallKind::Link:
        return "link";
    case CallKind::Create:
        return "create";
    case CallKind::Append:
        return "append";
    case CallKind::Remove:
        return "remove";
    }
    return "?";
}

// A short write fault on the third Write gives "write #3 fails with", the OS text for the error,
// then "after half". With killAfter the error and shortWrite are left out, since neither takes
// effect.
std::string describe(const Fault& fault)
{
    return std::string(callKindName(fault.kind)) + " #" + std::to_string(fault.index) +
           (fault.killAfter ? std::string(" is made, then the process dies")
                            : " fails with " + osErrorText(fault.error) +
                                  (fault.shortWrite ? " after half" : ""));
}

FailingFileSystem::FailingFileSystem(FileSystem& target) : ForwardingFileSystem(target) {}

void FailingFileSystem::inject(const Fault& fault)
{
    // Arm faults before the calls they are meant for: nextCall hands out pointers into this
    // vector, and growing it invalidates them. This push does not take the lock.
    m_faults.push_back(fault);
}

const Fault* FailingFileSystem::nextCall(CallKind kind)
{
    const std::lock_guard<std::mutex> lock(m_counting);
    // Incremented before the comparison, so the first call of a kind has index 1, as Fault counts.
    // An index comes up once per kind, so a fault fires once at most.
    const int index = ++m_calls[static_cast<std::size_t>(kind)];
    // The first match in the order of injection wins; a second fault armed for the same kind and
    // index is not reached.
    for (const Fault& fault : m_faults) {
        if (fault.kind == kind && fault.index == index) {
            // The copy is taken after the increment, so the failing call itself is part of it. If
            // Write #3 fires first, the copy holds 3 and callsSinceFired(Write) stays 0 until the
            // fourth write. Later faults leave the copy alone.
            if (m_fired++ == 0)
                m_callsWhenFired = m_calls;
            return &fault;
        }
    }
    return nullptr;
}

std::unique_ptr<File> FailingFileSystem::wrap(std::unique_ptr<File> file, const std::string& path,
                                              CallKind writeKind)
{
    return std::make_unique<FailingFile>(std::move(file), *this, path, writeKind);
}

std::unique_ptr<File> FailingFileSystem::openReadWrite(const std::string& path)
{
    ++m_opensForWriting;
    if (const Fault* fault = nextCall(CallKind::Open))
        fail(*fault, "open", path);
    return wrap(target().openReadWrite(path), path);
}

// An injected failure is reported as a null result and through failure, which must therefore not
// be null when a fault matches. Its kind is Other whatever the error code, so even EACCES reaches
// the caller as Other.
std::unique_ptr<File> FailingFileSystem::tryOpen(const std::string& path,
                                                 const OpenOptions& options, OpenFailure* failure)
{
    if (!options.readOnly)
        ++m_opensForWriting;
    if (const Fault* fault = nextCall(CallKind::Open)) {
        *failure = {fault->error, OpenFailure::Kind::Other};
        return nullptr;
    }
    auto file = target().tryOpen(path, options, failure);
    // Where the target itself could not open the file, null is passed on with the failure the
    // target reported; the call has been counted all the same.
    return file ? wrap(std::move(file), path) : nullptr;
}

std::unique_ptr<File> FailingFileSystem::createTruncate(const std::string& path)
{
    ++m_opensForWriting;
    // The fault is met before the target is asked, so an existing file keeps its content when this
    // open fails.
    if (const Fault* fault = nextCall(CallKind::Open))
        fail(*fault, "create", path);
    return wrap(target().createTruncate(path), path);
}

std::unique_ptr<File> FailingFileSystem::createNew(const std::string& path)
{
    ++m_opensForWriting;
    if (const Fault* fault = nextCall(CallKind::Open))
        fail(*fault, "create", path);
    // Append belongs to this handle, not to the path: the same file opened again through
    // openReadWrite counts its writes as Write.
    return wrap(target().createNew(path), path, CallKind::Append);
}

// With a fault on Rename #2 and EACCES, the second rename returns EACCES and the target is not
// asked. With killAfter the target does rename, and ProcessKilled is raised in place of the
// result, even if that result was an error.
int FailingFileSystem::step(CallKind kind, const std::function<int()>& call)
{
    const Fault* fault = nextCall(kind);
    if (fault && !fault->killAfter)
        return fault->error;
    const int result = call();
    if (fault)
        throw ProcessKilled{};
    return result;
}

void FailingFileSystem::raisingStep(CallKind kind, const std::string& subject,
                                    const std::function<void()>& call)
{
    const Fault* fault = nextCall(kind);
    if (fault && !fault->killAfter)
        throw IoError(fault->error, subject, "injected");
    // If the call raises by itself, that exception leaves from here and ProcessKilled is not
    // raised, even for a killAfter fault.
    call();
    if (fault)
        throw ProcessKilled{};
}

int FailingFileSystem::renameAtomicNoReplace(const std::string& from, const std::string& to)
{
    return step(CallKind::Rename, [&] { return target().renameAtomicNoReplace(from, to); });
}

int FailingFileSystem::linkFile(const std::string& existing, const std::string& newName)
{
    return step(CallKind::Link, [&] { return target().linkFile(existing, newName); });
}

int FailingFileSystem::createExclusive(const std::string& path)
{
    return step(CallKind::Create, [&] { return target().createExclusive(path); });
}

void FailingFileSystem::replaceFile(const std::string& from, const std::string& to)
{
    raisingStep(CallKind::Rename, "rename " + quoted(from) + " to " + quoted(to),
                [&] { target().replaceFile(from, to); });
}

void FailingFileSystem::removeFile(const std::string& path)
{
    raisingStep(CallKind::Remove, "remove " + quoted(path), [&] { target().removeFile(path); });
}

namespace {

// A directory whose renaming steps count and fail against the owner, as its own do.
class FailingDirectory final : public Directory {
public:
    FailingDirectory(std::unique_ptr<Directory> directory, FailingFileSystem& owner)
        : m_directory(std::move(directory)), m_owner(owner)
    {
    }
    // Looking up an identity is not counted, so it cannot be made to fail here and moves no fault
    // to another call.
    std::optional<FileIdentity> identityAt(const std::string& name) override
    {
        return m_directory->identityAt(name);
    }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return m_owner.step(CallKind::Rename,
                            [&] { return m_directory->renameAtomicNoReplace(from, to); });
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return m_owner.step(CallKind::Link,
                            [&] { return m_directory->linkFile(existing, newName); });
    }
    int createExclusive(const std::string& name) override
    {
        return m_owner.step(CallKind::Create, [&] { return m_directory->createExclusive(name); });
    }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        // The message quotes the names as they were given, without the path of the directory.
        m_owner.raisingStep(CallKind::Rename, "rename " + quoted(from) + " to " + quoted(to),
                            [&] { m_directory->replaceFile(from, to); });
    }
    void removeFile(const std::string& name) override
    {
        m_owner.raisingStep(CallKind::Remove, "remove " + quoted(name),
                            [&] { m_directory->removeFile(name); });
    }

private:
    std::unique_ptr<Directory> m_directory;
    FailingFileSystem& m_owner;
};

} // namespace

// Opening the directory is not counted as Open or as another kind; only the steps made through it
// are.
std::unique_ptr<Directory> FailingFileSystem::openDirectory(const std::string& path)
{
    return std::make_unique<FailingDirectory>(target().openDirectory(path), *this);
}

void FailingFileSystem::syncDirectory(const std::string& path)
{
    // Shares its count with the syncs of files: after one file sync, the first directory sync is
    // Sync #2.
    if (const Fault* fault = nextCall(CallKind::Sync))
        fail(*fault, "sync directory", path);
    target().syncDirectory(path);
}

void FailingFileSystem::setCurrentDirectory(const std::string& path)
{
    // An injected failure comes before the change, so the process stays in the directory it was
    // in.
    if (const Fault* fault = nextCall(CallKind::SetCurrentDirectory))
        fail(*fault, "change directory to", path);
    target().setCurrentDirectory(path);
}

} // namespace veltrano::test
