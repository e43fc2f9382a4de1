// The command line's arguments checked into a request, without running it.

#include "cli/command_line.h"
#include "cli/output.h"
#include "cli_program.h"
#include "engine/io_error.h"
#include "engine/platform/text_converter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veltrano::test {
namespace {

using cli::ConversionRequest;
using cli::ParserAnswer;
using cli::Request;
using cli::UndoRequest;

// Puts a program name in front, so the arguments start at argv[1] as they do in main, and returns
// what parseRequest makes of them. A UsageError passes straight through to the test that expects
// it.
Request parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "veltrano-cli");
    // The pointers borrow from the strings in args. They are collected only after the insert
    // above, which may move every string, and args must stay unchanged until parseRequest returns.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return cli::parseRequest(static_cast<int>(argv.size()), argv.data(), osFileSystem());
}

// A directory a with a subdirectory b, a file of a few bytes, and a link to a/b where the OS
// lets the tests make one.
struct Tree {
    TempDir dir;
    std::string a;
    std::string b;
    std::string file;
    // Set on every platform, even where no link is made at that path, so use it only after asking
    // noSymbolicLinks(), as resolvedToAAndB() does.
    std::string link;
    Tree()
    {
        // The temporary directory may itself lie behind a link. The tests compare directories as
        // strings with the parser's resolved ones, so the root has to be resolved first or equal
        // directories would differ in spelling.
        const std::string root = std::filesystem::canonical(dir.path()).string();
        a = root + kPathSeparator + "a";
        b = a + kPathSeparator + "b";
        file = root + kPathSeparator + "file.mp3";
        link = root + kPathSeparator + "link";
        // Makes a on the way to b.
        std::filesystem::create_directories(b);
        writeBytes(file, toBytes("mp3"));
        if (!noSymbolicLinks())
            std::filesystem::create_directory_symlink(b, link);
    }
    // Two spellings of a and b that only the OS's resolution of them turns into a and b: through
    // the link ("link/.." is the parent of its target, not the link's directory), or without one,
    // through "." and "..".
    std::vector<std::string> resolvedToAAndB() const
    {
        const std::string sep(1, kPathSeparator);
        // Without links, a/b/.. resolves to a, and a/./b with a trailing separator resolves to b.
        // The order is a, then b in both branches, because the expected directories are listed in
        // that order.
        if (noSymbolicLinks())
            return {b + sep + "..", a + sep + "." + sep + "b" + sep};
        return {link + sep + "..", link};
    }
};

