#pragma once

// What the test fixtures need of the OS beyond the standard library: one implementation per OS
// in platform/<os>/, chosen in CMake.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace veltrano::test {

// A new empty directory of a unique name under the OS's temporary directory. On success its
// path (UTF-8). On failure raises std::runtime_error.
std::string makeTemporaryDirectory();

// The variable's value, or nothing when it is not set. Values are UTF-8.
std::optional<std::string> environmentValue(const std::string& name);
// Sets the variable for this process and the programs it starts (nothing unsets it).
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

// A path of the program's (UTF-8 bytes) as the standard library takes it: the bytes as they
// stand on POSIX systems, UTF-16 on Windows (where a narrow path means the ANSI code page).
std::filesystem::path nativePath(const std::string& path);
// And back: the program's UTF-8 bytes of a path the standard library gave.
std::string pathText(const std::filesystem::path& path);

// Where a behaviour a test checks is POSIX's alone (the locale variables, XDG directories,
// renaming over an open file): nothing on POSIX systems; on Windows the reason the test is
// skipped, naming what.
std::optional<std::string> posixOnly(const std::string& what);
// Where Wine runs the tests and cannot do what a test needs of Windows (what says which): the
// reason for the skip; nothing elsewhere.
std::optional<std::string> wineCannot(const std::string& what);
// Nothing where the tests can make symbolic links; else why not (for GTEST_SKIP).
std::optional<std::string> noSymbolicLinks();

// Makes a FIFO (named pipe of the file system) at path. On success returns true; false where
// the OS has none (Windows), *whyNot then saying so for a skipped test. Raises
// std::runtime_error when the OS has them and refused.
bool makeFifo(const std::string& path, std::string* whyNot);

// Whether anything opened the file at path while act ran. Nothing where the OS cannot tell
// (inotify is Linux's), *whyNot then saying so.
std::optional<bool> openedDuring(const std::string& path, const std::function<void()>& act,
                                 std::string* whyNot);

// How many changes to the tree at directory (its files and subdirectories as they are when
// watching starts) the OS saw while act ran: each write to a file, each entry made, removed or
// renamed (not the close of a file opened for writing and left as it was). Nothing where the OS
// cannot tell (inotify is Linux's), *whyNot then saying so. Raises std::runtime_error when the OS
// cannot watch the tree or lost count.
std::optional<std::size_t> changesDuring(const std::string& directory,
                                         const std::function<void()>& act, std::string* whyNot);

// How many threads the process runs, and how many files (handles, on Windows) it holds open,
// now. Nothing where it cannot be told.
std::optional<std::size_t> processThreadCount();
std::optional<std::size_t> processOpenFileCount();

// Lowers how many files this process may open at once (its soft limit) to limit while it lives,
// and puts the old limit back. Where the OS sets no such limit (Windows), changes nothing, and
// whyNot() says so.
class ScopedOpenFileLimit {
public:
    explicit ScopedOpenFileLimit(std::size_t limit);
    ~ScopedOpenFileLimit();
    ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
    ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;
    const std::optional<std::string>& whyNot() const { return m_whyNot; }

private:
    unsigned long long m_previous = 0;
    std::optional<std::string> m_whyNot;
};

// Mounts a file system of 64 KiB (a size-limited tmpfs) at the empty directory mountPoint, for
// the full-disk cases. On success returns true; false when it cannot be done here (not root,
// no mount allowed, an OS without tmpfs), *whyNot then saying why.
bool mountSmallDisk(const std::string& mountPoint, std::string* whyNot);
// Takes it away again. On success returns ""; on failure the OS's reason.
std::string unmountSmallDisk(const std::string& mountPoint);

// Mounts the exFAT volume in the file image (made, of 16 MiB, when there is none) at the empty
// directory mountPoint through FUSE, as a card or a stick is mounted: exfat-fuse (fuseblk) on a
// loop device. On success returns true; false when it cannot be done here (not root, no FUSE
// or loop device, exfat-fuse or exfatprogs missing, an OS without them), *whyNot then saying
// why.
bool mountFuseExfat(const std::string& image, const std::string& mountPoint, std::string* whyNot);
// Unmounts it and lets its loop device go. On success returns ""; on failure what failed.
std::string unmountFuseExfat(const std::string& image, const std::string& mountPoint);

// A user and group by their numbers.
struct Owner {
    unsigned user = 0;
    unsigned group = 0;
    bool operator==(const Owner&) const = default;
};
// The owner and group of the file at path (a link there is not followed). Raises
// std::runtime_error on failure or where the OS has no such numbers (Windows).
Owner ownerOf(const std::string& path);
// Gives the file at path this owner and group (a link there is not followed; root only).
// Raises std::runtime_error on failure.
void setOwner(const std::string& path, const Owner& owner);
// An unprivileged user and its group (nobody's) that this process can run code as: only a root
// process on a POSIX system can; elsewhere nothing, *whyNot then saying why.
std::optional<Owner> unprivilegedUser(std::string* whyNot);
// Runs act in a child process that has become owner (its only group owner.group) and waits for
// it. Returns "" when act returned; else what went wrong: the text of what act raised, or why
// the child could not become owner. Raises std::runtime_error when no child can be started.
std::string runAs(const Owner& owner, const std::function<void()>& act);

} // namespace veltrano::test
