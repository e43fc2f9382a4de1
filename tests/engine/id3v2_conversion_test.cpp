// The conversions with the ID3v2 tag read and written too (RunSettings::id3v1, id3v2).

#include "engine/conversions.h"
#include "engine/id3v2_tag.h"
#include "engine/name_format.h"
#include "fixture.h"
#include "id3v2_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltrano {
namespace {

using namespace veltrano::test;

// Which of the two tags a run is asked to use; settings() copies the pair into the run.
struct Tags {
    bool id3v1;
    bool id3v2;
};
constexpr Tags kV1{true, false};
constexpr Tags kV2{false, true};
// For names, the ID3v2 tag comes first here and the ID3v1 block steps in when that tag gives none.
constexpr Tags kBoth{true, true};

class Id3v2ConversionTest : public ::testing::Test {
protected:
    // The run is built from the global Settings at this point, so a test sets its Settings fields
    // before it calls this.
    RunSettings settings(Tags tags) const
    {
        RunSettings run = runSettingsFrom(Settings);
        run.id3v1 = tags.id3v1;
        run.id3v2 = tags.id3v2;
        // Makes decideName report a file whose only tag is an ID3v2 one that was not asked for,
        // instead of just finding no name.
        run.tellId3v2 = true;
        return run;
    }

