// Starting the configured program after a run: what is started or opened, and that no shell
// ever reads the parameters.

#include "ui/app/program_launch.h"
#include "ui_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace veltrano;

namespace {

// Gives each test one file with the execute bit and one without, the difference that decides
// between starting and opening. The launcher collects both kinds of request, and its lists grow
// through a test unless cleared.
class Launch : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        // The space in the name matters: given without quotes, the program text must still be
        // taken as one path and not split into words.
        tool = dir.file("my tool.sh");
        test::writeBytes(tool, test::toBytes("#!/bin/sh\n"));
        // Adding the bit keeps the permissions the file already has; without the option they would
        // be replaced.
        fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
        document = dir.file("notes.txt");
        test::writeBytes(document, test::toBytes("notes"));
    }
    test::TempDir dir;
    std::string tool;
    std::string document;
    test::RecordingLauncher launcher;
};

TEST_F(Launch, NothingIsStartedForAnEmptyProgram)
{
    // A pair of quotes with nothing between them counts as empty too.
    for (const char* program : {"", "\"\""}) {
        launchProgram(program, "-x");
        EXPECT_TRUE(launcher.started.empty()) << program;
        EXPECT_TRUE(launcher.opened.empty()) << program;
    }
}

// The OS would read such a text only up to its NUL: the tool, started with other arguments
// than the settings file says, or a document opened in its place.
TEST_F(Launch, NothingIsStartedForAProgramOrParametersHoldingANulByte)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL, where a plain literal would end at it. Cut
    // there, the first case would name the tool itself, the second the document, and the third
    // would pass just "-a".
    const struct {
        std::string program;
        std::string parameters;
    } cases[] = {
        {tool + "\0.txt"s, ""},
        {document + "\0x"s, ""},
        {tool, "-a\0-b"s},
    };
    for (const auto& c : cases) {
        launchProgram(c.program, c.parameters);
        EXPECT_TRUE(launcher.started.empty()) << c.program;
        EXPECT_TRUE(launcher.opened.empty()) << c.program;
    }
}

TEST_F(Launch, AnExecutableStartsWithItsParametersSplitIntoWords)
{
    const struct {
        std::string program;
        std::string parameters;
        // Runs of spaces separate words once, and double quotes hold a word together without
        // becoming part of it. Empty parameters give no arguments, not one empty argument.
        QStringList arguments;
    } cases[] = {
        {tool, "", {}},
        {"\"" + tool + "\"", "one  two", {"one", "two"}},
        {tool, "-a \"b c\" d", {"-a", "b c", "d"}},
        // Nothing here means anything to a shell: each word arrives as it stands.
        {tool,
         "; rm -rf ~ $(id) `x` | y > z",
         {";", "rm", "-rf", "~", "$(id)", "`x`", "|", "y", ">", "z"}},
        {tool, "\"Band - Song.mp3\"", {"Band - Song.mp3"}},
    };
    for (const auto& c : cases) {
        // Cleared so that the first entry belongs to this case. The opened list is left alone, as
        // it must stay empty throughout.
        launcher.started.clear();
        launchProgram(c.program, c.parameters);
        ASSERT_EQ(launcher.started.size(), 1u) << c.program;
        EXPECT_EQ(launcher.started[0].program, QString::fromStdString(tool));
        EXPECT_EQ(launcher.started[0].arguments, c.arguments) << c.parameters;
        EXPECT_TRUE(launcher.opened.empty());
    }
}

TEST_F(Launch, ABareNameIsLookedUpInPathOnly)
{
    launchProgram("sh", "-c true");
    ASSERT_EQ(launcher.started.size(), 1u);
    // The name was resolved to a full path before the start.
    EXPECT_TRUE(launcher.started[0].program.endsWith(QStringLiteral("/sh")));

    // An executable of that name in the current directory is not taken for a program.
    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back before the checks, one
    // of which can leave the test early.
    QDir::setCurrent(QString::fromStdString(dir.path()));
    launchProgram("my tool.sh", "");
    QDir::setCurrent(previous);
    // Still the one start from "sh". The script has its execute bit, yet a bare name found only in
    // the current directory is opened, by its absolute path.
    EXPECT_EQ(launcher.started.size(), 1u);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(tool)));
}

TEST_F(Launch, AnythingElseIsOpenedWithTheDesktop)
{
    const struct {
        std::string program;
        QUrl url;
    } cases[] = {
        {document, QUrl::fromLocalFile(QString::fromStdString(document))},
        {"\"" + document + "\"", QUrl::fromLocalFile(QString::fromStdString(document))},
        {dir.path(), QUrl::fromLocalFile(QString::fromStdString(dir.path()))},
        {"https://example.org/list?a=1", QUrl(QStringLiteral("https://example.org/list?a=1"))},
    };
    for (const auto& c : cases) {
        launcher.opened.clear();
        // Only a URL reaches the desktop, so the parameters have no effect here. Local paths
        // become file URLs, and a web address passes through unchanged.
        launchProgram(c.program, "ignored");
        EXPECT_TRUE(launcher.started.empty()) << c.program;
        ASSERT_EQ(launcher.opened.size(), 1u) << c.program;
        EXPECT_EQ(launcher.opened[0], c.url) << c.program;
    }
}

TEST(LaunchPlan, AFileWithoutTheExecuteBitIsOpenedNotStarted)
{
    test::TempDir dir;
    const std::string script = dir.file("run.sh");
    test::writeBytes(script, test::toBytes("#!/bin/sh\n"));
    // planLaunch only decides and returns the request, so the test needs no recording launcher.
    // The content matches the fixture's tool; just the execute bit is lacking, so the "#!" line
    // does not count.
    const LaunchRequest request = planLaunch(script, "");
    EXPECT_EQ(request.kind, LaunchRequest::Kind::Open);
}

} // namespace
