#include "platform/test_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrano::test {

std::string makeTemporaryDirectory()
{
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
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + path);
    act();
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    return got > 0;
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

std::optional<std::size_t> processOpenFileCount()
{
    return entriesIn("/proc/self/fd");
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

bool giveToAnotherUser(const std::string& path, std::string* whyNot)
{
    if (::geteuid() != 0) {
        *whyNot = "giving a directory to another user needs root";
        return false;
    }
    const uid_t nobody = 65534;
    if (::chown(path.c_str(), nobody, static_cast<gid_t>(-1)) != 0) {
        *whyNot = std::string("cannot give a directory away here (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

} // namespace veltrano::test
