// Name formats: patterns refused and accepted, names built and parsed by them, the ID3v1.1
// track, and the conversions that go by a format on small files.

#include "engine/conversions.h"
#include "engine/id3v1_fields.h"
#include "engine/name_format.h"
#include "engine/tag_codec.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrano {
namespace {

using namespace veltrano::test;
using namespace veltrano::id3v1;

// The defaults let a case name just the fields it is about. No album or year is an empty string;
// no track is an empty optional, which is not the same as track 0.
TagFields fieldsOf(std::string artist, std::string title, std::string album = {},
                   std::string year = {}, std::optional<unsigned> track = std::nullopt)
{
    return TagFields{std::move(artist), std::move(title), std::move(album), std::move(year), track};
}

// Results are compared as text, so a mismatch prints every field by name. An empty optional
// becomes "no fit", which no set of fields can produce, and the quotes make stray spaces visible.
std::string describe(const std::optional<TagFields>& fields)
{
    if (!fields)
        return "no fit";
    return "artist '" + fields->artist + "' title '" + fields->title + "' album '" + fields->album +
           "' year '" + fields->year + "' track " +
           (fields->track ? std::to_string(*fields->track) : std::string("none"));
}

// Joins the names in the order given, so a wrong order fails a comparison just as a wrong field
// does. An empty list gives an empty string.
std::string describe(const std::vector<FormatField>& fields)
{
    std::string text;
    for (const FormatField field : fields)
        text += std::string(text.empty() ? "" : " ") + std::string(fieldName(field));
    return text;
}

// A bad pattern is refused by the constructor, before any name is built or parsed. Positions count
// from 1: in "{artist} - {genre}" the first field takes characters 1 to 8 and " - " takes 9 to 11,
// which puts {genre} at 12.
TEST(NameFormat, RefusesWhatItCouldNotParseNamesByAndSaysWhere)
{
    static const struct {
        const char* pattern;
        const char* message; // what() in full
    } cases[] = {
        {"{artist} - {genre}",
         "unknown field {genre} at character 12; the fields are {artist}, {title}, {album}, "
         "{year} and {track}"},
        {"{Artist}", "unknown field {Artist} at character 1; the fields are {artist}, {title}, "
                     "{album}, {year} and {track}"},
        {"{}", "unknown field {} at character 1; the fields are {artist}, {title}, {album}, "
               "{year} and {track}"},
        {"{artist} - {title", "the '{' at character 12 is not closed; '{{' stands for a brace of "
                              "the text"},
        {"{art{title}", "the '{' at character 1 is not closed; '{{' stands for a brace of the "
                        "text"},
        {"{artist} } {title}", "the '}' at character 10 closes no field; '}}' stands for a brace "
                               "of the text"},
        {"{artist} - {title} - {artist}", "{artist} at character 22 is named a second time"},
        {"{track}{title}",
         "{title} at character 8 follows {track} with no text between them: a name is parsed by "
         "the same format, and only text between two fields tells where the first one ends"},
        {"{artist}{{}}{title}", nullptr}, // braces of the text stand between them: accepted
        {"Best of", "the format names no field; it needs one or more of {artist}, {title}, "
                    "{album}, {year} and {track}"},
        {"", "the format names no field; it needs one or more of {artist}, {title}, {album}, "
             "{year} and {track}"},
        {"{{artist}}", "the format names no field; it needs one or more of {artist}, {title}, "
                       "{album}, {year} and {track}"},
        {"{artist}/{album}/{title}", "the '/' at character 9: a file name cannot hold it, and a "
                                     "format builds one file name, never a path"},
        {"{artist}\\{title}", "the '\\' at character 9: a file name cannot hold it, and a format "
                              "builds one file name, never a path"},
        {"{artist}: {title}", "the ':' at character 9: a file name cannot hold it, and a format "
                              "builds one file name, never a path"},
        {"{title}.MP3", "the extension at character 8 ends the format; it is added to every name "
                        "built and taken off every name parsed, so leave it out"},
        {".{title}", "the '.' at character 1 begins every name, and a file name beginning with "
                     "'.' would hide the file"},
        // Characters, not bytes, are counted: "Ж" is two bytes.
        {"Ж {artist} Ж {genre}", "unknown field {genre} at character 14; the fields are "
                                 "{artist}, {title}, {album}, {year} and {track}"},
    };
    for (const auto& c : cases) {
        // A null message marks a pattern that must be accepted. It is handled first because a
        // std::string cannot be compared with a null pointer.
        if (!c.message) {
            EXPECT_NO_THROW(NameFormat{c.pattern}) << c.pattern;
            continue;
        }
        try {
            const NameFormat format(c.pattern);
            // Reached when the constructor did not throw. ADD_FAILURE lets the loop go on, so one
            // run shows each pattern that was wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.pattern;
        } catch (const NameFormatError& error) {
            // The whole message is compared, so a changed wording or a new field in the list of
            // fields has to be carried into the table.
            EXPECT_EQ(std::string(error.what()), c.message) << c.pattern;
        }
    }
}

// A track is padded to two digits, so 7 gives 07 and 255 stays as it is. The pattern's own text is
// copied literally, with "{{" and "}}" giving single braces, and build adds .mp3 itself.
TEST(NameFormat, BuildsANameFromTheFieldsItNames)
{
    const TagFields full = fieldsOf("Band", "Song", "Album", "1999", 7);
    static const struct {
        const char* name;
        const char* pattern;
        TagFields fields;
        // Applies to spaces inside the fields. Trailing ones are dropped and not converted: "The
        // Band " becomes "The_Band", not "The_Band_", while the " - " of the pattern keeps its
        // spaces.
        bool spacesToUnderscores;
        const char* expected;
    } cases[] = {
        {"track, artist, title", "{track} {artist} - {title}", full, false, "07 Band - Song.mp3"},
        {"every field", "{artist} - {album} ({year}) {track}. {title}", full, false,
         "Band - Album (1999) 07. Song.mp3"},
        {"track 1", "{track} {title}", fieldsOf("", "T", "", "", 1), false, "01 T.mp3"},
        {"track 9", "{track} {title}", fieldsOf("", "T", "", "", 9), false, "09 T.mp3"},
        {"track 10", "{track} {title}", fieldsOf("", "T", "", "", 10), false, "10 T.mp3"},
        {"track 255", "{track} {title}", fieldsOf("", "T", "", "", 255), false, "255 T.mp3"},
        {"trailing spaces of a field are dropped, leading ones kept", "{artist}-{title}",
         fieldsOf(" Band  ", "Song   "), false, " Band-Song.mp3"},
        {"spaces of the fields become '_', those of the text stay", "{artist} - {title}",
         fieldsOf("The Band ", "My Song"), true, "The_Band - My_Song.mp3"},
        {"text that means something to a regular expression or a shell",
         "[{track}] (.*+?) ${title}", fieldsOf("", "Song", "", "", 3), false,
         "[03] (.*+?) $Song.mp3"},
        {"braces of the text", "{{{artist}}} {title}", fieldsOf("Band", "Song"), false,
         "{Band} Song.mp3"},
        {"UTF-8 in fields and text", "{artist} — {title}", fieldsOf("Кино", "Группа крови"), false,
         "Кино — Группа крови.mp3"},
        // The run refuses such a name (refusedName); the format does not look into its fields.
        {"a field holding '/'", "{artist} - {title}", fieldsOf("AC/DC", "TNT"), false,
         "AC/DC - TNT.mp3"},
    };
    for (const auto& c : cases) {
        const auto built = NameFormat(c.pattern).build(c.fields, c.spacesToUnderscores);
        EXPECT_EQ(built.name, c.expected) << c.name;
        // Each case supplies all the fields its pattern names, so anything listed as missing is a
        // mistake, and the message says which field it was.
        EXPECT_TRUE(built.missing.empty()) << c.name << ": " << describe(built.missing);
    }
}

// An absent field raises no exception and leaves no gap in the name: build lists it and gives no
// name. Track 0 counts as absent, as does an artist of three spaces, of which nothing is left once
// trailing spaces are dropped.
TEST(NameFormat, FieldsATagLacksGiveNoNameAndAreToldInThePatternsOrder)
{
    static const struct {
        const char* name;
        const char* pattern;
        TagFields fields;
        const char* missing;
    } cases[] = {
        {"no track", "{track} {artist} - {title}", fieldsOf("A", "T"), "track"},
        {"track 0 is none", "{track} {title}", fieldsOf("A", "T", "", "", 0), "track"},
        {"an artist of spaces is none", "{artist} - {title}", fieldsOf("   ", "T"), "artist"},
        {"several, in the pattern's order", "{title} ({year}) {album} {artist}", fieldsOf("", "T"),
         "year album artist"},
        {"fields the pattern leaves out are not asked for", "{title}", fieldsOf("", "T"), ""},
    };
    for (const auto& c : cases) {
        const auto built = NameFormat(c.pattern).build(c.fields, false);
        EXPECT_EQ(describe(built.missing), c.missing) << c.name;
        // Name and list exclude each other: the name is empty exactly when something is missing,
        // so a half-built name cannot reach a caller.
        EXPECT_EQ(built.name.empty(), *c.missing != '\0') << c.name;
    }
}

// A field ends at the first place where the pattern's next text follows and the rest still fits.
// In "Band - Song (live) (1999)" the title could end before "(live)", but "live) (1999" is no year
// of four digits, so the title runs on to "Song (live)".
TEST(NameFormat, ParsesANameByThePatternLeftmostFirst)
{
    const std::optional<TagFields> noFit;
    static const struct {
        const char* name;
        const char* pattern;
        // The file name without its extension, which is what parse expects.
        const char* stem;
        // Turns '_' into spaces in the parsed fields, not in the pattern's text:
        // "{artist}_-_{title}" still needs its "_-_" in the name.
        bool underscoresToSpaces;
        // A fit needs each field of the pattern filled: a track of one to three digits with a
        // value from 1 to 255, a year of four digits, other fields not empty. So 001 is track 1,
        // while 0, 256 and 0001 make the whole name unfit and do not just drop the track.
        std::optional<TagFields> expected;
    } cases[] = {
        // As the separator of the settings cuts at its first occurrence.
        {"the first separator ends the artist", "{artist} - {title}", "Artist - Title - Remix",
         false, fieldsOf("Artist", "Title - Remix")},
        {"track, artist, title", "{track} {artist} - {title}", "07 Band - Song", false,
         fieldsOf("Band", "Song", "", "", 7)},
        {"a later place is tried where the rest does not fit", "{artist} - {title} ({year})",
         "Band - Song (live) (1999)", false, fieldsOf("Band", "Song (live)", "", "1999")},
        {"every field", "{artist} - {album} ({year}) {track}. {title}",
         "Band - Album (1999) 07. Song", false, fieldsOf("Band", "Song", "Album", "1999", 7)},
        {"text before the first field", "[{track}] {title}", "[3] Song", false,
         fieldsOf("", "Song", "", "", 3)},
        {"text that means something to a regular expression", "{artist} (.*+?) {title}",
         "A (.*+?) B", false, fieldsOf("A", "B")},
        {"that text is not a pattern", "{artist} (.*+?) {title}", "A (xx) B", false, noFit},
        {"UTF-8 text between the fields", "{artist} — {title}", "Кино — Группа крови", false,
         fieldsOf("Кино", "Группа крови")},
        {"'_' of the fields become spaces", "{artist}_-_{title}", "The_Band_-_My_Song", true,
         fieldsOf("The Band", "My Song")},
        {"the text must stand as it is", "{artist} - {title}", "Band-Song", false, noFit},
        {"text before the first field missing", "[{track}] {title}", "3 Song", false, noFit},
        {"text after the last field missing", "{title} ({year})", "Song 1999", false, noFit},
        {"an empty field fits nothing", "{artist} - {title}", " - Song", false, noFit},
        {"an empty last field fits nothing", "{artist} - {title}", "Band - ", false, noFit},
        {"a year of two digits", "{title} ({year})", "Song (99)", false, noFit},
        {"a year of letters", "{title} ({year})", "Song (live)", false, noFit},
        {"track 1", "{track} {title}", "1 T", false, fieldsOf("", "T", "", "", 1)},
        {"track 01", "{track} {title}", "01 T", false, fieldsOf("", "T", "", "", 1)},
        {"track 001", "{track} {title}", "001 T", false, fieldsOf("", "T", "", "", 1)},
        {"track 255", "{track} {title}", "255 T", false, fieldsOf("", "T", "", "", 255)},
        {"track 0", "{track} {title}", "0 T", false, noFit},
        {"track 00", "{track} {title}", "00 T", false, noFit},
        {"track 256", "{track} {title}", "256 T", false, noFit},
        {"track 0001", "{track} {title}", "0001 T", false, noFit},
        {"track with a sign", "{track} {title}", "+1 T", false, noFit},
        {"a track that is a word", "{track} {title}", "Intro T", false, noFit},
        // "1 2 T": the track cannot be "1 2", so the first space ends it.
        {"a track followed by its text twice", "{track} {title}", "1 2 T", false,
         fieldsOf("", "2 T", "", "", 1)},
    };
    for (const auto& c : cases) {
        const auto parsed = NameFormat(c.pattern).parse(c.stem, c.underscoresToSpaces);
        EXPECT_EQ(describe(parsed), describe(c.expected)) << c.name;
    }
}

// Names full of the pattern's text, as long as a name gets (255 UTF-16 units on Windows, up to
// 765 bytes of UTF-8): each place of each field is tried once, where trying every way of cutting
// such a name would take hours.
TEST(NameFormat, ANameFullOfThePatternsTextIsParsedAtOnce)
{
    // The text between the fields is a single letter that also fills the names below, so nearly
    // every position is a possible cut.
    const NameFormat format("{artist}a{title}a{album}a{track}a{year}");
    // No digit stands anywhere, so no track or year can fit, and parse has to run out of places to
    // try before it gives up.
    EXPECT_FALSE(format.parse(std::string(765, 'a'), false));
    // Again 765 bytes, 758 + 7, but now one reading fits. Artist and title take one letter each
    // and the text after each takes another, four in all. The album gets the remaining 754, since
    // the digits for track and year stand only at the end.
    EXPECT_EQ(describe(format.parse(std::string(758, 'a') + "a1a1999", false)),
              describe(fieldsOf("a", "a", std::string(754, 'a'), "1999", 1)));
}

// build and parse have to agree, or a file named from its tag would give back a different tag.
// Some values contain the pattern's own text: in "A [b] c [255]" the first " [" would leave "b] c
// [255" as the track, which is no number, so the title runs on to the second.
TEST(NameFormat, WhatItBuildsItParsesBack)
{
    static const struct {
        const char* pattern;
        TagFields fields;
    } cases[] = {
        {"{track} {artist} - {title}", fieldsOf("Band", "Song - Remix", "", "", 12)},
        {"{artist} - {album} ({year}) - {track} - {title}",
         fieldsOf("Кино", "Группа крови", "Звезда", "1988", 1)},
        {"{{{year}}} {album}", fieldsOf("", "", "Live {at} home", "2001")},
        {"{title} [{track}]", fieldsOf("", "A [b] c", "", "", 255)},
    };
    for (const auto& c : cases) {
        const NameFormat format(c.pattern);
        // A value with a '_' or a trailing space could not stand in this table: the first comes
        // back as a space when underscores is true, and the second is dropped by build.
        for (const bool underscores : {false, true}) {
            const auto built = format.build(c.fields, underscores);
            // Has to end the test on failure: with a field missing the name is empty, and
            // name.size() - 4 below would wrap round and make substr throw.
            ASSERT_TRUE(built.missing.empty()) << c.pattern;
            const std::string& name = built.name;
            ASSERT_EQ(name.substr(name.size() - 4), ".mp3");
            const auto parsed = format.parse(name.substr(0, name.size() - 4), underscores);
            EXPECT_EQ(describe(parsed), describe(c.fields)) << c.pattern << " as " << name;
        }
    }
}

// bytes has to be exactly one block long. std::copy checks no bounds, so a longer one would be
// written past the end of raw.
Id3v1Block blockOf(const Bytes& bytes)
{
    Id3v1Bytes raw;
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return Id3v1Block(raw);
}

// The comment starts at byte 97, after a marker of 3 bytes, three texts of 30 and a year of 4, so
// its bytes 28 and 29, counted from 0, are bytes 125 and 126 of the block. With both zero there is
// no track; the comment is merely shorter than its field.
TEST(Id3v1Track, ABlockHoldsOneExactlyWhereByte125IsZeroAndByte126IsNot)
{
    static const struct {
        const char* name;
        std::string comment; // the 30 bytes of the comment field
        std::optional<unsigned> track;
    } cases[] = {
        {"ID3v1.1, track 5", std::string(28, 'c') + '\0' + '\x05', 5},
        {"ID3v1.1, track 255, no comment", std::string(29, '\0') + '\xff', 255},
        {"a zero byte and a zero track", std::string(28, 'c') + '\0' + '\0', std::nullopt},
        {"a comment of 30 bytes", std::string(30, 'c'), std::nullopt},
        {"the full signature", std::string(TagSignature) + '\0', std::nullopt},
    };
    for (const auto& c : cases) {
        const auto track = blockOf(makeBlock("T", "A", "", "", c.comment)).track();
        // The track is converted to the table's unsigned, so that a mismatch is printed as a
        // number.
        EXPECT_EQ(track ? std::optional<unsigned>(*track) : std::nullopt, c.track) << c.name;
    }
}

// The conversions on files of a few bytes, with a format.
class FormattedConversions : public ::testing::Test {
protected:
    // The run settings are derived from the global Settings at this point, so a test that needs
    // OverwriteTag sets it before calling run.
    RunSettings run(const NameFormat& format, const TagTextCodec* codec = nullptr)
    {
        RunSettings settings = runSettingsFrom(Settings);
        // The format is held by address, as is the codec. Both have to outlive the settings, so
        // the tests keep them in named variables and pass no temporaries.
        settings.format = &format;
        settings.codec = codec;
        return settings;
    }

