// veltrano-cli --format: names built and parsed by a pattern in a preview, a plain run and a
// journaled run that undo gives back, the ID3v1.1 block it writes as another reader reads it,
// and the patterns and options it refuses.

#include "cli/output.h"
#include "cli_program.h"
#include "mutagen.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace veltrano::test {
namespace {

using cli::quotedText;

// Checks --format by running the program on temporary trees and comparing its report, the file
// names and the tag bytes. Table cases supply a tree, arguments, expected lines and a check, and
// one test puts each through a preview, a journaled run, an undo and a plain run in that order.
// Two further tests let the Python library mutagen write tags the program reads and read tags it
// wrote, and they are skipped where mutagen cannot be used. The last test passes patterns and
// option mixes that must be refused before a file changes. This pattern is shared by the table
// cases and by the mutagen check of a renamed file.
constexpr const char* kTrackFormat = "{track} {artist} - {title}";

// The comment field of an ID3v1.1 block this tool writes for a track.
std::string trackComment(char track)
{
    // The result fills the 30-byte comment field: 28 bytes of signature, a zero byte, then the
    // track number as a byte. ID3v1.1 readers know the track by that zero. It is added as a char
    // because a string literal "\0" would append nothing.
    return std::string(TagSignature.substr(0, 28)) + '\0' + track;
}

// Sorting makes the comparison independent of the order in which the run visits the files.
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines = linesOf(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The callbacks take the TempDir because the report quotes full paths, which are known only once
// the directory exists. check runs after the journaled run and before its undo, so it sees the
// changed tree.
struct FormatCase {
    const char* name;
    std::function<void(const TempDir&)> makeTree;
    std::vector<std::string> args; // the directory "music" is put after them
    // The report's lines, sorted, for the tree in dir.
    std::function<std::vector<std::string>(const TempDir&)> lines;
    // Checks of the tree after the run.
    std::function<void(const TempDir&)> check;
};

// The lines of each case must be listed in sorted order, since they are compared with sortedLines:
// "rename" comes before "skip", and "skip" before "tag".
const FormatCase kCases[] = {
    {"name to tag",
     [](const TempDir& dir) {
         // The three files are a name with no tag yet, a name whose existing tag must be replaced,
         // and a name without the leading number that {track} needs. The old comment "c" and genre
         // 7 are there to show that a rewrite replaces them too.
         TreeBuilder(dir.file("music"))
             .mp3("07 Band - Song.mp3", kAudioSize)
             .mp3("12 Old - Rewritten.mp3", kAudioSize,
                  makeBlock("t", "a", "Album", "1999", "c", 7))
             .mp3("Band - No track.mp3", kAudioSize);
     },
     {"name-to-tag", "--format", kTrackFormat, "--overwrite-tag", "--no-underscores-to-spaces"},
     [](const TempDir& dir) {
         // The track is reported as a number without its leading zero, so "07" in the name becomes
         // '7'.
         return std::vector<std::string>{
             "skip " + quotedText(dir.file("music/Band - No track.mp3")) +
                 " [the name does not fit the format; the tag is left as it is]",
             "tag " + quotedText(dir.file("music/07 Band - Song.mp3")) +
                 ": no tag -> artist 'Band' title 'Song' track '7' (appended)",
             "tag " + quotedText(dir.file("music/12 Old - Rewritten.mp3")) +
                 ": artist 'a' title 't' track '' -> artist 'Old' title 'Rewritten' track '12' "
                 "(rewritten)",
         };
     },
     [](const TempDir& dir) {
         // With no earlier tag, the album and year that the format does not name stay empty, and
         // the genre byte is 255, which means none in ID3v1.
         EXPECT_EQ(lastBlock(dir.file("music/07 Band - Song.mp3")),
                   makeBlock("Song", "Band", "", "", trackComment(7), 255));
         // Album and year, which the format does not name, keep their bytes.
         EXPECT_EQ(lastBlock(dir.file("music/12 Old - Rewritten.mp3")),
                   makeBlock("Rewritten", "Old", "Album", "1999", trackComment(12), 255));
         // A skipped file keeps its bare audio size, so no block was appended to it.
         EXPECT_EQ(readBytes(dir.file("music/Band - No track.mp3")).size(), kAudioSize);
     }},
    {"tag to name",
     [](const TempDir& dir) {
         // Only a.mp3 can be renamed: b.mp3 has an ordinary comment and so no track, and the
         // artist of c.mp3 contains a slash.
         TreeBuilder(dir.file("music"))
             .mp3("a.mp3", kAudioSize, makeBlock("Song", "Band", "", "", trackComment(3)))
             .mp3("b.mp3", kAudioSize, makeBlock("Song", "Band", "", "", "a comment"))
             .mp3("c.mp3", kAudioSize, makeBlock("TNT", "AC/DC", "", "", trackComment(1)));
     },
     {"tag-to-name", "--format", kTrackFormat, "--no-spaces-to-underscores"},
     [](const TempDir& dir) {
         // On the way to a name the track is padded to two digits, so track 3 gives "03". The
         // refused name is quoted in full to show where the slash came from.
         return std::vector<std::string>{
             "rename " + quotedText(dir.file("music/a.mp3")) + " -> '03 Band - Song.mp3'",
             "skip " + quotedText(dir.file("music/b.mp3")) +
                 " [the tag has no track, which the format names; keeps its name]",
             "skip " + quotedText(dir.file("music/c.mp3")) +
                 " [the tag gives the name '01 AC/DC - TNT.mp3': a file name cannot hold '/'; "
                 "keeps its name]",
         };
     },
     [](const TempDir& dir) {
         EXPECT_EQ(namesIn(dir.file("music")),
                   (std::vector<std::string>{"03 Band - Song.mp3", "b.mp3", "c.mp3"}));
     }},
};

// The order of the runs matters: the undo has to bring back the starting tree, because the plain
// run then begins from it and must reach the same result as the journaled run.
TEST(CliFormat, PreviewRunAndJournaledRunAgreeAndUndoGivesEveryByteBack)
{
    const CliProgram program;
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        c.makeTree(dir);
        const Tree before = snapshot(dir.file("music"));
        // General options go before the command and "music" comes last, so a preview becomes -q
        // --dry-run name-to-tag --format ... music.
        const auto args = [&](std::vector<std::string> first) {
            return joined(joined(std::move(first), c.args), {"music"});
        };

        const CliResult preview = program.run(args({"-q", "--dry-run"}), dir.path());
        ASSERT_EQ(preview.status, 0) << preview.err;
        EXPECT_EQ(sortedLines(preview.out), c.lines(dir));
        // The preview must leave the tree as it was, or the journaled run would start from
        // something else.
        EXPECT_EQ(snapshot(dir.file("music")), before);

        // The journal lies outside "music", so the snapshots of that directory do not include it.
        const std::string journal = dir.file("run.journal");
        const CliResult journaled = program.run(args({"-q", "--journal", journal}), dir.path());
        ASSERT_EQ(journaled.status, 0) << journaled.err;
        // The reports are compared unsorted here, so both runs must also handle the files in the
        // same order.
        EXPECT_EQ(journaled.out, preview.out);
        c.check(dir);
        // Kept for the end of the loop, where the plain run has to produce this same tree.
        const Tree after = snapshot(dir.file("music"));

        const CliResult undo = program.run({"-q", "undo", journal}, dir.path());
        ASSERT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(snapshot(dir.file("music")), before)
            << differences(before, snapshot(dir.file("music")));

        const CliResult plain = program.run(args({"-q"}), dir.path());
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, preview.out);
        EXPECT_EQ(snapshot(dir.file("music")), after);
    }
}

