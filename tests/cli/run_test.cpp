// The runs of veltrano-cli: dry run against the real run, collisions, options from the
// settings file and the command line, and bad input.

#include "cli/output.h"
#include "cli_program.h"
#include "engine/io_error.h"
#include "tree_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <regex>

namespace veltrano::test {
namespace {

using nlohmann::json;

// Reads --json output back as one object per line, in the order printed. A malformed line makes
// json::parse throw, which fails the calling test instead of dropping the line.
std::vector<json> jsonLines(const std::string& out)
{
    std::vector<json> objects;
    for (const std::string& line : linesOf(out))
        objects.push_back(json::parse(line)); // every line must be one whole object
    return objects;
}

// A tree for tag-to-name: renames, a name taken by an existing file, two files with one tag, a
// subdirectory, a hidden directory and a file that is no MP3 file.
void makeTagTree(const TempDir& dir)
{
    // makeBlock takes the title first, then the artist, while the new names put the artist first.
    // So one.mp3 and two.mp3 both aim at Band-Song.mp3, x.mp3 aims at the existing Band-Other.mp3,
    // and Same-Name.mp3 already has the name its tag gives. PlanMarksBothKindsOfCollision relies
    // on exactly these relations, so change them together.
    TreeBuilder(dir.file("music"))
        .directory("sub")
        .directory(".hidden")
        .mp3("one.mp3", 200, makeBlock("Song", "Band"))
        .mp3("two.mp3", 300, makeBlock("Song", "Band"))
        .mp3("x.mp3", 200, makeBlock("Other", "Band"))
        .mp3("Band-Other.mp3", 150)
        .mp3("Same-Name.mp3", 150, makeBlock("Name", "Same"))
        .mp3("sub/deep.MP3", 200, makeBlock("Deep", "Band"))
        .mp3(".hidden/h.mp3", 200, makeBlock("Hidden", "Band"))
        .file("notes.txt", toBytes("not music"));
}

// A tree for name-to-tag: a file without a tag, one with a tag, one in a subdirectory.
void makeNameTree(const TempDir& dir)
{
    // The tag in Old-Tagged.mp3 differs from what its name says, so --overwrite-tag has something
    // to replace. sub/song.Mp3 has no separator in its name, and the extensions come in several
    // spellings of upper and lower case.
    TreeBuilder(dir.file("music"))
        .directory("sub")
        .mp3("Artist-Title.mp3", 200)
        .mp3("Old-Tagged.mp3", 200, makeBlock("t", "a", "Album", "1999", "c", 7))
        .mp3("sub/Deep-Down.MP3", 200)
        .mp3("sub/song.Mp3", 200);
}

// One command with the tree it works on. The args hold no --dry-run, because the test runs the
// same arguments both with and without it.
struct RunCase {
    const char* name;
    std::function<void(const TempDir&)> makeTree;
    std::vector<std::string> args;
};

// Both commands name the relative directory music, which makeTree builds under the same dir.path()
// that is passed to each run.
const std::vector<RunCase> kRunCases = {
    {"tag-to-name", makeTagTree, {"tag-to-name", "--recurse", "--artist", "--title", "music"}},
    {"name-to-tag",
     makeNameTree,
     {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag", "music"}},
};

// Runs each case three times on one tree: a dry run as text, a dry run as JSON, then the real run.
// The text must match the real run's output, and the JSON plan is replayed on the first snapshot
// to predict the tree the real run leaves behind.
TEST(CliRun, DryRunTouchesNothingAndPlansExactlyWhatTheRunDoes)
{
    const CliProgram program;
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        c.makeTree(dir);
        // A map from the path relative to music, written with "/", to the entry found there. The
        // replay below edits a copy of it.
        const Tree before = snapshot(dir.file("music"));

        const CliResult dry = program.run(joined({"--dry-run"}, c.args), dir.path());
        ASSERT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(snapshot(dir.file("music")), before);
        const CliResult dryJson = program.run(joined({"--dry-run", "--json"}, c.args), dir.path());
        // Checked again after the second dry run, since the real run must start from the very tree
        // that both plans were made for.
        EXPECT_EQ(snapshot(dir.file("music")), before);
        EXPECT_EQ(dry.err.find('\r'), std::string::npos) << "progress on a stderr that is a file";

        const CliResult real = program.run(c.args, dir.path());
        ASSERT_EQ(real.status, 0) << real.err;
        // Without this check, two runs that both print nothing would count as equal below.
        EXPECT_FALSE(dry.out.empty());
        EXPECT_EQ(real.out, dry.out);

        // The tree holds what the JSON plan said: renamed names, written fields.
        std::vector<json> plan = jsonLines(dryJson.out);
        ASSERT_FALSE(plan.empty());
        // The last line is the summary and describes no file. It is checked and taken off, so that
        // the loop below sees only changes.
        ASSERT_TRUE(plan.back().contains("summary"));
        plan.pop_back();
        Tree expected = before;
        for (const json& change : plan) {
            if (change["change"] == "rename") {
                // A rename in a collision is listed with another status and is not carried out, so
                // the file must still be under its old name in the expected tree.
                if (change["status"] != "ok")
                    continue;
                const std::string directory = change["directory"];
                // The plan gives the full directory, and cutting off music leaves "" for music
                // itself or "/sub" for the subdirectory. Dropping the first character and adding
                // "/" gives "sub/", so deep.MP3 becomes the key "sub/deep.MP3".
                const std::string prefix = directory.substr(dir.file("music").size());
                const std::string from = (prefix.empty() ? "" : prefix.substr(1) + "/") +
                                         change["from"].get<std::string>();
                const std::string to = (prefix.empty() ? "" : prefix.substr(1) + "/") +
                                       change["to"].get<std::string>();
                // Moves the entry to its new key with its contents untouched, so the final
                // comparison also proves that a rename changes no byte of the file.
                auto node = expected.extract(from);
                // Has to come before key(), which must not be called on an empty node. It fails if
                // the plan names a file that is not in the tree or renames the same file twice.
                ASSERT_FALSE(node.empty()) << from;
                node.key() = to;
                expected.insert(std::move(node));
            } else {
                const std::string path = change["path"];
                // For a written tag the plan is held against the file itself: artist and title on
                // disk must be the new values it announced.
                EXPECT_EQ(tagField(path, id3v1::kArtistOffset), change["new"]["artist"]);
                EXPECT_EQ(tagField(path, id3v1::kTitleOffset), change["new"]["title"]);
                const std::string relative =
                    genericSeparators(path.substr(dir.file("music").size() + 1));
                // The rest of the file's entry is taken from disk as it now is. For this command,
                // the final comparison therefore watches the files the plan does not mention,
                // which must be as they were before.
                expected[relative] = fileEntry(readBytes(path));
            }
        }
        EXPECT_EQ(snapshot(dir.file("music")), expected);
    }
}

// Reads the status of each planned rename from the JSON, then checks that the text output and its
// summary tell the same story.
TEST(CliRun, PlanMarksBothKindsOfCollision)
{
    const CliProgram program;
    const TempDir dir;
    makeTagTree(dir);
    const CliResult dry = program.run(
        {"--json", "--dry-run", "tag-to-name", "--artist", "--title", "music"}, dir.path());
    ASSERT_EQ(dry.status, 0) << dry.err;
    std::map<std::string, std::string> statusOf;
    // The summary line has no "change" and is passed over.
    for (const json& line : jsonLines(dry.out))
        if (line.contains("change"))
            statusOf[line["from"]] = line["status"];
    EXPECT_EQ(statusOf["x.mp3"], "target-exists");
    // one.mp3 and two.mp3 both want "Band-Song.mp3": the first in the listing gets it.
    const bool oneFirst = statusOf["one.mp3"] == "ok";
    // The order of a directory listing is up to the system, so either file may come first. The two
    // checks together still demand exactly one winner: if both were ok, this one would fail, and
    // if neither were, the next one would.
    EXPECT_EQ(statusOf[oneFirst ? "two.mp3" : "one.mp3"], "taken-in-run");
    EXPECT_EQ(statusOf[oneFirst ? "one.mp3" : "two.mp3"], "ok");
    // Asked with count, because reading through [] would add the name to the map.
    EXPECT_EQ(statusOf.count("Same-Name.mp3"), 0u) << "a file already named after its tag";

    const CliResult text =
        program.run({"--dry-run", "tag-to-name", "--artist", "--title", "music"}, dir.path());
    EXPECT_EQ(countOf(text.out, "[collision: a file of that name exists; keeps its name]"), 1u);
    EXPECT_EQ(countOf(text.out, "[collision: an earlier file of this run gets that name"), 1u);
    // One collision of each kind, x.mp3 and the loser of one.mp3 and two.mp3, makes 2.
    EXPECT_NE(text.err.find("collisions 2"), std::string::npos) << text.err;
}

// A file that cannot be written in the second directory ends the run with status 1, not the 2 of
// bad input, while the work done in the first directory stays.
TEST(CliRun, ErrorEndsTheRunNamingTheFileAndTheOsText)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path())
        .directory("a")
        .directory("b")
        .mp3("a/A-One.mp3", kAudioSize)
        .mp3("b/B-Locked.mp3", 200);
    makeReadOnly(dir.file("b/B-Locked.mp3"));
    const CliResult result = program.run({"name-to-tag", "--separator", "-", "a", "b"}, dir.path());
    EXPECT_EQ(result.status, 1);
    // The directories are given as a and b, but the message has to show the full path of the file.
    EXPECT_NE(result.err.find(cli::quotedText(dir.file("b/B-Locked.mp3"))), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(osErrorText(EACCES)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("cut short"), std::string::npos) << result.err;
    // A-One.mp3 starts without a tag at kAudioSize, so the larger size shows that its tag was
    // appended before the run ended.
    EXPECT_EQ(readBytes(dir.file("a/A-One.mp3")).size(), kAppendedSize)
        << "the first directory was done";
}

// Nothing writes a file at program.settingsPath() here, so both commands have to fall back to the
// built-in first options, and the note about it must appear once, or not at all with -q.
TEST(CliSettings, WithoutSettingsFileTheSettingsWindowsFirstOptionsAreUsedAndSaidOnce)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.file("music"))
        .mp3("track01.mp3", 300, makeBlock("Some Song", "The Band"))
        .mp3("Other_Band-Other_Song.mp3", 200)
        .directory("sub")
        .mp3("sub/track02.mp3", 300, makeBlock("Deep", "Down"));
    const std::string note = "veltrano-cli: no settings file at " +
                             cli::quotedText(program.settingsPath()) +
                             "; using the settings window's first options";

