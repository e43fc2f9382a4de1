#pragma once

// A file system that fails chosen calls, for proving what the engine leaves behind when the OS
// refuses it in the middle of a change. It forwards everything to another file system and counts
// the calls of each kind; a fault makes the Nth call of a kind fail with a chosen error code,
// and a write fault can first write part of the bytes, as a disk that fills up does.
//
// Files opened through it count and fail their own calls (read, write, truncate, sync, close)
// against it, so they must not outlive it.

#include "engine/platform/filesystem.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano::test {

enum class CallKind {
    Open,                // openReadWrite, tryOpen, createTruncate, createNew
    Read,                // File::readAt, File::readUpTo
    Write,               // File::writeAt, but on a file made by createNew
    Rename,              // renameAtomicNoReplace, replaceFile (also a Directory's)
    SetCurrentDirectory, // setCurrentDirectory
    Close,               // File::close
    Truncate,            // File::truncate
    Sync,                // File::sync, File::syncData, syncDirectory
    Link,                // linkFile (also a Directory's)
    Create,              // createExclusive (also a Directory's)
    // File::writeAt on a file made by createNew (the undo journal's appends): apart from Write,
    // so that a Write is always a change to an existing file.
    Append,
    Remove, // removeFile (also a Directory's)
};

inline constexpr std::array kAllCallKinds = {
    CallKind::Open,
    CallKind::Read,
    CallKind::Write,
    CallKind::Rename,
    CallKind::SetCurrentDirectory,
    CallKind::Close,
    CallKind::Truncate,
    CallKind::Sync,
    CallKind::Link,
    CallKind::Create,
    CallKind::Append,
    CallKind::Remove,
};

const char* callKindName(CallKind kind);

struct Fault {
    CallKind kind = CallKind::Open;
    int index = 1;           // which call of that kind fails, counted from 1
    int error = EIO;         // the OS error code it fails with
    bool shortWrite = false; // Write and Append only: write the first half of the bytes, then fail
    // Instead of failing, the call is made and then ProcessKilled raised: the process dies right
    // after it, and nothing after it runs (Link, Create, Rename, Write, Append and Remove only).
    bool killAfter = false;
};

// Stands for the death of the process (it is no IoError, so no handler of the run catches it).
struct ProcessKilled {};

// A way for calls of one kind to fail: the OS error, and for writes whether the write comes
// back short first.
struct Injection {
    CallKind kind;
    int error;
    bool shortWrite;
};

// The failures that whole-run tests inject at every call in turn: each kind once with a
// typical error, and writes also short, as on a full disk.
inline constexpr Injection kInjections[] = {
    {CallKind::Open, EACCES, false},   {CallKind::Read, EIO, false},
    {CallKind::Write, EIO, false},     {CallKind::Write, ENOSPC, true},
    {CallKind::Rename, EACCES, false}, {CallKind::SetCurrentDirectory, EACCES, false},
    {CallKind::Close, EIO, false},     {CallKind::Truncate, EIO, false},
    {CallKind::Sync, EIO, false},      {CallKind::Append, EIO, false},
    {CallKind::Append, ENOSPC, true},
};

// What the failing call did, for messages.
std::string describe(const Fault& fault);

class FailingFileSystem : public ForwardingFileSystem {
public:
    explicit FailingFileSystem(FileSystem& target = osFileSystem());

    // Adds a fault; several may be armed at once (on different calls).
    void inject(const Fault& fault);
    // Calls of a kind made so far, failed ones included.
    int calls(CallKind kind) const { return m_calls[static_cast<std::size_t>(kind)]; }
    // How many armed faults have fired.
    int fired() const { return m_fired; }
    // Calls of a kind made after the first armed fault fired (0 before it fires).
    int callsSinceFired(CallKind kind) const
    {
        return m_fired == 0 ? 0 : calls(kind) - m_callsWhenFired[static_cast<std::size_t>(kind)];
    }
    // Opens asked for with write access (every open but tryOpen's read-only ones), failed ones
    // included.
    int opensForWriting() const { return m_opensForWriting; }

    std::unique_ptr<File> openReadWrite(const std::string& path) override;
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override;
    std::unique_ptr<File> createTruncate(const std::string& path) override;
    std::unique_ptr<File> createNew(const std::string& path) override;
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override;
    int linkFile(const std::string& existing, const std::string& newName) override;
    int createExclusive(const std::string& path) override;
    void replaceFile(const std::string& from, const std::string& to) override;
    void removeFile(const std::string& path) override;
    void syncDirectory(const std::string& path) override;
    void setCurrentDirectory(const std::string& path) override;
    // A directory whose renaming steps (Rename, Link, Create, Remove) count and fail here.
    std::unique_ptr<Directory> openDirectory(const std::string& path) override;

    // Makes a call of kind that reports failure by result, unless a fault makes it return the
    // fault's error instead (or, killAfter, makes it and then raises ProcessKilled).
    int step(CallKind kind, const std::function<int()>& call);
    // The same for a call that raises: subject names it in the injected IoError.
    void raisingStep(CallKind kind, const std::string& subject, const std::function<void()>& call);

    // Counts a call of kind; returns the fault that makes it fail, or null. Calls may come from
    // several threads (the journal syncs on one of its own).
    const Fault* nextCall(CallKind kind);

private:
    std::unique_ptr<File> wrap(std::unique_ptr<File> file, const std::string& path,
                               CallKind writeKind = CallKind::Write);

    std::array<int, kAllCallKinds.size()> m_calls{};
    std::array<int, kAllCallKinds.size()> m_callsWhenFired{}; // m_calls as the first fault fired
    std::vector<Fault> m_faults;
    std::mutex m_counting; // guards the counts and faults while calls are made
    int m_fired = 0;
    std::atomic<int> m_opensForWriting{0}; // counted outside m_counting
};

} // namespace veltrano::test
