// veltrano-cli as a user at a terminal meets it: its progress line on a pseudo-terminal that is
// both standard output and standard error, and Ctrl+C (SIGINT) or SIGTERM in the middle of a run.

#include "cli_program.h"
#include "settings_image.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int exitStatus(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        throw std::runtime_error("waitpid failed");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Runs the program with standard output and error on one pseudo-terminal of the given width,
// TERM set to term; returns its status and every byte it wrote there.
std::pair<int, std::string> runOnTerminal(const CliProgram& program,
                                          const std::vector<std::string>& args,
                                          const std::string& cwd, unsigned columns,
                                          const std::string& term)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slaveName = ::ptsname(master);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &size);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::string(*variable).rfind("TERM=", 0) != 0)
            environment.emplace_back(*variable);
    environment.push_back("TERM=" + term);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = argvOf(program.path(), args);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(master);
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        const int in = ::open("/dev/null", O_RDONLY);
        if (slave < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(slave, 1) < 0 ||
            ::dup2(slave, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    std::string written;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            written.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program has closed the terminal
    }
    ::close(master);
    return {exitStatus(child), written};
}

// The rows a terminal of the given width shows after bytes (carriage return, newline, the
// erase "ESC [ K", and wrapping at the last column); any other control or escape fails.
std::vector<std::string> screenOf(const std::string& bytes, unsigned columns)
{
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.resize(std::max(rows.size(), ++row + 1));
            column = 0;
        } else if (c == '\x1b') {
            EXPECT_EQ(bytes.compare(i, 3, "\x1b[K"), 0) << "an escape other than ESC [ K";
            rows[row].resize(std::min(rows[row].size(), column));
            i += 2;
        } else {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte " << int(c);
            if (column == columns) {
                rows.resize(std::max(rows.size(), ++row + 1));
                column = 0;
            }
            if (rows[row].size() <= column)
                rows[row].resize(column + 1, ' ');
            rows[row][column++] = c;
        }
    }
    for (std::string& r : rows)
        r.erase(r.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// 300 files whose tags give them new names: enough for the progress line to be drawn (every 64
// entries) with report lines before and after it.
void makeTaggedTree(const std::string& directory, int files)
{
    TreeBuilder tree(directory);
    for (int i = 0; i < files; ++i) {
        const std::string number = std::to_string(10000 + i).substr(1);
        tree.mp3("t" + number + ".mp3", 200, makeBlock("Song " + number, "Band"));
    }
}

// Gives the files of makeTaggedTree their first names again ("Band-Song 0001.mp3" was
// "t0001.mp3").
void renameBack(const std::string& directory)
{
    std::vector<fs::path> renamed;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind("Band-Song ", 0) == 0)
            renamed.push_back(entry.path());
    for (const fs::path& path : renamed)
        fs::rename(path, path.parent_path() / ("t" + path.filename().string().substr(10)));
}

TEST(CliTerminal, ProgressNeverMixesWithTheReportAndFitsTheTerminal)
{
    const CliProgram program;
    const TempDir dir;
    writeSettings(program.settingsPath(), {.addArtist = true, .addTitle = true});
    makeTaggedTree(dir.file("music"), 300);
    const struct {
        const char* term;
        unsigned columns;
        bool preview;
    } cases[] = {
        {"xterm", 200, true}, {"xterm", 40, true},  {"dumb", 40, true},
        {"xterm", 30, false}, {"dumb", 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.columns) +
                     (c.preview ? " preview" : " run"));
        std::vector<std::string> args = {"tag-to-name", "music"};
        if (c.preview)
            args.push_back("--dry-run");
        // What the same run writes to files, as a terminal without progress would show it.
        const CliResult plain = program.run(args, dir.path());
        ASSERT_EQ(plain.status, 0) << plain.err;
        if (!c.preview)
            renameBack(dir.file("music"));
        const auto [status, written] = runOnTerminal(program, args, dir.path(), c.columns, c.term);
        EXPECT_EQ(status, 0);
        // The progress line was there, as a preview words it, and never as an escape to a
        // terminal that cannot take one.
        EXPECT_NE(written.find(c.preview ? " would change, " : " changed, "), std::string::npos)
            << written;
        EXPECT_EQ(written.find('\x1b') != std::string::npos, std::string(c.term) != "dumb");
        // The pseudo-terminal writes "\r\n" for each newline.
        std::string expected;
        for (const std::string& line : linesOf(plain.out + plain.err))
            expected += line + "\r\n";
        EXPECT_EQ(screenOf(written, c.columns), screenOf(expected, c.columns));
        if (!c.preview) // back to the tree the next case starts from
            renameBack(dir.file("music"));
    }
}

