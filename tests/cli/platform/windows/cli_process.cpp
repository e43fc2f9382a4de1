// Starting veltrano-cli.exe on Windows: CreateProcessW with a command line quoted as the C
// runtime splits it, the standard handles inherited.

#include "cli_program.h"

#include "engine/platform/windows/win32.h"
#include "platform/test_system.h"

#include <filesystem>
#include <stdexcept>

namespace veltrano::test {

namespace {

// arg as one argument of a command line that CommandLineToArgvW splits back into it.
std::wstring quotedArgument(const std::wstring& arg)
{
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            // Held back, because how many to write depends on the character that follows. For x\"y
            // one backslash is pending at the quote, so three are written before it: "x\\\"y".
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, the quote escaped; elsewhere they stand.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Opens a file that a child process can inherit, through the TRUE in the security attributes. The
// caller closes the handle; a failure throws, so INVALID_HANDLE_VALUE is not returned.
HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(win32::widePath(path).c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    return handle;
}

} // namespace

CliProgram::CliProgram() : m_program(m_directory.file("veltrano-cli.exe"))
{
    std::filesystem::copy_file(VELTRANO_CLI_PATH, nativePath(m_program));
}

// openFiles has no counterpart: Windows sets no small limit on a process's handles.
std::intptr_t CliProgram::start(const std::vector<std::string>& args, const std::string& cwd, int,
                                std::intptr_t outputFd, std::intptr_t closeInChild, bool) const
{
    // The program's path is quoted as well: CreateProcessW gets no application name below and
    // takes it from the first argument, where a space would split it.
    std::wstring commandLine = quotedArgument(win32::wideText(m_program));
    for (const std::string& arg : args)
        commandLine += L" " + quotedArgument(win32::wideText(arg));

    const HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    // outputFd carries a HANDLE as an integer. It remains the caller's to close, while a handle
    // opened here is closed below.
    const HANDLE out = outputFd >= 0
                           ? reinterpret_cast<HANDLE>(outputFd)
                           : inheritable(m_directory.file("stdout"), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable(m_directory.file("stderr"), GENERIC_WRITE, CREATE_ALWAYS);
    // CreateProcessW is told to inherit every inheritable handle. Clearing the flag keeps the
    // pipe's reading end out of the program, which would otherwise be a reader of its own output.
    if (closeInChild >= 0)
        ::SetHandleInformation(reinterpret_cast<HANDLE>(closeInChild), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The program starts where a user would start it: in the plain form of the directory, which
    // a process's current directory keeps (below MAX_PATH it has no "\\?\").
    std::wstring directory = win32::widePath(cwd);
    // \\?\C:\t becomes C:\t. A UNC path keeps its prefix, since cutting four characters would
    // leave UNC\server. The 4 allows for the prefix, so the plain form stays below MAX_PATH.
    if (directory.rfind(L"\\\\?\\", 0) == 0 && directory.rfind(L"\\\\?\\UNC\\", 0) != 0 &&
        directory.size() < MAX_PATH + 4)
        directory.erase(0, 4);
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    const BOOL started =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                         nullptr, directory.c_str(), &startup, &process);
    // Fetched before the CloseHandle calls, which could replace the error code.
    const DWORD error = ::GetLastError();
    ::CloseHandle(in);
    ::CloseHandle(err);
    if (outputFd < 0)
        ::CloseHandle(out);
    if (!started)
        throw std::runtime_error("cannot start " + m_program + ": " + win32::errorText(error));
    ::CloseHandle(process.hThread);
    // The process handle passes to the caller, and wait() closes it. It must not be used after
    // that.
    return reinterpret_cast<std::intptr_t>(process.hProcess);
}

CliResult CliProgram::wait(std::intptr_t child) const
{
    const auto process = reinterpret_cast<HANDLE>(child);
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    const BOOL known = ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    CliResult result;
    // TerminateProcess below ends it with this code: not a normal exit.
    result.status = known && code != kKilledStatus ? static_cast<int>(code) : -1;
    // Missing when output went to a handle of the caller's; out then stays empty.
    if (std::filesystem::exists(nativePath(m_directory.file("stdout"))))
        result.out = textOf(m_directory.file("stdout"));
    result.err = textOf(m_directory.file("stderr"));
    return result;
}

// Starts nothing here: the empty result tells the caller that no run took place. whyNot is written
// unconditionally and must not be null.
std::optional<CliResult> CliProgram::runAsOrdinaryUser(const std::vector<std::string>&,
                                                       const std::string&,
                                                       std::string* whyNot) const
{
    *whyNot = "running as another user is POSIX's here";
    return std::nullopt;
}

CliResult CliProgram::run(const std::vector<std::string>& args, const std::string& cwd,
                          int openFiles, std::chrono::microseconds killAfter) const
{
    const std::intptr_t child = start(args, cwd, openFiles, -1, -1);
    if (killAfter.count() > 0) {
        // Rounded up to whole milliseconds: 1500 microseconds become 2, and 1 becomes 1 rather
        // than no wait at all.
        const auto milliseconds = static_cast<DWORD>((killAfter.count() + 999) / 1000);
        // The wait ends early when the program does, and only a timeout leads to termination. The
        // handle stays open either way for wait() to close.
        if (::WaitForSingleObject(reinterpret_cast<HANDLE>(child), milliseconds) == WAIT_TIMEOUT)
            ::TerminateProcess(reinterpret_cast<HANDLE>(child), kKilledStatus);
    }
    return wait(child);
}

CliResult CliProgram::runWithOutputTo(const std::string& outputPath,
                                      const std::vector<std::string>& args,
                                      const std::string& cwd) const
{
    // Keeps wait() from reading an earlier run's output as this one's.
    std::filesystem::remove(nativePath(m_directory.file("stdout")));
    const HANDLE output = inheritable(outputPath, GENERIC_WRITE, OPEN_EXISTING);
    const std::intptr_t child = start(args, cwd, 0, reinterpret_cast<std::intptr_t>(output), -1);
    ::CloseHandle(output);
    return wait(child);
}

CliResult CliProgram::runWithOutputClosedAfterOneLine(const std::vector<std::string>& args,
                                                      const std::string& cwd) const
{
    std::filesystem::remove(nativePath(m_directory.file("stdout")));
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    // Without security attributes neither end is inheritable; start() turns that on for the
    // writing end only.
    if (!::CreatePipe(&reading, &writing, nullptr, 0))
        throw std::runtime_error("pipe failed");
    const std::intptr_t child = start(args, cwd, 0, reinterpret_cast<std::intptr_t>(writing),
                                      reinterpret_cast<std::intptr_t>(reading));
    ::CloseHandle(writing);
    std::string line;
    char byte = 0;
    DWORD got = 0;
    // ReadFile fails once no writing end is open, which ends the loop for a program that prints no
    // newline. That is why this process closes its own writing end first.
    while (::ReadFile(reading, &byte, 1, &got, nullptr) && got == 1 && byte != '\n')
        line += byte;
    ::CloseHandle(reading);
    // Waiting comes after the reading end is closed, so the program cannot block on a full pipe.
    // wait() finds no "stdout" file, and the line read above is filled in instead.
    CliResult result = wait(child);
    result.out = line;
    return result;
}

} // namespace veltrano::test
