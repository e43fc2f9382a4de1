#pragma once

// Runs veltrano-cli as a user would: a copy of the built program in a directory of its own (so
// the settings file beside it is the test's), started with an argument vector (no shell), its
// standard output and error captured.

#include "fixture.h"
#include "settings_image.h"
#include "tree_snapshot.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrano::test {

struct CliResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

class CliProgram {
public:
    CliProgram();

    // The settings file the program finds beside itself.
    std::string settingsPath() const { return m_directory.file("zelkon.cfg"); }
    // The copy of the program that runs.
    const std::string& path() const { return m_program; }
    // Runs the program with args in the working directory cwd; with openFiles, the program may
    // have no more than that many files open (soft and hard limit); with killAfter, it is
    // killed (SIGKILL) that long after its start unless it has ended by then.
    CliResult run(const std::vector<std::string>& args, const std::string& cwd, int openFiles = 0,
                  std::chrono::microseconds killAfter = {}) const;
    // Runs the program as run does, as a user other than root, who meets permissions as an
    // ordinary user does: where this process is root, the program's directory and cwd, with
    // everything in them, are given to the user and group 65534 (nobody) and the program runs
    // as them. Nothing where it cannot be done here (Windows), *whyNot then saying why.
    std::optional<CliResult> runAsOrdinaryUser(const std::vector<std::string>& args,
                                               const std::string& cwd, std::string* whyNot) const;
    // Runs the program with its standard output written to the file or device at outputPath
    // (such as /dev/full); result.out stays empty.
    CliResult runWithOutputTo(const std::string& outputPath, const std::vector<std::string>& args,
                              const std::string& cwd) const;
    // Runs the program with its standard output on a pipe whose reading end is closed as soon
    // as the first line has come through; result.out holds that line.
    CliResult runWithOutputClosedAfterOneLine(const std::vector<std::string>& args,
                                              const std::string& cwd) const;

private:
    // Starts the program with standard output on outputFd (or the file "stdout" when it is
    // negative); the child closes closeInChild when it is not negative. Descriptors and the
    // child are the OS's own (a descriptor and a process id; handles on Windows). With
    // ordinaryUser, the child runs as the user of runAsOrdinaryUser.
    std::intptr_t start(const std::vector<std::string>& args, const std::string& cwd, int openFiles,
                        std::intptr_t outputFd, std::intptr_t closeInChild,
                        bool ordinaryUser = false) const;
    CliResult wait(std::intptr_t child) const;

    // The exit status a killed program is given where the OS gives none of its own (Windows).
    static constexpr unsigned kKilledStatus = 0xDEAD;

    TempDir m_directory;
    std::string m_program;
};

// Runs the command line in this process on fs (a fault double, say), its output captured; the
// working directory is put back afterwards, also when an exception leaves the command line.
CliResult runInProcess(const std::vector<std::string>& args, FileSystem& fs = osFileSystem());

// first followed by second (arguments put together).
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second);
// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);
// How often part occurs in text.
std::size_t countOf(const std::string& text, const std::string& part);
// The text field at offset (id3v1::kTitleOffset, ...) of the block that ends the file at path,
// up to its first zero byte.
std::string tagField(const std::string& path, std::size_t offset);
// A file's bytes as text.
std::string textOf(const std::string& path);

} // namespace veltrano::test