    // The first command of the README: artist and title, spaces to "_", no subdirectories.
    const CliResult preview = program.run({"tag-to-name", "--dry-run", "music"}, dir.path());
    ASSERT_EQ(preview.status, 0) << preview.err;
    // The whole output is this one line. It shows that Other_Band-Other_Song.mp3, which has no
    // tag, gets no entry, that sub is not entered, and that the spaces in "The Band" and "Some
    // Song" become "_".
    EXPECT_EQ(preview.out, "rename " + cli::quotedText(dir.file("music/track01.mp3")) +
                               " -> 'The_Band-Some_Song.mp3'\n");
    EXPECT_EQ(countOf(preview.err, "no settings file"), 1u) << preview.err;
    // rfind with position 0 can only match at the start, so the note must come before anything
    // else on standard error.
    EXPECT_EQ(preview.err.rfind(note, 0), 0u) << preview.err;

    // Name to tag: separator "-", "_" to spaces, an existing tag left alone.
    const CliResult toTag = program.run({"-q", "name-to-tag", "music"}, dir.path());
    ASSERT_EQ(toTag.status, 0) << toTag.err;
    EXPECT_EQ(countOf(toTag.err, "no settings file"), 0u) << "--quiet: " << toTag.err;
    EXPECT_EQ(tagField(dir.file("music/Other_Band-Other_Song.mp3"), id3v1::kArtistOffset),
              "Other Band");
    EXPECT_EQ(tagField(dir.file("music/Other_Band-Other_Song.mp3"), id3v1::kTitleOffset),
              "Other Song");
    EXPECT_EQ(tagField(dir.file("music/track01.mp3"), id3v1::kTitleOffset), "Some Song");
}

