/*
 * Answers the fixtures' needs on Windows. Temporary directories, the environment, paths and the
 * thread and handle counts come from Win32 calls or the standard library, with text turned from
 * UTF-8 to UTF-16 on the way in and back on the way out. Most of the rest has no counterpart here
 * and is turned down without running act, either with a reason for a skipped test or with
 * std::runtime_error.
 */
#include "platform/test_system.h"

#include "engine/platform/windows/win32.h"

#include <stdexcept>

#include <tlhelp32.h>

namespace veltrano::test {

std::string makeTemporaryDirectory()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // CreateDirectoryW both tests and claims the name. A taken one leads to the next attempt, for
    // instance from veltrano-test-4120-98765-0 to a name ending in -1; another error, such as a
    // missing parent, would only repeat, so it ends the loop.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring name = L"veltrano-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(::GetTickCount64()) + L"-" +
                                  std::to_wstring(attempt);
        const std::filesystem::path candidate = base / name;
        if (::CreateDirectoryW(candidate.c_str(), nullptr))
            return win32::utf8Text(candidate.wstring());
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a temporary directory");
}

std::optional<std::string> environmentValue(const std::string& name)
{
    const std::wstring wide = win32::wideText(name);
    const DWORD needed = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    // The size asked for includes the closing null, so a variable set to "" gives 1, and 0 is
    // taken as not set. For "abc", needed is 4 and the second call returns 3, the length that
    // resize then keeps.
    if (needed == 0)
        return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
    value.resize(length);
    return win32::utf8Text(value);
}

void setEnvironment(const std::string& name, const std::optional<std::string>& value)
{
    const std::wstring wide = win32::wideText(name);
    if (value)
        ::SetEnvironmentVariableW(wide.c_str(), win32::wideText(*value).c_str());
    else
        ::SetEnvironmentVariableW(wide.c_str(), nullptr);
}

std::filesystem::path nativePath(const std::string& path)
{
    return std::filesystem::path(win32::wideText(path));
}

std::string pathText(const std::filesystem::path& path)
{
    return win32::utf8Text(path.wstring());
}

std::optional<std::string> posixOnly(const std::string& what)
{
    return "POSIX only: " + what;
}

std::optional<std::string> wineCannot(const std::string& what)
{
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // GetModuleHandleW takes no reference on the module, so there is nothing to free.
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr)
        return std::nullopt;
    return "Wine cannot: " + what;
}

// The standard library of MinGW-w64 makes none (ENOSYS), and Windows itself only with a
// privilege or developer mode, which Wine does not emulate.
std::optional<std::string> noSymbolicLinks()
{
    return std::string("symbolic links cannot be made here (MinGW's std::filesystem, Wine)");
}

bool makeFifo(const std::string&, std::string* whyNot)
{
    *whyNot = "Windows has no FIFOs in its file systems";
    return false;
}

std::optional<bool> openedDuring(const std::string&, const std::function<void()>&,
                                 std::string* whyNot)
{
    *whyNot = "Windows tells no one that a file was opened (inotify is Linux's)";
    return std::nullopt;
}

std::optional<std::size_t> changesDuring(const std::string&, const std::function<void()>&,
                                         std::string* whyNot)
{
    *whyNot = "the tests count a tree's changes with inotify, which is Linux's";
    return std::nullopt;
}

std::optional<std::size_t> processThreadCount()
{
    // The snapshot lists the threads of the whole system, whatever process the second argument
    // names, so the loop picks out this process's own by their owner.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    ::CloseHandle(snapshot);
    return count;
}

// Leaves m_previous at 0 and changes no limit, which is why the destructor has nothing to put
// back.
ScopedOpenFileLimit::ScopedOpenFileLimit(std::size_t)
    : m_whyNot("Windows sets no small limit on the files a process may open")
{
}

ScopedOpenFileLimit::~ScopedOpenFileLimit() = default;

std::optional<std::size_t> processOpenFileCount()
{
    // Counts handles of other kinds as well, events and threads among them, and not files alone. A
    // count of 0 is taken as unknown.
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count) || count == 0)
        return std::nullopt;
    return count;
}

bool mountSmallDisk(const std::string&, std::string* whyNot)
{
    *whyNot = "Windows mounts no small file system without a driver (no tmpfs)";
    return false;
}

std::string unmountSmallDisk(const std::string&)
{
    // mountSmallDisk mounts nothing here, so there is nothing that could fail to come off.
    return {};
}

Owner ownerOf(const std::string& path)
{
    throw std::runtime_error("'" + path + "': Windows files have no owner numbers");
}

void setOwner(const std::string& path, const Owner&)
{
    throw std::runtime_error("'" + path + "': Windows files have no owner numbers");
}

std::optional<Owner> unprivilegedUser(std::string* whyNot)
{
    *whyNot = "Windows has no user numbers to run a child process as";
    return std::nullopt;
}

std::string runAs(const Owner&, const std::function<void()>&)
{
    // unprivilegedUser gives no owner here, so a test that asks it first does not get this far.
    throw std::runtime_error("Windows starts no child process as another user here");
}

bool mountFuseExfat(const std::string&, const std::string&, std::string* whyNot)
{
    *whyNot = "FUSE and loop devices are Linux's";
    return false;
}

std::string unmountFuseExfat(const std::string&, const std::string&)
{
    return "FUSE and loop devices are Linux's";
}

} // namespace veltrano::test