TEST(CliFormat, MutagenReadsTheBlockWrittenAndWritesOneThatIsRead)
{
    const CliProgram program;
    const TempDir dir;
    // The literal text of the pattern, ". ", " - ", " (", ", " and ")", has to match this name
    // exactly for the five fields to be found.
    const std::string written = dir.file("music/07. Band - Song (Album, 1999).mp3");
    TreeBuilder(dir.file("music")).mp3("07. Band - Song (Album, 1999).mp3", kAudioSize);
    const CliResult write = program.run(
        {"-q", "name-to-tag", "--format", "{track}. {artist} - {title} ({album}, {year})", "music"},
        dir.path());
    ASSERT_EQ(write.status, 0) << write.err;
    std::string whyNot;
    // The script reads only the last 128 bytes, the size and place of an ID3v1 block. An empty
    // result means that mutagen could not be used, and whyNot then gives the reason for the skip.
    const auto read = withMutagen(
        "from mutagen.id3 import ParseID3v1\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    f.seek(-128, 2)\n"
        "    frames = ParseID3v1(f.read())\n"
        "print('|'.join(str(frames[k]) for k in ('TPE1', 'TIT2', 'TALB', 'TDRC', 'TRCK')))\n",
        written, &whyNot);
    if (!read)
        GTEST_SKIP() << whyNot;
    // The name's "07" comes back as 7 because the block stores the track as a number in one byte.
    EXPECT_EQ(*read, "Band|Song|Album|1999|7\n");

    const std::string other = dir.file("other/x.mp3");
    TreeBuilder(dir.file("other")).mp3("x.mp3", kAudioSize);
    // Mutagen has just worked above, so a failure here counts as an error and not as a reason to
    // skip. Opening the file with 'ab' puts the block at its end, where ID3v1 is looked for.
    ASSERT_TRUE(withMutagen("from mutagen.id3 import MakeID3v1, TPE1, TIT2, TRCK\n"
                            "with open(sys.argv[1], 'ab') as f:\n"
                            "    f.write(MakeID3v1({'TPE1': TPE1(text=['Band']),\n"
                            "        'TIT2': TIT2(text=['Song']), 'TRCK': TRCK(text=['9/12'])}))\n",
                            other, &whyNot))
        << whyNot;
    const CliResult rename =
        program.run({"-q", "tag-to-name", "--format", kTrackFormat, "other"}, dir.path());
    ASSERT_EQ(rename.status, 0) << rename.err;
    // Of "9/12" only the 9 fits the track byte, and the name pads it to "09".
    EXPECT_EQ(namesIn(dir.file("other")), std::vector<std::string>{"09 Band - Song.mp3"});
}