// Each step changes one source of options and looks at the single name planned for a.mp3, whose
// tag holds Artist and Title.
TEST(CliSettings, SettingsFileBesideTheProgramThenSettingsOptionThenOverrides)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.file("music")).mp3("a.mp3", 200, makeBlock("Title", "Artist"));
    // Returns the new name from the first planned change, or "(none)" if there is none, so that a
    // missing plan shows up as a wrong name. It uses EXPECT because ASSERT returns without a value
    // and would not compile in a lambda that returns a string.
    const auto plannedName = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--json", "--dry-run", "tag-to-name"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("music");
        const CliResult result = program.run(args, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        // A settings file exists in every call, so the note about a missing one must not appear.
        EXPECT_EQ(result.err, "");
        for (const json& line : jsonLines(result.out))
            if (line.contains("change"))
                return line["to"].get<std::string>();
        return std::string("(none)");
    };

    writeSettings(program.settingsPath(), {.addArtist = true, .addTitle = true});
    EXPECT_EQ(plannedName({}), "Artist-Title.mp3");
    EXPECT_EQ(plannedName({"--no-artist"}), "Title.mp3");

    const std::string other = dir.file("other.cfg");
    writeSettings(other, {.addArtist = true});
    // other.cfg takes the place of the program's own settings instead of adding to them: the title
    // switched on there is gone, and only the artist and the separator after it remain.
    EXPECT_EQ(plannedName({"--settings", other}), "Artist-.mp3");
    // The option adds to whichever settings file was read, so the title comes back.
    EXPECT_EQ(plannedName({"--settings", other, "--title"}), "Artist-Title.mp3");
}

