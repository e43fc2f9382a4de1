/*
 * Gives the test fixtures what they need of a POSIX system, mostly Linux: temporary directories,
 * environment variables, counts from /proc, inotify watches, mounts and child processes under
 * another user. A refusal by the OS mostly raises std::runtime_error, while a missing privilege,
 * tool or mount fills *whyNot so that the test can skip. Functions that take act set up their
 * watch or process first and collect the result after it. The exFAT mount and unmount calls share
 * the loop device's name through a file beside the image.
 */
#include "platform/test_system.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrano::test {

std::string makeTemporaryDirectory()
{
    // mkdtemp overwrites the six X's in this string and creates the directory with mode 0700 in
    // the same step, so the name has to end in them and the buffer must be writable.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veltrano-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory");
    return pattern;
}

std::optional<std::string> environmentValue(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

void setEnvironment(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

std::filesystem::path nativePath(const std::string& path)
{
    return std::filesystem::path(path);
}

std::string pathText(const std::filesystem::path& path)
{
    return path.string();
}

std::optional<std::string> posixOnly(const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> wineCannot(const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> noSymbolicLinks()
{
    return std::nullopt;
}

bool makeFifo(const std::string& path, std::string*)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + path);
    return true;
}

std::optional<bool> openedDuring(const std::string& path, const std::function<void()>& act,
                                 std::string*)
{
    // The watch has to stand before act runs. It is non-blocking so that, when nothing was opened,
    // the read after act fails at once with -1 (the answer false) instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + path);
    act();
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    return got > 0;
}

std::optional<std::size_t> changesDuring(const std::string& directory,
                                         const std::function<void()>& act, std::string*)
{
    // A rename inside the tree raises both IN_MOVED_FROM and IN_MOVED_TO, so it counts as 2
    // changes; a file created and written once counts as 2 as well (IN_CREATE, IN_MODIFY).
    constexpr std::uint32_t kChanges =
        IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        throw std::runtime_error("cannot watch " + directory);
    const auto watchOne = [&](const std::string& path) {
        if (::inotify_add_watch(watch, path.c_str(), kChanges) < 0) {
            ::close(watch);
            throw std::runtime_error("cannot watch " + path);
        }
    };
    watchOne(directory);
    // inotify does not descend by itself, so each subdirectory gets a watch, which also reports
    // writes to the files in it. Links to directories are left out because a watch would follow
    // them out of the tree.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.is_directory() && !entry.is_symlink())
            watchOne(entry.path().string());
    }
    act();
    std::size_t changes = 0;
    bool overflowed = false;
    alignas(inotify_event) char events[16384];
    for (;;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & IN_Q_OVERFLOW)
                overflowed = true;
            else if (event->mask & kChanges)
                ++changes;
            // The name after the fixed 16-byte part is padded with null bytes that len includes:
            // for an entry named "a", len is 16 and the next event starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    // After an overflow the kernel has dropped events, so the count would be too low.
    if (overflowed)
        throw std::runtime_error("too many changes under " + directory + " to count");
    return changes;
}

namespace {
std::size_t entriesIn(const char* directory)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}
} // namespace

std::optional<std::size_t> processThreadCount()
{
    return entriesIn("/proc/self/task");
}

// The descriptor that lists the directory is counted too. It is there in each call, so the
// difference between two counts is not affected.
std::optional<std::size_t> processOpenFileCount()
{
    return entriesIn("/proc/self/fd");
}

// Changes the soft limit and leaves the hard one, which lets the destructor raise it again without
// privilege. The limit bounds descriptor numbers: with 20, new files get 0 to 19, while files
// already open stay open.
ScopedOpenFileLimit::ScopedOpenFileLimit(std::size_t limit)
{
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0)
        throw std::runtime_error("cannot read the open-file limit");
    m_previous = now.rlim_cur;
    now.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_NOFILE, &now) != 0)
        throw std::runtime_error("cannot lower the open-file limit");
}

ScopedOpenFileLimit::~ScopedOpenFileLimit()
{
    if (m_whyNot)
        return;
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    now.rlim_cur = static_cast<rlim_t>(m_previous);
    ::setrlimit(RLIMIT_NOFILE, &now);
}