// Each case is parsed for real and its result compared field by field with a request built by
// hand, so an option that sets the wrong field shows up as well as one that sets nothing.
TEST(CliRequest, ValidArgumentsGiveTheRequestTheyAskFor)
{
    const Tree tree;
    // Starts from a default ConversionRequest, so a case states only what its arguments change.
    // The fields it leaves alone are still compared, which pins the defaults too: the tag-to-name
    // cases never set tagToName.
    const auto conversion = [](std::function<void(ConversionRequest&)> set) {
        ConversionRequest request;
        set(request);
        return Request(request);
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        Request expected;
    } cases[] = {
        {"plain tag-to-name", {"tag-to-name", tree.a}, conversion([&](ConversionRequest& r) {
             r.directories = {tree.a};
         })},
        {"every conversion option, before and after the command",
         {"--json", "name-to-tag", "-n", "--tag-encoding", "cp1251", "--settings", "s.cfg",
          "--no-recurse", "--artist", "--overwrite-tag", "--separator", "", tree.a, tree.b},
         conversion([&](ConversionRequest& r) {
             // The command may stand among its options: --json comes before name-to-tag here and
             // the others after it.
             r.tagToName = false;
             r.directories = {tree.a, tree.b};
             r.dryRun = true;
             r.json = true;
             r.tagEncoding = "cp1251";
             r.settingsFile = "s.cfg";
             r.overrides.recurse = false;
             r.overrides.addArtist = true;
             r.overrides.overwriteTag = true;
             // The empty argument after --separator is its value, not a missing one, and is
             // carried as the zero character. The next case's "~" is carried as itself.
             r.overrides.separator = 0;
         })},
        {"journal, separator, and directories resolved as the OS does",
         joined({"tag-to-name", "--journal", "run.journal", "--separator", "~"},
                tree.resolvedToAAndB()),
         conversion([&](ConversionRequest& r) {
             // The arguments are other spellings of these two directories, so the strings can only
             // be equal if the parser resolved them through the file system.
             r.directories = {tree.a, tree.b};
             r.journal = "run.journal";
             r.overrides.separator = '~';
         })},
        {"keep going, short and long",
         {"name-to-tag", "-k", "--dry-run", tree.a, "--keep-going"},
         conversion([&](ConversionRequest& r) {
             r.tagToName = false;
             r.directories = {tree.a};
             // The case gives keep going twice, as -k and as --keep-going on either side of the
             // directory. Repeating the switch is no error and means the same as giving it once.
             r.dryRun = true;
             r.keepGoing = true;
         })},
        {"jobs: the letter joined to its number, then the long option as its own word",
         {"name-to-tag", "-kj8", tree.a},
         conversion([&](ConversionRequest& r) {
             r.tagToName = false;
             r.directories = {tree.a};
             // -kj8 is read letter by letter: k is a switch and takes nothing, then j takes the
             // rest of the word, 8, as its value.
             r.keepGoing = true;
             r.jobs = 8;
         })},
        {"jobs as the next argument",
         {"tag-to-name", "--jobs", "1", tree.a},
         conversion([&](ConversionRequest& r) {
             r.directories = {tree.a};
             r.jobs = 1;
         })},
        {"undo", {"undo", "-n", "--json", "run.journal"}, UndoRequest{"run.journal", true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Request request = parse(c.args);
        // The kind of the expected request picks the checks. Each branch asserts the parsed kind
        // before it uses the pointer, since get_if gives null for any other kind; a failed ASSERT
        // ends the whole test, so the cases after it do not run.
        if (const auto* expected = std::get_if<ConversionRequest>(&c.expected)) {
            const auto* got = std::get_if<ConversionRequest>(&request);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->tagToName, expected->tagToName);
            EXPECT_EQ(got->directories, expected->directories);
            EXPECT_EQ(got->dryRun, expected->dryRun);
            EXPECT_EQ(got->journal, expected->journal);
            EXPECT_EQ(got->json, expected->json);
            EXPECT_EQ(got->keepGoing, expected->keepGoing);
            EXPECT_EQ(got->tagEncoding, expected->tagEncoding);
            EXPECT_EQ(got->settingsFile, expected->settingsFile);
            EXPECT_EQ(got->jobs, expected->jobs);
            EXPECT_TRUE(got->overrides == expected->overrides);
            // Compared apart from ==, so that any() itself is exercised both for requests with
            // overrides and for those without.
            EXPECT_EQ(got->overrides.any(), expected->overrides.any());
        } else {
            const auto* got = std::get_if<UndoRequest>(&request);
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(*got == std::get<UndoRequest>(c.expected));
        }
    }
}

// Every case must throw a UsageError with exactly the expected text, and must do so before
// anything is created on disk.
TEST(CliRequest, ArgumentsThatCannotBeCarriedOutAreUsageErrorsAndTouchNothing)
{
    const Tree tree;
    // Only a path: the test never creates this file. If it exists after a case, the parser made
    // it.
    const std::string journal = tree.dir.file("run.journal");
    const struct {
        const char* name;
        std::vector<std::string> args;
        // A std::string, so that the EXPECT_EQ with what() below compares the texts and not two
        // pointers.
        std::string message;
    } cases[] = {
        {"dry run with a journal",
         {"tag-to-name", "-n", "--journal", journal, tree.a},
         "--dry-run changes nothing, so it takes no --journal"},
        {"unknown tag encoding",
         {"tag-to-name", "--tag-encoding", "no-such-code", tree.a},
         "--tag-encoding takes raw, utf-8 or a single- or double-byte code page " +
             std::string(kEncodingNamesKnownBy) +
             " knows (cp1251, cp932, latin1, ...), not 'no-such-code'"},
        // A shift sequence ("+AAA-") would put a zero byte into a name.
        {"stateful tag encoding",
         {"tag-to-name", "--tag-encoding", "utf-7", tree.a},
         "--tag-encoding takes raw, utf-8 or a single- or double-byte code page " +
             std::string(kEncodingNamesKnownBy) +
             " knows (cp1251, cp932, latin1, ...), not 'utf-7'"},
        // It would write "?" for what the code page lacks, with no word of it.
        {"tag encoding with a suffix",
         {"name-to-tag", "--tag-encoding", "CP1251//TRANSLIT", tree.a},
         "--tag-encoding takes raw, utf-8 or a single- or double-byte code page " +
             std::string(kEncodingNamesKnownBy) +
             " knows (cp1251, cp932, latin1, ...), not 'CP1251//TRANSLIT'"},
        {"missing directory",
         {"tag-to-name", tree.a, tree.a + kPathSeparator + "gone"},
         cli::quotedText(tree.a + kPathSeparator + "gone") + ": " + osErrorText(ENOENT)},
        {"file for a directory",
         {"name-to-tag", tree.file},
         cli::quotedText(tree.file) + ": " + osErrorText(ENOTDIR)},
        {"contradicting flags, with a journal to create",
         {"tag-to-name", "--journal", journal, "--title", "--no-title", tree.a},
         "--title and --no-title contradict each other"},
        {"separator of two bytes",
         {"name-to-tag", "--separator", "-/", tree.a},
         "--separator takes one character that cp1252 holds in one byte (or '' for none), not "
         "'-/'"},
        {"settings file for undo",
         {"undo", "--settings", "s.cfg", journal},
         "--settings belongs to tag-to-name and name-to-tag"},
        {"keep going for undo, which goes on past every entry anyway",
         {"undo", "-k", journal},
         "--keep-going belongs to tag-to-name and name-to-tag"},
        {"override for undo",
         {"undo", journal, "--no-underscores-to-spaces"},
         "--no-underscores-to-spaces belongs to tag-to-name and name-to-tag"},
        {"no jobs",
         {"tag-to-name", "--jobs", "0", tree.a},
         "--jobs takes a number of directories from 1 up, not '0'"},
        {"jobs that are no number",
         {"tag-to-name", "-j", "x2", tree.a},
         "--jobs takes a number of directories from 1 up, not 'x2'"},
        {"a letter without its value", {"tag-to-name", tree.a, "-j"}, "-j needs its N"},
        {"jobs for undo",
         {"undo", "--jobs", "2", journal},
         "--jobs belongs to tag-to-name and name-to-tag"},
        {"no command", {}, "a subcommand is required: tag-to-name, name-to-tag or undo"},
        {"no directory", {"tag-to-name", "-n"}, "tag-to-name needs at least one DIR to process"},
        {"unknown option", {"tag-to-name", "--fast", tree.a}, "unknown option '--fast'"},
        {"a value on a switch",
         {"tag-to-name", "--recurse=no", tree.a},
         "--recurse is a switch and takes no value, not 'no'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is dropped because returning at all is the failure. An exception of
            // another type is not caught here and fails the test through the framework.
            parse(c.args);
            ADD_FAILURE() << "no usage error";
        } catch (const cli::UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        // Stands after the try block, so it runs whether or not the case threw. It matters most
        // for the contradicting flags, where a valid --journal comes first: the journal must not
        // be created until all the arguments have passed.
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
}

// Help and version come back as a ParserAnswer holding the exit status and the text for each
// stream, so they can be checked here without capturing any output.
TEST(CliRequest, ParserAnswersHelpAndVersion)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* out; // part of what goes to standard output, or nullptr for nothing
        const char* err;
    } cases[] = {
        {"help", {"--help"}, cli::kExitFinished, "tag-to-name", nullptr},
        {"version", {"--version"}, cli::kExitFinished, VELTRANO_VERSION, nullptr},
        {"a command's help, whatever else is missing",
         {"undo", "--help"},
         cli::kExitFinished,
         "Usage: veltrano-cli undo",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "undo --help" lacks the journal that undo needs, yet must return an answer here; a
        // UsageError would escape and fail the test.
        const Request request = parse(c.args);
        const auto* answer = std::get_if<ParserAnswer>(&request);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->status, c.status);
        // A null part means that the stream must be empty, not that it goes unchecked. A part that
        // is given only has to occur somewhere, so the rest of the help text can change freely.
        if (c.out)
            EXPECT_NE(answer->out.find(c.out), std::string::npos) << answer->out;
        else
            EXPECT_EQ(answer->out, "");
        if (c.err)
            EXPECT_NE(answer->err.find(c.err), std::string::npos) << answer->err;
        else
            EXPECT_EQ(answer->err, "");
    }
}

} // namespace
} // namespace veltrano::test