// Runs the whole program on each kind of bad input, and takes the snapshot of the entire
// directory, not just music, so that a new journal or an overwritten existing.journal would show.
TEST(CliUsage, BadInputGetsItsMessageAndStatusTwoAndChangesNothing)
{
    const CliProgram program;
    const TempDir dir;
    makeNameTree(dir);
    TreeBuilder(dir.path())
        .file("short.cfg", Bytes(10, 1))
        .file("not-a-journal", toBytes("hello\n"))
        .file("existing.journal", toBytes("keep me"))
        .file("file.mp3", Bytes(200, 0));
    const Tree before = snapshot(dir.path());

    struct Case {
        std::vector<std::string> args;
        // Only a part of standard error, which may hold more around it.
        std::string message;
    };
    // In the second case the valid directory music comes before the missing one, so all
    // directories must be checked before the first file is written. The dash given with raw is one
    // character but three bytes in UTF-8, so raw cannot hold it in one.
    const std::vector<Case> cases = {
        {{"name-to-tag", "missing"}, "'missing': " + osErrorText(ENOENT)},
        {{"name-to-tag", "music", "missing"}, "'missing': " + osErrorText(ENOENT)},
        {{"name-to-tag", "file.mp3"}, "'file.mp3': " + osErrorText(ENOTDIR)},
        {{"name-to-tag", "--separator", "ab", "music"}, "--separator takes one character"},
        // An em dash is one byte of the default code page (cp1252 here); a Cyrillic letter is not.
        {{"name-to-tag", "--separator", "\xD0\x96", "music"},
         "--separator takes one character that cp1252 holds in one byte"},
        {{"name-to-tag", "--tag-encoding", "raw", "--separator", "\xE2\x80\x94", "music"},
         "--separator takes one character that raw holds in one byte"},
        {{"name-to-tag", "--settings", "short.cfg", "music"}, "cannot read the settings file"},
        {{"name-to-tag", "--settings", "absent.cfg", "music"}, osErrorText(ENOENT)},
        {{"undo", "not-a-journal"}, "is not a veltrano journal"},
        {{"undo", "absent.journal"}, "cannot read the journal"},
        {{"name-to-tag", "--journal", "existing.journal", "music"}, osErrorText(EEXIST)},
        {{"name-to-tag", "--dry-run", "--journal", "new.journal", "music"}, "takes no --journal"},
        {{"name-to-tag", "--tag-encoding", "no-such-code", "music"}, "--tag-encoding takes raw"},
        {{"name-to-tag", "--artist", "--no-artist", "music"}, "contradict"},
        {{"undo", "--separator", "-", "not-a-journal"}, "belongs to tag-to-name"},
        {{"name-to-tag", "--no-such-option", "music"}, "--no-such-option"},
        {{"name-to-tag"}, "needs at least one DIR"},
        {{"music"}, "unknown subcommand 'music'"},
        {{}, "a subcommand is required"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const CliResult result = program.run(c.args, dir.path());
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        // Compared after each case, so the trace names the arguments that changed something.
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A name that would drive the terminal (OSC title, BEL, a newline, a raw CSI byte, CSI as
// UTF-8) reaches the terminal escaped in every message the program prints, in text and JSON.
TEST(CliMessages, EveryMessageEscapesTheNamesInIt)
{
    VELTRANO_SKIP_UNLESS_POSIX("names of bytes that are no UTF-8 (Windows names are UTF-16)");
    const CliProgram program;
    const TempDir dir;
    // The literal is split after each \x9b because a hex escape takes in every hex digit that
    // follows: "\x9b1" would be read as one number too large for a char, not as the byte and the
    // digit 1.
    const std::string hostile = "\x1b]0;owned\x07\nline\x9b"
                                "1m\xc2\x9b"
                                "2J";
    // The 10-byte file makes both commands fail on its size, and the read-only one fails on
    // writing, so the name also passes through errors raised in the middle of a run and not only
    // through those about arguments.
    TreeBuilder(dir.path())
        .directory("short")
        .file("short/" + hostile + ".mp3", Bytes(10, 'x'))
        .directory("locked")
        .mp3("locked/" + hostile + "-Song.mp3", 200)
        .file(hostile + ".cfg", Bytes(10, 1))
        .file(hostile + ".journal", toBytes("not a journal\n"));
    makeReadOnly(dir.file("locked/" + hostile + "-Song.mp3"));
    const struct {
        std::vector<std::string> args;
        const char* message; // part of standard error
    } cases[] = {
        {{"name-to-tag", "short"}, "shorter than the 128 bytes"},
        {{"tag-to-name", "short"}, "shorter than the 128 bytes"},
        {{"name-to-tag", "locked"}, "Permission denied"},
        {{"tag-to-name", hostile}, "No such file or directory"},
        {{"name-to-tag", "--settings", hostile + ".cfg", "short"}, "cannot read the settings file"},
        {{"name-to-tag", "--settings", hostile + ".gone", "short"}, "No such file or directory"},
        {{"name-to-tag", "--journal", hostile + ".journal", "short"}, "File exists"},
        {{"undo", hostile + ".journal"}, "is not a veltrano journal"},
        {{"undo", hostile + ".gone"}, "cannot read the journal"},
        {{"tag-to-name", "--" + hostile, "short"}, "unknown option"},
        {{hostile}, "unknown subcommand"},
        {{"name-to-tag", "--separator", hostile, "short"}, "--separator takes one character"},
        {{"name-to-tag", "--tag-encoding", hostile, "short"}, "--tag-encoding takes raw"},
    };
    for (const auto& c : cases) {
        for (const bool asJson : {false, true}) {
            SCOPED_TRACE(std::string(c.message) + (asJson ? ", json" : ""));
            std::vector<std::string> args = c.args;
            // Put in front of everything, so it is read before the argument that causes the error.
            if (asJson)
                args.insert(args.begin(), "--json");
            const CliResult result = program.run(args, dir.path());
            EXPECT_NE(result.status, 0);
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            // Each control byte appears as a backslash, x and two lowercase digits, the newline as
            // \x0a, while printable text such as "]0;owned" stays as it is. The pair c2 9b is
            // escaped byte by byte although it is valid UTF-8.
            EXPECT_NE(result.err.find("\\x1b]0;owned\\x07\\x0aline\\x9b1m\\xc2\\x9b2J"),
                      std::string::npos)
                << result.err;
            for (const std::string& stream : {result.out, result.err})
                for (const char byte : stream)
                    EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20)
                        << "a control byte " << int(byte) << " in " << stream;
            // The check above lets 0x9b pass, as it is greater than 0x20. Looking for the single
            // byte finds it both alone and as the second half of c2 9b.
            for (const std::string& stream : {result.out, result.err})
                EXPECT_EQ(stream.find("\x9b"), std::string::npos) << stream;
            // A newline from the name that got through unescaped would start a line without the
            // program's prefix, which fails here.
            for (const std::string& line : linesOf(result.err))
                EXPECT_TRUE(line.rfind("veltrano-cli: ", 0) == 0 ||
                            line == "Try 'veltrano-cli --help'.")
                    << line;
        }
    }
}

// Standard error must be exactly the problem and the pointer to the help. Even one extra line,
// such as the note about a missing settings file, would fail the comparison.
TEST(CliUsage, BadUsageNamesTheProblemAndPointsToTheHelp)
{
    const CliProgram program;
    const TempDir dir;
    // A file with a tag, which a switch given a value ("=false") would rewrite or rename.
    TreeBuilder(dir.file("music")).mp3("Band-Song.mp3", 300, makeBlock("Old", "Tag"));
    const Tree before = snapshot(dir.path());
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"tagtoname", "music"},
         "unknown subcommand 'tagtoname' (tag-to-name, name-to-tag or undo)"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"tag-to-name", "-x", "music"}, "unknown option '-x'"},
        {{"tag-to-name"}, "tag-to-name needs at least one DIR to process"},
        {{"undo"}, "undo needs the journal FILE to undo"},
        {{"undo", "a", "b"}, "undo takes one journal FILE; 'b' is one too many"},
        {{"tag-to-name", "music", "--journal"}, "--journal needs its FILE"},
        {{"--journal", "a", "--journal", "b", "tag-to-name", "music"}, "--journal is given twice"},
        {{"name-to-tag", "--separator", "-", "--overwrite-tag=false", "music"},
         "--overwrite-tag is a switch and takes no value, not 'false'"},
        {{"tag-to-name", "--title=false", "music"},
         "--title is a switch and takes no value, not 'false'"},
        {{"tag-to-name", "--dry-run=false", "music"},
         "--dry-run is a switch and takes no value, not 'false'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CliResult result = program.run(c.args, dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err,
                  std::string("veltrano-cli: ") + c.problem + "\nTry 'veltrano-cli --help'.\n");
        EXPECT_EQ(result.out, "");
    }
    // All the cases share one tree, and a single comparison at the end covers them.
    EXPECT_EQ(snapshot(dir.path()), before);
}

