// A preview says what the real run will do where the file system itself decides: a file that
// takes no write (chattr +a), a directory this user may not change, names that the file system
// takes without case. Each case compares the preview's lines with the real run's, run as a user
// other than root where permissions decide.

#include "cli/output.h"
#include "cli_program.h"
#include "engine/platform/filesystem.h"
#include "settings_image.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Sets or clears chattr's attribute on the file at path; false where the file system or this
// user cannot.
bool setAttribute(const std::string& path, int attribute, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | attribute : flags & ~attribute;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// Runs the program as user (when this process is root and user is not 0) with its output in
// files beside the tree.
CliResult runAs(const CliProgram& program, uid_t user, const std::vector<std::string>& args,
                const std::string& cwd)
{
    const std::string outPath = cwd + "/out.txt";
    const std::string errPath = cwd + "/err.txt";
    std::vector<char*> argv{const_cast<char*>(program.path().c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        if (::geteuid() == 0 && user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, textOf(outPath), textOf(errPath)};
}

// The summary's counts, the changes' own number apart ("would rename" and "renamed").
std::string countsOf(const std::string& err)
{
    const std::size_t at = err.find(", unchanged ");
    return at == std::string::npos ? err : err.substr(at);
}

TEST(CliPreview, AppendOnlyFileIsPassedOverAsTheRealRunPassesItOver)
{
    const CliProgram program;
    const TempDir dir;
    writeSettings(program.settingsPath(), {.addArtist = true, .addTitle = true, .separator = '-'});
    TreeBuilder(dir.file("music"))
        .mp3("Band-Song.mp3", 200)
        .mp3("Other-Tune.mp3", 200, makeBlock("Tune", "Other", "Album"));
    const std::string locked = dir.file("music/Band-Song.mp3");
    const std::string taggedLocked = dir.file("music/Other-Tune.mp3");
    if (!setAttribute(locked, FS_APPEND_FL, true) ||
        !setAttribute(taggedLocked, FS_APPEND_FL, true))
        GTEST_SKIP() << "this file system or user sets no append-only attribute";
    struct Unlock {
        std::vector<std::string> paths;
        ~Unlock()
        {
            for (const std::string& path : paths)
                setAttribute(path, FS_APPEND_FL, false);
        }
    } unlock{{locked, taggedLocked}};
    const Bytes before = readBytes(locked);

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"name-to-tag", "--overwrite-tag", "-k"},
          std::vector<std::string>{"tag-to-name", "--no-artist"}}) {
        SCOPED_TRACE(command.front());
        const CliResult preview = program.run(joined(command, {"--dry-run", "music"}), dir.path());
        const CliResult run = program.run(joined(command, {"music"}), dir.path());
        EXPECT_EQ(preview.out, run.out);
        EXPECT_NE(run.out.find("Operation not permitted"), std::string::npos) << run.out;
        EXPECT_EQ(preview.status, run.status) << preview.err << run.err;
        EXPECT_EQ(countsOf(preview.err), countsOf(run.err));
    }
    // Without -k the preview says that the real run stops there.
    const CliResult preview =
        program.run({"name-to-tag", "--dry-run", "--overwrite-tag", "music"}, dir.path());
    EXPECT_NE(preview.out.find("skip " + cli::quotedText(locked) +
                               " [would stop the run: cannot open for writing: Operation not "
                               "permitted]"),
              std::string::npos)
        << preview.out;
    EXPECT_EQ(readBytes(locked), before);
}

TEST(CliPreview, RenameInADirectoryTheUserMayNotChangeFailsInThePreviewToo)
{
    const CliProgram program;
    const TempDir dir;
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? kNobody : ::geteuid();
    const std::string settings = dir.file("run.cfg");
    writeSettings(settings, {.addArtist = true, .addTitle = true});
    fs::permissions(settings, fs::perms::others_read | fs::perms::group_read,
                    fs::perm_options::add);
    TreeBuilder(dir.file("music"))
        .mp3("t1.mp3", 200, makeBlock("Song", "Band"))
        .mp3("Other-Tune.mp3", 200, makeBlock("Tune", "Other"));
    // The user may read and write the files, may enter the directory, but not change it.
    for (const std::string& path : {dir.file("music/t1.mp3"), dir.file("music/Other-Tune.mp3")})
        if (root && ::chown(path.c_str(), user, user) != 0)
            GTEST_SKIP() << "cannot give the files to another user";
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(fs::path(program.path()).parent_path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.file("music"), fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::others_read | fs::perms::others_exec |
                                           fs::perms::group_read | fs::perms::group_exec);
    struct Restore {
        std::string path;
        ~Restore() { fs::permissions(path, fs::perms::owner_all, fs::perm_options::add); }
    } restore{dir.file("music")};

    const std::vector<std::string> command = {"tag-to-name", "--settings", settings, "music"};
    const CliResult preview = runAs(program, user, joined({"--dry-run"}, command), dir.path());
    const CliResult run = runAs(program, user, command, dir.path());

    EXPECT_EQ(preview.out, run.out);
    EXPECT_EQ(run.out, "rename " + cli::quotedText(dir.file("music/t1.mp3")) +
                           " -> 'Band-Song.mp3' [failed: Permission denied; keeps its name]\n")
        << run.err;
    EXPECT_EQ(preview.status, 1) << preview.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(countsOf(preview.err), countsOf(run.err));
    EXPECT_TRUE(fs::exists(dir.file("music/t1.mp3")));
}

// The file system of a FAT stick or a case-folding directory, as the run sees it: names that
// differ only in case are one name. The OS refuses such a rename with EEXIST.
class NamesWithoutCase final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool namesWithoutCase(const std::string&) override { return true; }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        const fs::path target(to);
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            if (caseless(entry.path().filename().string()) == caseless(target.filename().string()))
                return EEXIST;
        return ForwardingFileSystem::renameAtomicNoReplace(from, to);
    }

private:
    static std::string caseless(std::string name)
    {
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
};

TEST(CliPreview, NamesDifferingInCaseOnlyCollideInThePreviewAsInTheRun)
{
    const TempDir dir;
    EngineStateGuard state;
    TreeBuilder(dir.file("music"))
        .mp3("band-song.mp3", 200)
        .mp3("t1.mp3", 200, makeBlock("Song", "Band"))
        .mp3("t2.mp3", 200, makeBlock("Tune", "Other"))
        .mp3("t3.mp3", 200, makeBlock("TUNE", "OTHER"));
    const std::string settings = dir.file("run.cfg");
    writeSettings(settings, {.addArtist = true, .addTitle = true});
    NamesWithoutCase caseless(osFileSystem());
    const std::vector<std::string> command = {"tag-to-name", "--settings", settings,
                                              dir.file("music")};

    const CliResult preview = runInProcess(joined({"--dry-run"}, command), caseless);
    const CliResult run = runInProcess(command, caseless);

    EXPECT_EQ(preview.out, run.out);
    EXPECT_NE(run.out.find("rename " + cli::quotedText(dir.file("music/t1.mp3")) +
                           " -> 'Band-Song.mp3' [collision: a file of that name exists; keeps its "
                           "name]\n"),
              std::string::npos)
        << run.out;
    // Of t2 and t3, the one listed first is renamed and the other collides with it.
    EXPECT_NE(run.out.find("[collision: an earlier file of this run gets that name; keeps its "
                           "name]"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(countsOf(preview.err), countsOf(run.err));
    EXPECT_NE(run.err.find("renamed 1, tagged 0, unchanged 1, collisions 2, errors 0"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
}

} // namespace
} // namespace veltrano::test
