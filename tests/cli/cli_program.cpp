/*
 * Runs the command line inside the test process and gives tests the helpers they check its results
 * with. runInProcess builds an argument vector as main would get it, passes it to
 * cli::runCommandLine with string streams and the given file system, and returns the status with
 * the captured text. The helpers split or count that text and read files back.
 */
#include "cli_program.h"

#include "cli/command_line.h"
#include "engine/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace veltrano::test {

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // Text after the last newline is still a line: "a\nb" and "a\nb\n" both give two.
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Moving on by one byte counts overlaps: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string tagField(const std::string& path, std::size_t offset)
{
    const Bytes bytes = readBytes(path);
    // Counted back from the end, so the file must hold at least a whole block.
    const auto start = bytes.end() - static_cast<std::ptrdiff_t>(id3v1::kBlockSize - offset);
    std::string text(start, start + id3v1::kTextWidth);
    // A full field has no zero byte; npos then keeps all of it.
    return text.substr(0, text.find('\0'));
}

std::string textOf(const std::string& path)
{
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

CliResult runInProcess(const std::vector<std::string>& args, FileSystem& fs)
{
    // The command line goes through fs alone: a double put in front of the process-wide file
    // system would never be asked.
    EXPECT_TRUE(&fileSystem() == &osFileSystem() || &fileSystem() == &fs)
        << "hand the file system to runInProcess rather than swapping the process-wide one";
    std::vector<std::string> strings = joined({"veltrano-cli"}, args);
    std::vector<char*> argv;
    // These pointers reach into strings, which must stay unchanged until the call returns.
    for (std::string& s : strings)
        argv.push_back(s.data());
    // The closing null is not counted in argc.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    const WorkingDirectoryGuard directory;
    CliResult result;
    result.status =
        cli::runCommandLine(static_cast<int>(argv.size() - 1), argv.data(), out, err, fs);
    result.out = out.str();
    result.err = err.str();
    return result;
}

} // namespace veltrano::test