// Runs the program with standard output on a pipe and standard error into errPath; once the
// first line has come through, sends it each of signals, then reads the rest. The pipe holds
// a few dozen kilobytes: a run that writes more cannot finish before the signals are sent.
std::pair<int, std::string> runSignalledAfterOneLine(const CliProgram& program,
                                                     const std::vector<std::string>& args,
                                                     const std::string& cwd,
                                                     const std::string& errPath,
                                                     const std::vector<int>& signals)
{
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv = argvOf(program.path(), args);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(ends[0]);
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(ends[1], 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string out;
    char byte = 0;
    while (out.find('\n') == std::string::npos && ::read(ends[0], &byte, 1) == 1)
        out += byte;
    for (const int signal : signals)
        ::kill(child, signal);
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(ends[0]);
    return {exitStatus(child), out};
}

std::size_t renamedIn(const std::string& directory)
{
    std::size_t renamed = 0;
    for (const auto& entry : fs::directory_iterator(directory))
        renamed += entry.path().filename().string().rfind("Band-", 0) == 0 ? 1 : 0;
    return renamed;
}

// Ctrl+C or SIGTERM in the middle of a run: it ends between two changes, every change made has
// its line and the summary comes, the status is 128 + the signal's number, and a journaled
// run's journal undoes it whole. A second Ctrl+C ends it at once, the journal still whole.
TEST(CliInterrupt, SignalEndsTheRunBetweenTwoChangesWithItsReport)
{
    const CliProgram program;
    writeSettings(program.settingsPath(), {.addArtist = true, .addTitle = true});
    const struct {
        const char* name;
        std::vector<int> signals;
        bool journaled;
        int status;
    } cases[] = {
        {"SIGINT, journaled", {SIGINT}, true, 130},
        {"SIGTERM, plain", {SIGTERM}, false, 143},
        {"SIGINT twice, journaled", {SIGINT, SIGINT}, true, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        makeTaggedTree(dir.file("music"), 3000);
        const Tree before = snapshot(dir.file("music"));
        std::vector<std::string> args = {"tag-to-name", "music"};
        if (c.journaled)
            args.insert(args.begin(), "--journal=run.journal");

        const auto [status, out] =
            runSignalledAfterOneLine(program, args, dir.path(), dir.file("stderr"), c.signals);
        const std::string err = textOf(dir.file("stderr"));

        EXPECT_EQ(status, c.status) << err;
        const std::size_t renamed = renamedIn(dir.file("music"));
        EXPECT_GT(renamed, 0u);
        EXPECT_LT(renamed, 3000u) << "the run ended before its last change";
        if (c.signals.size() == 1) {
            EXPECT_EQ(countOf(out, "\nrename ") + 1, renamed) << "a line for every change made";
            EXPECT_NE(err.find("veltrano-cli: renamed " + std::to_string(renamed) + ", tagged 0"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("(interrupted: the run ended between two changes)"),
                      std::string::npos)
                << err;
        }
        if (c.journaled) {
            const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
            EXPECT_EQ(undo.status, 0) << undo.err;
            EXPECT_EQ(snapshot(dir.file("music")), before);
        }
    }
}

} // namespace
} // namespace veltrano::test