bool mountSmallDisk(const std::string& mountPoint, std::string* whyNot)
{
    if (::geteuid() != 0) {
        *whyNot = "mounting a size-limited tmpfs needs root";
        return false;
    }
    if (::mount("veltrano-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        *whyNot = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

std::string unmountSmallDisk(const std::string& mountPoint)
{
    if (::umount2(mountPoint.c_str(), MNT_DETACH) != 0)
        return std::strerror(errno);
    return {};
}

Owner ownerOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("stat '" + path + "': " + std::strerror(errno));
    return {st.st_uid, st.st_gid};
}

void setOwner(const std::string& path, const Owner& owner)
{
    if (::lchown(path.c_str(), owner.user, owner.group) != 0)
        throw std::runtime_error("chown '" + path + "': " + std::strerror(errno));
}

std::optional<Owner> unprivilegedUser(std::string* whyNot)
{
    if (::geteuid() != 0) {
        *whyNot = "running as another user needs root";
        return std::nullopt;
    }
    const passwd* nobody = ::getpwnam("nobody");
    // A "nobody" with user number 0 would keep root's rights, so it is refused.
    if (nobody == nullptr || nobody->pw_uid == 0) {
        *whyNot = "no unprivileged user \"nobody\" on this system";
        return std::nullopt;
    }
    return Owner{nobody->pw_uid, nobody->pw_gid};
}

std::string runAs(const Owner& owner, const std::function<void()>& act)
{
    int verdict[2];
    if (::pipe2(verdict, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(verdict[0]);
        ::close(verdict[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(error));
    }
    if (child == 0) {
        ::close(verdict[0]);
        std::string failure;
        const gid_t group = owner.group;
        // The groups go first: after setuid the process is no longer root and may not change them.
        if (::setgroups(1, &group) != 0 || ::setgid(owner.group) != 0 ||
            ::setuid(owner.user) != 0) {
            failure = std::string("cannot become the user: ") + std::strerror(errno);
        } else {
            try {
                act();
            } catch (const std::exception& error) {
                failure = error.what();
                if (failure.empty())
                    failure = "an exception without text";
            }
        }
        // The child leaves through _exit, so it runs none of the exit handlers copied from the
        // test process and flushes none of its buffers a second time.
        if (!failure.empty() && ::write(verdict[1], failure.data(), failure.size()) < 0)
            ::_exit(2);
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(verdict[1]);
    std::string failure;
    char buffer[256];
    // Reading goes on until the child's end closes (0 bytes) and comes before waitpid: a child
    // whose text is larger than the pipe holds would block in write while the parent waited for
    // it.
    for (ssize_t n; (n = ::read(verdict[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        failure.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(verdict[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Covers a child that died without sending a text. The number is the raw wait status: _exit(2)
    // shows as 512, death by SIGKILL as 9.
    if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        failure = "the child process ended with status " + std::to_string(status);
    return failure;
}

namespace {
// Runs a command line of the test's own making (paths of temporary directories, no input from
// elsewhere); true when it exits with status 0.
bool succeeds(const std::string& command)
{
    // The parentheses make the redirection cover a whole "a && b" list, while a redirection inside
    // command still applies to its own part.
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}
} // namespace

bool mountFuseExfat(const std::string& image, const std::string& mountPoint, std::string* whyNot)
{
    if (::geteuid() != 0) {
        *whyNot = "mounting a volume through FUSE on a loop device needs root";
        return false;
    }
    // Holds the loop device's name between the two calls: losetup's output goes here and
    // unmountFuseExfat reads it back, so the file has to stay until then.
    const std::string loop = image + ".loop";
    if (!std::filesystem::exists(image) &&
        !succeeds("truncate -s 16M '" + image + "' && mkfs.exfat '" + image + "'")) {
        *whyNot = "cannot make an exFAT volume (mkfs.exfat, package exfatprogs)";
        return false;
    }
    if (!succeeds("losetup -f --show '" + image + "' > '" + loop + "'")) {
        *whyNot = "no loop device to put the volume on";
        return false;
    }
    std::ifstream device(loop);
    std::string path;
    std::getline(device, path);
    if (!succeeds("mount.exfat-fuse '" + path + "' '" + mountPoint + "'")) {
        // The device was attached above; without this it would stay bound to the image after the
        // failure.
        succeeds("losetup -d '" + path + "'");
        *whyNot = "cannot mount exFAT through FUSE here (mount.exfat-fuse, package exfat-fuse)";
        return false;
    }
    return true;
}

std::string unmountFuseExfat(const std::string& image, const std::string& mountPoint)
{
    std::ifstream device(image + ".loop");
    std::string path;
    std::getline(device, path);
    // The volume comes off first, since it keeps the device in use until then.
    if (!succeeds("umount '" + mountPoint + "'"))
        return "umount " + mountPoint + " failed";
    if (!succeeds("losetup -d '" + path + "'"))
        return "losetup -d " + path + " failed";
    return {};
}

} // namespace veltrano::test