// The program's help and each command's list every option it takes, each on a line of its own,
// within 80 columns, without a parser's words.
TEST(CliUsage, HelpListsEveryOptionOfEachCommandWithinEightyColumns)
{
    const CliProgram program;
    const TempDir dir;
    const std::vector<std::string> everyCommand = {"-n, --dry-run", "--json", "-q, --quiet",
                                                   "-h, --help"};
    const std::vector<std::string> conversionOnly = {"--journal FILE",
                                                     "-k, --keep-going",
                                                     "--settings FILE",
                                                     "--tag-encoding ENC",
                                                     "--separator C",
                                                     "--recurse",
                                                     "--no-recurse",
                                                     "--spaces-to-underscores",
                                                     "--no-spaces-to-underscores",
                                                     "--underscores-to-spaces",
                                                     "--no-underscores-to-spaces",
                                                     "--artist",
                                                     "--no-artist",
                                                     "--title",
                                                     "--no-title",
                                                     "--overwrite-tag",
                                                     "--no-overwrite-tag"};
    // The empty string stands for the program's own help, asked for without a command.
    for (const std::string command : {"", "tag-to-name", "name-to-tag", "undo"}) {
        SCOPED_TRACE(command);
        const CliResult help = program.run(command.empty() ? std::vector<std::string>{"--help"}
                                                           : joined({command}, {"--help"}),
                                           dir.path());
        EXPECT_EQ(help.status, 0);
        // The program's help opens with the usage line of tag-to-name, the first command, so the
        // empty name is replaced by that one here.
        EXPECT_EQ(
            help.out.rfind("Usage: veltrano-cli " + (command.empty() ? "tag-to-name" : command), 0),
            0u)
            << help.out;
        // An option's line starts with its names, then its words or the end of the line.
        const auto listed = [&](const std::string& option) {
            for (const std::string& line : linesOf(help.out))
                if (line.rfind("  " + option + " ", 0) == 0 || line == "  " + option)
                    return true;
            return false;
        };
        for (const std::string& option : everyCommand)
            EXPECT_TRUE(listed(option)) << option;
        // Compared for equality, so it works both ways: the conversion options must be listed in
        // the program's help and in both conversion commands, and must be absent from the help of
        // undo.
        for (const std::string& option : conversionOnly)
            EXPECT_EQ(listed(option), command != "undo") << option;
        if (command.empty()) {
            for (const char* name : {"tag-to-name", "name-to-tag", "undo"})
                EXPECT_TRUE(listed(name)) << name;
        }
        for (const std::string& line : linesOf(help.out))
            EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(help.out.find("REQUIRED"), std::string::npos) << help.out;
        EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
    }
}

TEST(CliUsage, VersionPrintsTheVersion)
{
    const CliProgram program;
    const TempDir dir;
    const CliResult version = program.run({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    // regex_match has to cover the whole output: "1.2\n" or "1.2.3\n" would pass, while a word
    // before the number or a second line would not.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("[0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
        << version.out;
}

} // namespace
} // namespace veltrano::test