    // What the file's first bytes hold, as the engine reads them.
    static TagFields id3v2Fields(const Bytes& bytes)
    {
        // The whole file is handed over, since the tag stands at its start and the caller need not
        // know its length.
        const auto tag = Id3v2Tag::parse(std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(tag);
        // A missing tag or unreadable fields come back as empty TagFields, so the caller's
        // comparisons fail one by one instead of the test program crashing on an empty value.
        return tag ? tag->fields(nullptr, "x.mp3").value_or(TagFields{}) : TagFields{};
    }

    TempDir dir;
    EngineStateGuard state;
};

TEST_F(Id3v2ConversionTest, NameComesFromTheTagsAsked)
{
    // With both parts on, the names come out as artist, separator, title.
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    // The texts start with V1 or V2, so the resulting name itself shows which tag it was built
    // from.
    const Bytes v1Block = makeBlock("V1 title", "V1 artist");
    // The picture frame of 102400 bytes stands before both text frames, so a reader that stopped
    // after a first small piece of the tag would find neither artist nor title.
    Bytes pictureFirst = toBytes(id3v2Tag(3,
                                          id3v2Frame(3, "APIC", std::string(100 * 1024, 'p')) +
                                              id3v2TextFrame(3, "TPE1", 0, "Late") +
                                              id3v2TextFrame(3, "TIT2", 0, "Text"),
                                          16));
    const Bytes audio = makeMp3(200);
    pictureFirst.insert(pictureFirst.end(), audio.begin(), audio.end());
    // The block stands in only where both tags are asked for: the same file with an empty ID3v2
    // tag gives "V1 artist-V1 title.mp3" with kBoth but kNoNameFromTag with kV2. An ID3v2 tag that
    // was not asked for is never used for the name, only reported, as in the row that expects "".
    const struct {
        const char* name;
        Bytes file;
        Tags tags;
        const char* expected; // a name, or "" for a file passed over as having an ID3v2 tag alone
    } cases[] = {
        {"both tags, ID3v2 first", makeId3v2Mp3(3, "V2 artist", "V2 title", 8, 200, v1Block), kBoth,
         "V2 artist-V2 title.mp3"},
        {"both tags, ID3v1 alone asked", makeId3v2Mp3(3, "V2 artist", "V2 title", 8, 200, v1Block),
         kV1, "V1 artist-V1 title.mp3"},
        {"both tags, ID3v2 alone asked", makeId3v2Mp3(4, "V2 artist", "V2 title", 8, 200, v1Block),
         kV2, "V2 artist-V2 title.mp3"},
        {"an ID3v2 tag without artist or title: the block",
         makeId3v2Mp3(3, "", "", 8, 200, v1Block), kBoth, "V1 artist-V1 title.mp3"},
        {"an ID3v2 tag without artist or title, ID3v2 alone",
         makeId3v2Mp3(3, "", "", 8, 200, v1Block), kV2, kNoNameFromTag},
        {"the block alone, ID3v2 first", makeMp3(200, v1Block), kBoth, "V1 artist-V1 title.mp3"},
        {"the block alone, ID3v2 alone", makeMp3(200, v1Block), kV2, kNoNameFromTag},
        {"an ID3v2 tag alone, ID3v1 asked", makeId3v2Mp3(3, "A", "T", 8, 200), kV1, ""},
        {"an ID3v2 tag alone, ID3v2 first", makeId3v2Mp3(3, "A", "T", 8, 200), kBoth, "A-T.mp3"},
        {"no tag at all", makeMp3(200), kV1, kNoNameFromTag},
        // A picture of 100 KiB before the text: the tag is read beyond its first bytes.
        {"artist and title after a large picture", pictureFirst, kV2, "Late-Text.mp3"},
        // A tag too short for a block is read all the same where the block is not asked for.
        {"an ID3v2 tag, the file shorter than a block", makeId3v2Mp3(3, "A", "T", 0, 10), kV2,
         "A-T.mp3"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("file.mp3");
        writeBytes(path, c.file);
        NameDecision decision = decideName(path, settings(c.tags), fileSystem());
        EXPECT_EQ(decision.name, c.expected) << c.name;
        if (std::string(c.expected).empty()) {
            // Has to stop the test on failure, because the next line reads through the optional.
            ASSERT_TRUE(decision.passedOver) << c.name;
            EXPECT_EQ(decision.passedOver->reason, PassedOverReason::OnlyId3v2Tag) << c.name;
            // The window's run does not look for the ID3v2 tag: no name, as for a file without
            // a block.
            RunSettings window = settings(c.tags);
            // This is the only difference from the run above, so the change in the result is due
            // to it alone.
            window.tellId3v2 = false;
            NameDecision plain = decideName(path, window, fileSystem());
            EXPECT_EQ(plain.name, kNoNameFromTag) << c.name;
            EXPECT_FALSE(plain.passedOver) << c.name;
            if (plain.file)
                plain.file->close();
        }
        // The decision may hold the file open; it is closed before the next row writes to the same
        // path.
        if (decision.file)
            decision.file->close();
    }
}

TEST_F(Id3v2ConversionTest, TagWritesTouchOnlyTheTagsAsked)
{
    // Splits the file name "Band-Song.mp3" into the artist "Band" and the title "Song".
    Settings.Separator = '-';
    // The block has the wrong title, "Old", and the ID3v2 tags in the table mostly have the wrong
    // artist, "Old", so a tag that was skipped can be told from one that was written.
    const Bytes v1Block = makeBlock("Old", "Band", "Album", "1999");
    // With overwriting on, an ID3v2 tag that is there is rewritten if asked for, but a missing one
    // is made only when ID3v2 alone is asked; with both, the block is enough. With overwriting
    // off, an existing tag stays and only a missing block is added. The last row cuts the file to
    // 300 bytes although its tag has 400 bytes of room, so the tag claims more than the file
    // holds.
    static const struct {
        const char* name;
        Bytes file;
        Tags tags;
        bool overwrite;
        std::optional<PassedOverReason> passedOver;
        bool writesId3v2;
        bool writesId3v1;
        bool keepsId3v2; // an ID3v2 tag left as it is, reported
    } cases[] = {
        {"both, both asked",
         makeId3v2Mp3(3, "Old", "Song", 40, 200, v1Block),
         kBoth,
         true,
         {},
         true,
         true,
         false},
        {"ID3v2 alone asked, the block stays",
         makeId3v2Mp3(4, "Old", "Song", 40, 200, v1Block),
         kV2,
         true,
         {},
         true,
         false,
         false},
        {"ID3v1 alone asked: the ID3v2 tag is kept and told",
         makeId3v2Mp3(3, "Old", "Song", 40, 200, v1Block),
         kV1,
         true,
         {},
         false,
         true,
         true},
        {"overwrite off: a block is appended, the ID3v2 tag kept",
         makeId3v2Mp3(3, "Old", "Song", 40, 200),
         kBoth,
         false,
         {},
         false,
         true,
         true},
        {"overwrite off, both tags there: nothing",
         makeId3v2Mp3(3, "Old", "Song", 40, 200, v1Block),
         kBoth,
         false,
         {},
         false,
         false,
         false},
        {"no room in the tag: written beside, with the block",
         makeId3v2Mp3(3, "O", "S", 0, 200),
         kBoth,
         true,
         {},
         true,
         true,
         false},
        {"no room in the tag, no block: written beside, a block appended",
         makeId3v2Mp3(4, "O", "S", 0, 200),
         kBoth,
         true,
         {},
         true,
         true,
         false},
        {"no ID3v2 tag, ID3v2 alone asked: one is made",
         makeMp3(200, v1Block),
         kV2,
         true,
         {},
         true,
         false,
         false},
        {"no ID3v2 tag, both asked: the block alone",
         makeMp3(200, v1Block),
         kBoth,
         true,
         {},
         false,
         true,
         false},
        {"a tag cut short by the file's end", slice(makeId3v2Mp3(3, "Old", "Song", 400, 0), 0, 300),
         kV2, true, PassedOverReason::Id3v2NotWritable, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before settings() is called below, which reads it into the run.
        Settings.OverwriteTag = c.overwrite ? 1 : 0;
        const std::string path = dir.file("Band-Song.mp3");
        writeBytes(path, c.file);
        TagWriteDecision decision = decideTagWrite(path, settings(c.tags), fileSystem());
        // Reduced to an optional reason, so that a file passed over for the wrong reason and one
        // passed over unexpectedly both fail the one comparison.
        EXPECT_EQ(decision.passedOver ? std::optional(decision.passedOver->reason) : std::nullopt,
                  c.passedOver);
        // Without a plan nothing is applied, so this also shows that deciding alone does not touch
        // the file.
        if (!decision.plan) {
            EXPECT_FALSE(c.writesId3v1 || c.writesId3v2);
            EXPECT_EQ(readBytes(path), c.file);
            continue;
        }
        const TagWritePlan& plan = *decision.plan;
        EXPECT_EQ(plan.id3v2.has_value(), c.writesId3v2);
        EXPECT_EQ(plan.writesId3v1, c.writesId3v1);
        // A tag left alone is reported with its own artist and title, not with those from the file
        // name.
        EXPECT_EQ(plan.keptId3v2.has_value(), c.keepsId3v2);
        if (plan.keptId3v2) {
            EXPECT_EQ(plan.keptId3v2->artist, "Old");
            EXPECT_EQ(plan.keptId3v2->title, "Song");
        }
        applyTagWrite(plan, *decision.file);

        const Bytes after = readBytes(path);
        const std::size_t tagEnd = plan.id3v2 ? plan.id3v2->oldTag.size() : 0;
        const std::size_t newTagEnd = plan.id3v2 ? plan.id3v2->newTag.size() : 0;
        // The old file's end without a block that gets overwritten. Take 1000 bytes with an old
        // tag of 100, a new one of 150 and a block written over: oldEnd is 872, so the 772 bytes
        // from offset 100 must reappear from offset 150, and the new size is 1050. An appended
        // block overwrites nothing, so oldEnd is then the full size and the file grows by 128.
        const std::size_t oldEnd = c.file.size() - (plan.writesId3v1 && !plan.append ? 128 : 0);
        // Stops the test on a mismatch, since the slices below rely on these lengths.
        ASSERT_EQ(after.size(), c.file.size() - tagEnd + newTagEnd + (plan.append ? 128 : 0));
        EXPECT_EQ(slice(after, newTagEnd, oldEnd - tagEnd), slice(c.file, tagEnd, oldEnd - tagEnd))
            << "a byte outside the tags written changed";
        if (plan.id3v2) {
            const TagFields written = id3v2Fields(after);
            EXPECT_EQ(written.artist, "Band");
            EXPECT_EQ(written.title, "Song");
            // Only a tag that was there before can have an album frame to keep; a tag made new has
            // no earlier frames.
            if (tagEnd != 0) {
                EXPECT_EQ(written.album, "Album") << "other frames stay";
            }
            // A new tag of the same length can go over the old one. Any other length would shift
            // the audio behind it, so the file is written anew beside the old one.
            EXPECT_EQ(plan.id3v2->inPlace(), tagEnd == newTagEnd);
        }
        // Where the block is not written, the comparison above took in the file's end.
        if (plan.writesId3v1) {
            // The block is the file's last 128 bytes, whether overwritten or appended. Four bytes
            // are compared, which leaves out the padding of the field.
            EXPECT_EQ(slice(after, after.size() - 128 + id3v1::kArtistOffset, 4), toBytes("Band"));
        }
    }
}

// The name a file written anew has beside the old one until its rename says what it is, and no
// run takes it for music, whatever the old name's case.
TEST(BesideName, IsHiddenNeverMusicAndKnownAgain)
{
    // Lower case, upper case and a name without an extension.
    for (const char* name : {"Song.mp3", "SONG.MP3", "a"}) {
        SCOPED_TRACE(name);
        const std::string beside = besideName(name);
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(beside.rfind("." + std::string(name) + ".veltrano-new-", 0), 0u) << beside;
        EXPECT_TRUE(isBesideName(beside));
        EXPECT_FALSE(isMp3Name(beside));
        EXPECT_NE(besideName(name), beside) << "a random suffix";
    }
    // The last three come close and miss by one thing each: a suffix that is too short, one in
    // upper case, and a name without the leading dot. Ordinary files with such names must not be
    // taken for the engine's own.
    for (const char* name :
         {"Song.mp3", ".Song.mp3", ".Song.mp3.veltrano-new-0123",
          ".Song.mp3.veltrano-new-0123456789ABCDEF", "x.veltrano-new-0123456789abcdef"})
        EXPECT_FALSE(isBesideName(name)) << name;
}

// A name format writes every field it names into the ID3v2 tag, and builds names from it.
TEST_F(Id3v2ConversionTest, NameFormatGoesThroughTheId3v2Tag)
{
    Settings.OverwriteTag = 1;
    // Against the name below this gives track 7, artist "Band", title "Song" and year "1999". The
    // run keeps only a pointer to the format, so the format has to outlive it.
    const NameFormat format("{track} {artist} - {title} ({year})");
    RunSettings run = settings(kV2);
    run.format = &format;
    const std::string path = dir.file("07 Band - Song (1999).mp3");
    writeBytes(path, makeId3v2Mp3(4, "Old", "Title", 60, 200));
    TagWriteDecision decision = decideTagWrite(path, run, fileSystem());
    ASSERT_TRUE(decision.plan && decision.plan->id3v2);
    applyTagWrite(*decision.plan, *decision.file);
    const TagFields written = id3v2Fields(readBytes(path));
    EXPECT_EQ(written.artist, "Band");
    EXPECT_EQ(written.title, "Song");
    EXPECT_EQ(written.year, "1999");
    // The tag's track is compared as a number, so "07" in the name is 7 here; the way back must
    // restore the leading zero.
    EXPECT_EQ(written.track, 7u);
    EXPECT_EQ(written.album, "Album") << "a field the format does not name stays";

    // The same run now goes the other way, so the name must come back exactly as it was before the
    // tag was written.
    run.tagToName = true;
    NameDecision name = decideName(path, run, fileSystem());
    EXPECT_EQ(name.name, "07 Band - Song (1999).mp3");
    if (name.file)
        name.file->close();
    // A tag that lacks a field the format names gives no name, and says which.
    writeBytes(path, makeId3v2Mp3(4, "Band", "Song", 60, 200));
    name = decideName(path, run, fileSystem());
    EXPECT_EQ(name.name, kNoNameFromTag);
    // The new tag has an artist and a title but neither track nor year; the two are listed in the
    // order the format names them.
    EXPECT_EQ(name.missing, (std::vector<FormatField>{FormatField::Track, FormatField::Year}));
    if (name.file)
        name.file->close();
}

// A journaled run holds its plan while another program may rewrite the ID3v2 tag: the write is
// made only while the tag is the one planned on.
TEST_F(Id3v2ConversionTest, HeldWriteLeavesATagChangedSincePlanningAlone)
{
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        const std::string path = dir.file("Band-Song.mp3");
        writeBytes(path, makeId3v2Mp3(4, "Old", "Song", 40, 200));
        // The plan and the open file are held from here on, while the rewrite below goes through
        // the path.
        TagWriteDecision decision = decideTagWrite(path, settings(kV2), fileSystem());
        ASSERT_TRUE(decision.plan && decision.plan->id3v2);
        // "Old" with 40 bytes of room and "Other" with 38 both come to 43, so the tag keeps its
        // length and a check of sizes alone would miss the change.
        if (changed) {
            // Another tagger's rewrite of the same size.
            writeBytes(path, makeId3v2Mp3(4, "Other", "Song", 38, 200));
        }
        // Read after the possible rewrite, so in the changed case it holds the other program's
        // bytes, which must survive.
        const Bytes before = readBytes(path);
        const auto directory = fileSystem().openDirectory(dir.path());
        const TagWriteOutcome outcome =
            applyHeldTagWrite(*decision.plan, *decision.file, *directory);
        // A changed tag is an outcome to report and not an exception, so the caller has to look at
        // the value returned.
        EXPECT_EQ(outcome,
                  changed ? TagWriteOutcome::ChangedSincePlanning : TagWriteOutcome::Written);
        if (changed)
            EXPECT_EQ(readBytes(path), before);
        else
            EXPECT_EQ(id3v2Fields(readBytes(path)).artist, "Band");
    }
}

} // namespace
} // namespace veltrano