    // Name to tag on the file at path, carried out; the file's bytes after it.
    Bytes writeTag(const std::string& path, const RunSettings& settings)
    {
        // The decision carries both the plan and the file it is applied to, so it has to stay
        // alive until applyTagWrite returns.
        auto decision = decideTagWrite(path, settings, fileSystem());
        EXPECT_TRUE(decision.plan) << path;
        // An absent plan is already recorded as a failure. This check keeps it from being
        // dereferenced, and the caller then gets the bytes of a file that was not written.
        if (decision.plan)
            applyTagWrite(*decision.plan, *decision.file);
        return readBytes(path);
    }

    TempDir dir;
    EngineStateGuard state;
};

// A track changes the layout of the comment field: 28 bytes of the signature, a zero byte and the
// number, here 7 from "07". The file had no tag, so album and year, which the format does not
// name, stay empty.
TEST_F(FormattedConversions, ATrackInTheFormatWritesTheId3v11Layout)
{
    const std::string path = dir.file("07 Band - Song.mp3");
    writeMp3(path, kAudioSize);
    // Read before the write, so that the audio can be shown to be unchanged in front of the new
    // block.
    const Bytes before = readBytes(path);
    const NameFormat format("{track} {artist} - {title}");

    const Bytes after = writeTag(path, run(format));
    // Ends the test on a wrong size, since the slices below need a complete block after the audio.
    ASSERT_EQ(after.size(), kAppendedSize);
    EXPECT_EQ(slice(after, 0, kAudioSize), before);
    const Bytes block = slice(after, kAudioSize, kBlockSize);
    Bytes expected = makeBlock("Song", "Band", "", "",
                               std::string(TagSignature.substr(0, 28)) + '\0' + '\x07', 255);
    EXPECT_EQ(block, expected);
}

// Keeping the other fields means the texts of artist, title, album and year. The old comment and
// genre 7 give way to the signature and 255 in both cases, whichever fields the format names.
TEST_F(FormattedConversions, ARewriteWritesTheFieldsTheFormatNamesAndKeepsTheOthers)
{
    // The files of this test already carry a tag, which the run has to be allowed to replace.
    Settings.OverwriteTag = 1;
    const Bytes old = makeBlock("Old title", "Old artist", "Old album", "1970", "a comment", 7);
    static const struct {
        const char* name;
        const char* pattern;
        const char* fileName;
        Bytes expected;
    } cases[] = {
        {"title and track: artist, album and year kept", "{track}. {title}", "12. New.mp3",
         makeBlock("New", "Old artist", "Old album", "1970",
                   std::string(TagSignature.substr(0, 28)) + '\0' + '\x0c', 255)},
        {"album and year, no track: the full signature", "{artist} - {album} ({year})",
         "Band - Album (1999).mp3",
         makeBlock("Old title", "Band", "Album", "1999", std::string(TagSignature), 255)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.fileName);
        writeMp3(path, kAudioSize, old);
        const NameFormat format(c.pattern);
        const Bytes after = writeTag(path, run(format));
        // The size is that of the audio and one block, so the old block was replaced and no second
        // one appended behind it.
        ASSERT_EQ(after.size(), kAppendedSize) << c.name;
        EXPECT_EQ(slice(after, kAudioSize, kBlockSize), c.expected) << c.name;
    }
}

// "Band-Song" has neither a track nor the " - " of the format. That is an ordinary outcome with a
// reason of its own, not an exception, and it is settled from the name alone.
TEST_F(FormattedConversions, ANameThatDoesNotFitIsPassedOverUnopened)
{
    const std::string path = dir.file("Band-Song.mp3");
    writeMp3(path, kAudioSize);
    makeReadOnly(path); // an open for writing would raise
    const NameFormat format("{track} {artist} - {title}");
    const auto decision = decideTagWrite(path, run(format), fileSystem());
    EXPECT_FALSE(decision.plan);
    ASSERT_TRUE(decision.passedOver);
    EXPECT_EQ(decision.passedOver->reason, PassedOverReason::NameOutsideFormat);
}

// kNoNameFromTag comes back both for a tag that lacks fields and for a file without a tag. The
// list of missing fields tells them apart: "track year" in the first case, empty in the second.
TEST_F(FormattedConversions, TagToNameTakesTheId3v11TrackAndSaysWhatTheTagLacks)
{
    const std::string withTrack = dir.file("a.mp3");
    // The zero and the 3 at the end of the comment read as ID3v1.1 track 3, which the name shows
    // as 03.
    writeMp3(withTrack, kAudioSize,
             makeBlock("Song", "Band", "Album", "1999", std::string(28, 'c') + '\0' + '\x03'));
    const std::string signedFull = dir.file("b.mp3"); // as this tool signs without a track
    // The full signature leaves no track in the comment field and the year is empty, so two of the
    // four fields in the format are lacking.
    writeMp3(signedFull, kAudioSize,
             makeBlock("Song", "Band", "", "", std::string(TagSignature), 255));
    const std::string bare = dir.file("c.mp3");
    writeMp3(bare, kAudioSize);
    const NameFormat format("{track} {artist} - {title} ({year})");

    const auto named = decideName(withTrack, run(format), fileSystem());
    EXPECT_EQ(named.name, "03 Band - Song (1999).mp3");
    EXPECT_TRUE(named.missing.empty());
    const auto lacking = decideName(signedFull, run(format), fileSystem());
    EXPECT_EQ(lacking.name, kNoNameFromTag);
    EXPECT_EQ(describe(lacking.missing), "track year");
    // A file without a block has no tag to lack anything.
    const auto none = decideName(bare, run(format), fileSystem());
    EXPECT_EQ(none.name, kNoNameFromTag);
    EXPECT_TRUE(none.missing.empty());
}

TEST_F(FormattedConversions, FieldsGoThroughTheTagCodecBothWays)
{
    // Needed for the second half, where the file to be written already has a block with other
    // values.
    Settings.OverwriteTag = 1;
    const CodePageCodec codec("cp1251", TagTextMode::UserCodePage);
    const std::string album = "\xC7\xE2\xE5\xE7\xE4\xE0"; // Звезда in cp1251
    const std::string path = dir.file("a.mp3");
    writeMp3(path, kAudioSize, makeBlock("T", "\xCA\xE8\xED\xEE", album, "1988")); // Кино
    const NameFormat format("{artist} - {album} ({year})");
    // Reading direction: the cp1251 bytes of the block are decoded into a UTF-8 name. The title is
    // left out because the format does not name it.
    EXPECT_EQ(decideName(path, run(format, &codec), fileSystem()).name, "Кино - Звезда (1988).mp3");

    // Writing direction: the UTF-8 name has to end in the same cp1251 bytes, 4 for the artist and
    // 6 for the album. UTF-8 would need two bytes for each of these letters, in fields of a fixed
    // width.
    const std::string named = dir.file("Кино - Звезда (1988).mp3");
    writeMp3(named, kAudioSize, makeBlock("T", "x", "y", "2000"));
    const Bytes after = writeTag(named, run(format, &codec));
    // The comparison covers the full width of the field, so remains of an older text behind the
    // new one would show.
    EXPECT_EQ(slice(after, kAudioSize + kArtistOffset, kTextWidth),
              field("\xCA\xE8\xED\xEE", kTextWidth));
    EXPECT_EQ(slice(after, kAudioSize + kAlbumOffset, kTextWidth), field(album, kTextWidth));
    // Digits are the same bytes in cp1251 as in UTF-8, and four of them fill the year field with
    // no room for a closing zero.
    EXPECT_EQ(slice(after, kAudioSize + kYearOffset, kYearWidth), toBytes("1988"));
}

} // namespace
} // namespace veltrano
