// Starting veltrano-cli on POSIX systems: fork and exec, the descriptors put in place in the
// child.

#include "cli_program.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace veltrano::test {

namespace {
// The user and group "nobody" of Debian and most other systems.
constexpr uid_t kOrdinaryUser = 65534;
} // namespace

// Each object works on its own copy of the program inside m_directory. copy_file throws on
// failure, so a constructed object has a program to start.
CliProgram::CliProgram() : m_program(m_directory.file("veltrano-cli"))
{
    fs::copy_file(VELTRANO_CLI_PATH, m_program);
}

// Returns the child's pid without waiting; hand it to wait() once, which reaps it. A negative
// outputFd sends output to the file "stdout" in m_directory, and openFiles 0 leaves the limit
// alone. A setup step that fails in the child shows as exit status 127, not as an exception.
std::intptr_t CliProgram::start(const std::vector<std::string>& args, const std::string& cwd,
                                int openFiles, std::intptr_t outputFd, std::intptr_t closeInChild,
                                bool ordinaryUser) const
{
    // Strings and argv are built before the fork, so the child has no need to allocate memory. The
    // pointers in argv refer to m_program and args, which outlive the call.
    const std::string outPath = m_directory.file("stdout");
    const std::string errPath = m_directory.file("stderr");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(m_program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // For a pipe this is the reading end. If the program kept it, the pipe would still have a
        // reader after the test closes its own, and writing would not fail.
        if (closeInChild >= 0)
            ::close(static_cast<int>(closeInChild));
        // The program is to cope with a closed output by itself, not by a disposition it inherits.
        ::signal(SIGPIPE, SIG_DFL);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = outputFd >= 0 ? static_cast<int>(outputFd)
                                      : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        // Set after the opens above, which a small limit could make fail. The limit bounds
        // descriptor numbers: with 16 the program can use 0 to 15, inherited ones included.
        if (openFiles > 0) {
            const rlimit limit{static_cast<rlim_t>(openFiles), static_cast<rlim_t>(openFiles)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(127);
        }
        // The user is changed last: once root is given up, setgroups and setgid would be refused.
        // Without root the program simply runs as the current user.
        if (ordinaryUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 ||
             ::setuid(kOrdinaryUser) != 0))
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

std::optional<CliResult> CliProgram::runAsOrdinaryUser(const std::vector<std::string>& args,
                                                       const std::string& cwd, std::string*) const
{
    if (::geteuid() == 0) {
        // Both trees stay with the other user after the run. lchown changes a symbolic link
        // itself, not the file it points to.
        for (const std::string& top : {m_directory.path(), cwd}) {
            if (::lchown(top.c_str(), kOrdinaryUser, kOrdinaryUser) != 0)
                throw std::runtime_error("cannot give " + top + " to another user");
            for (const auto& entry : fs::recursive_directory_iterator(top))
                if (::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser) != 0)
                    throw std::runtime_error("cannot give " + entry.path().string() +
                                             " to another user");
        }
    }
    return wait(start(args, cwd, 0, -1, -1, true));
}

CliResult CliProgram::wait(std::intptr_t child) const
{
    int status = 0;
    if (::waitpid(static_cast<pid_t>(child), &status, 0) != child)
        throw std::runtime_error("waitpid failed");
    CliResult result;
    // An exit gives 0 to 255; death by a signal, such as the SIGKILL from run(), gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The file is missing when output went to a descriptor of the caller's; out then stays empty.
    if (std::filesystem::exists(m_directory.file("stdout")))
        result.out = textOf(m_directory.file("stdout"));
    result.err = textOf(m_directory.file("stderr"));
    return result;
}

CliResult CliProgram::run(const std::vector<std::string>& args, const std::string& cwd,
                          int openFiles, std::chrono::microseconds killAfter) const
{
    const std::intptr_t child = start(args, cwd, openFiles, -1, -1);
    if (killAfter.count() > 0) {
        ::usleep(static_cast<useconds_t>(killAfter.count()));
        ::kill(static_cast<pid_t>(child),
               SIGKILL); // harmless when it has ended: it is not reaped yet
    }
    return wait(child);
}

CliResult CliProgram::runWithOutputTo(const std::string& outputPath,
                                      const std::vector<std::string>& args,
                                      const std::string& cwd) const
{
    // A file left by an earlier run would otherwise be read by wait() as this run's output.
    std::filesystem::remove(m_directory.file("stdout"));
    // Without O_CREAT or O_TRUNC the path must exist already and keeps its content at opening.
    const int output = ::open(outputPath.c_str(), O_WRONLY);
    if (output < 0)
        throw std::runtime_error("cannot open " + outputPath);
    const std::intptr_t child = start(args, cwd, 0, output, -1);
    ::close(output);
    return wait(child);
}

CliResult CliProgram::runWithOutputClosedAfterOneLine(const std::vector<std::string>& args,
                                                      const std::string& cwd) const
{
    std::filesystem::remove(m_directory.file("stdout"));
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    const std::intptr_t child = start(args, cwd, 0, ends[1], ends[0]);
    ::close(ends[1]);
    std::string line;
    char byte = 0;
    // Reads up to the first newline, which is not kept: "a\nb\n" gives "a". The writing end had to
    // be closed here first, or a program that ends without a newline would leave this read waiting
    // forever.
    while (::read(ends[0], &byte, 1) == 1 && byte != '\n')
        line += byte;
    ::close(ends[0]);
    // The reading end is closed by now, so a program with more to write gets an error instead of
    // blocking on a full pipe while this waits.
    CliResult result = wait(child);
    result.out = line;
    return result;
}

} // namespace veltrano::test