// make.py PATH VERSION ARTIST TITLE ALBUM YEAR TRACK: a file of some audio bytes with an ID3v2
// tag of VERSION holding the frames whose text is not empty, with room to spare, and no block.
const char* const kMakeId3v2 = R"(
from mutagen.id3 import ID3, TPE1, TIT2, TALB, TDRC, TRCK
path, version = sys.argv[1], int(sys.argv[2])
with open(path, 'wb') as f:
    f.write(b'\xff\xfb\x90\x00' + bytes((0xA0 + i % 7) for i in range(600)))
tag = ID3()
for frame, text in zip((TPE1, TIT2, TALB, TDRC, TRCK), sys.argv[3:8]):
    if text:
        tag.add(frame(encoding=1 if version == 3 else 3, text=text))
tag.save(path, v2_version=version, v1=0, padding=lambda info: 1024)
)";

// read.py PATH: the version and the five frames, as mutagen reads them, one a line.
const char* const kReadId3v2 = R"(
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], load_v1=False)
print('%d.%d' % tag.version[:2])
for key in ('TPE1', 'TIT2', 'TALB', 'TDRC', 'TRCK'):
    print('%s=%s' % (key, tag[key].text[0] if key in tag else ''))
)";

TEST(CliFormat, Id3v2TagsAreReadAndWrittenByTheFormatAsTagsSays)
{
    const CliProgram program;
    const TempDir dir;
    // Only the directories are made here, because the mutagen script creates the files itself.
    TreeBuilder(dir.file("read")).directory(".");
    TreeBuilder(dir.file("write")).directory(".");
    const std::string named = dir.file("read/a.mp3");
    const std::string toTag = dir.file("write/07 Кино - Группа крови (Звезда).mp3");
    std::string whyNot;
    // The first file gets an ID3v2.4 tag and the second an ID3v2.3 tag. The empty last argument
    // leaves out the track frame, so the report below must show an empty old track.
    if (!runMutagen(kMakeId3v2, {named, "4", "Band", "Song", "Album", "1999", "3/12"}, &whyNot) ||
        !runMutagen(kMakeId3v2, {toTag, "3", "Old", "Old title", "Kept", "2000", ""}, &whyNot))
        GTEST_SKIP() << whyNot;

    // The ID3v2 tag's track and year name the file; --tags v1 finds no block to read.
    const CliResult v1 = program.run(
        {"-q", "tag-to-name", "--format", "{track} {artist} - {title} ({year})", "read"},
        dir.path());
    // The same format is run without --tags first: the file has no ID3v1 block, so its name must
    // stay and is still there for the next run.
    EXPECT_EQ(namesIn(dir.file("read")), std::vector<std::string>{"a.mp3"}) << v1.out;
    const CliResult rename = program.run({"-q", "tag-to-name", "--tags", "v2", "--format",
                                          "{track} {artist} - {title} ({year})", "read"},
                                         dir.path());
    ASSERT_EQ(rename.status, 0) << rename.err;
    // "3/12" gives "03": the total after the slash is dropped and the number is padded.
    EXPECT_EQ(namesIn(dir.file("read")), std::vector<std::string>{"03 Band - Song (1999).mp3"});

    // Name to tag writes the fields the format names into the tag in its place, keeps the
    // year, and undo gives every byte back.
    const Bytes before = readBytes(toTag);
    const CliResult write =
        program.run({"-q", "name-to-tag", "--tags", "v2", "--overwrite-tag", "--journal",
                     dir.file("run.journal"), "--format", "{track} {artist} - {title} ({album})",
                     "--no-underscores-to-spaces", "write"},
                    dir.path());
    ASSERT_EQ(write.status, 0) << write.err;
    // The year does not appear in this line because the format does not name it; that it was kept
    // is checked below by TDRC=2000.
    EXPECT_EQ(write.out, "tag " + quotedText(toTag) +
                             ": ID3v2 artist 'Old' title 'Old title' track '' album 'Kept' -> "
                             "artist 'Кино' title 'Группа крови' track '7' album 'Звезда' "
                             "(rewritten in place)\n");
    const Bytes after = readBytes(toTag);
    // The new text is longer than the old, and the 1024 bytes of padding that the script left take
    // up the difference, so the file keeps its size.
    ASSERT_EQ(after.size(), before.size()) << "rewritten in its place";
    // The last 600 bytes are audio written by the script after a 4-byte frame header, and they
    // must neither move nor change.
    EXPECT_EQ(slice(after, after.size() - 600, 600), slice(before, before.size() - 600, 600));
    // The tag also keeps its version, 2.3, instead of being converted to 2.4.
    EXPECT_EQ(runMutagen(kReadId3v2, {toTag}, &whyNot),
              "2.3\nTPE1=Кино\nTIT2=Группа крови\nTALB=Звезда\nTDRC=2000\nTRCK=7\n")
        << whyNot;
    const CliResult undo = program.run({"-q", "undo", dir.file("run.journal")}, dir.path());
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(readBytes(toTag), before);
}

