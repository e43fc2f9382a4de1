// --settings FILE: the options are read from FILE, which the command line only reads.

#include "cli_program.h"
#include "engine/io_error.h"
#include "engine/settings_record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace veltrano::test {
namespace {

// Runs the command line's dry-run tag-to-name over one tagged MP3 and compares the planned name
// with the options in a settings file. The first two tests start the program and check that the
// settings file is the same afterwards, while the last runs in this process and watches the global
// Settings record. In the table below, status 0 makes the planned text an exact file name, and
// another status makes it a part of standard error.
TEST(CliSettingsOption, FileIsOnlyReadAndMayBeReadOnly)
{
    const CliProgram program;
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make; // null: no file at all
        int status;
        std::string planned; // the name the dry run plans, or the message on standard error
    } cases[] = {
        {"read-only file",
         [](const std::string& path) {
             writeSettings(path, {.addArtist = true, .addTitle = true});
             makeReadOnly(path);
         },
         0, "Artist-Title.mp3"},
        {"writable file", [](const std::string& path) { writeSettings(path, {.addArtist = true}); },
         0, "Artist-.mp3"},
        {"short file", [](const std::string& path) { writeBytes(path, Bytes(520, 0)); }, 2,
         "shorter than one settings record"},
        {"missing file", nullptr, 2, osErrorText(ENOENT)},
        {"directory", [](const std::string& path) { std::filesystem::create_directory(path); }, 2,
         "cannot read the settings file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so a read-only file or a directory named options.cfg
        // can't carry over into the next one.
        const TempDir dir;
        std::filesystem::create_directories(dir.file("music"));
        writeMp3(dir.file("music/a.mp3"), 200, makeBlock("Title", "Artist"));
        const std::string settings = dir.file("options.cfg");
        // A std::function made from nullptr is empty and tests false; calling it would throw
        // std::bad_function_call.
        if (c.make)
            c.make(settings);
        // The state is taken after the case has made its file and before the run. Existence comes
        // first because last_write_time throws for a missing path.
        const bool existed = std::filesystem::exists(settings);
        const auto time = existed ? std::filesystem::last_write_time(settings)
                                  : std::filesystem::file_time_type();
        const Bytes bytes =
            existed && !std::filesystem::is_directory(settings) ? readBytes(settings) : Bytes();

        const CliResult run = program.run(
            {"--json", "--dry-run", "tag-to-name", "--settings", settings, "music"}, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            // front() on an empty list is undefined, so this has to be an ASSERT; its failure ends
            // the whole test, including the cases left.
            ASSERT_FALSE(run.out.empty()) << run.err;
            // With only addArtist set the separator stays, giving "Artist-.mp3"; with addTitle as
            // well it is "Artist-Title.mp3".
            EXPECT_EQ(nlohmann::json::parse(linesOf(run.out).front())["to"], c.planned) << run.out;
        } else {
            EXPECT_NE(run.err.find(c.planned), std::string::npos) << run.err;
        }
        // This also holds for the missing file: a failed run must not create it.
        EXPECT_EQ(std::filesystem::exists(settings), existed);
        if (existed) {
            // The time shows a rewrite with the same bytes, which the comparison of contents below
            // would miss.
            EXPECT_EQ(std::filesystem::last_write_time(settings), time);
        }
        if (existed && !std::filesystem::is_directory(settings)) {
            EXPECT_EQ(readBytes(settings), bytes);
        }
        EXPECT_FALSE(std::filesystem::exists(settings + ".new"));
    }
}

// Without --settings the options come from the file at settingsPath(), so the planned name proves
// that the file was read.
TEST(CliSettingsOption, TheWindowsSettingsFileIsOnlyReadToo)
{
    const CliProgram program;
    const TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    writeMp3(dir.file("music/a.mp3"), 200, makeBlock("Title", "Artist"));
    writeSettings(program.settingsPath(), {.addArtist = true, .addTitle = true});
    makeReadOnly(program.settingsPath());
    const Bytes bytes = readBytes(program.settingsPath());

    const CliResult run = program.run({"--json", "--dry-run", "tag-to-name", "music"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    EXPECT_EQ(nlohmann::json::parse(linesOf(run.out).front())["to"], "Artist-Title.mp3");
    EXPECT_EQ(readBytes(program.settingsPath()), bytes);
}

// The options a run of the command line goes by are its own: run in this process, it reads its
// settings file and overrides into a record of its own and leaves the windows' Settings as it
// finds it.
TEST(CliSettingsOption, ARunLeavesTheWindowsSettingsAlone)
{
    const EngineStateGuard state;
    const TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    writeMp3(dir.file("music/a.mp3"), 200, makeBlock("Title", "Artist"));
    const std::string settings = dir.file("options.cfg");
    writeSettings(settings, {.addArtist = true, .addTitle = true});
    // 0xA5 is neither 0 nor 1, so clearing the record or storing a plain flag in it changes a
    // byte.
    std::memset(&Settings, 0xA5, sizeof Settings);
    TSettingsRecord before{};
    // Copied and later compared as raw bytes, so padding counts too and no field is read from the
    // filled record.
    std::memcpy(&before, &Settings, sizeof Settings);

    // The file asks for artist and title, and --no-artist takes the artist away: "Title.mp3"
    // instead of "Artist-Title.mp3" shows that both the file and the override took effect.
    const CliResult run = runInProcess({"--json", "--dry-run", "tag-to-name", "--settings",
                                        settings, "--no-artist", dir.file("music")});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    EXPECT_EQ(nlohmann::json::parse(linesOf(run.out).front())["to"], "Title.mp3");
    EXPECT_EQ(std::memcmp(&before, &Settings, sizeof Settings), 0);
}

} // namespace
} // namespace veltrano::test