TEST(CliFormat, PatternsItCannotParseNamesByAndOptionsItReplacesAreBadUsage)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.file("music")).mp3("07 Band - Song.mp3", kAudioSize);
    const Tree before = snapshot(dir.file("music"));
    // Positions in the messages count from 1. "{track}" takes 7 characters, so {title} stands at
    // character 8, and "{artist} - " takes 11, so {genre} stands at 12. The undo case names a
    // journal that this test never creates, yet the complaint must be about the option.
    static const struct {
        std::vector<std::string> args;
        const char* message; // on standard error, after "veltrano-cli: "
    } cases[] = {
        {{"name-to-tag", "--format", "{track}{title}", "music"},
         "--format '{track}{title}': {title} at character 8 follows {track} with no text between "
         "them"},
        {{"tag-to-name", "--format", "{artist} - {genre}", "music"},
         "--format '{artist} - {genre}': unknown field {genre} at character 12"},
        {{"tag-to-name", "--format=no field", "music"},
         "--format 'no field': the format names no field"},
        {{"tag-to-name", "--format", "{title}", "--separator", "-", "music"},
         "--separator has no place beside --format"},
        {{"tag-to-name", "--no-artist", "--format", "{title}", "music"},
         "--no-artist has no place beside --format"},
        {{"undo", "--format", "{title}", "run.journal"},
         "--format belongs to tag-to-name and name-to-tag"},
    };
    for (const auto& c : cases) {
        const CliResult result = program.run(c.args, dir.path());
        // Status 2 is for bad usage and differs from the 1 that a run with errors in single files
        // returns.
        EXPECT_EQ(result.status, 2) << c.message;
        // rfind with position 0 can match only at the start, so the message must open the error
        // output, while text after it is not checked.
        EXPECT_EQ(result.err.rfind(std::string("veltrano-cli: ") + c.message, 0), 0u) << result.err;
    }
    // One comparison after the loop is enough, since a change made by a single refused command
    // would still show.
    EXPECT_EQ(snapshot(dir.file("music")), before);
}

} // namespace
} // namespace veltrano::test
