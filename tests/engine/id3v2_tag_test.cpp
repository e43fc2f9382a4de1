/*
 * Exercises how ID3v2 tags are located, read and written, on tags built in memory. Bare headers go
 * to locateId3v2, and whole tags through Id3v2Tag::parse and fields, with and without a text
 * codec. The rendering tests follow the full path of parse, setFields, render and a second parse,
 * so what was written is judged by reading it back. The room passed to render decides the size: a
 * result that fits is padded to exactly that room, and one that does not gets kNewPadding zero
 * bytes after its frames. An empty string from render means the tag cannot be written.
 */
#include "engine/id3v2_tag.h"
#include "engine/tag_codec.h"
#include "id3v2_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrano {
namespace {

using test::utf16le;

std::string frame(unsigned version, const std::string& id, const std::string& data)
{
    return test::id3v2Frame(version, id, data);
}
std::string textFrame(unsigned version, const std::string& id, char encoding,
                      const std::string& text)
{
    return test::id3v2TextFrame(version, id, encoding, text);
}
std::string tag(unsigned version, const std::string& frames, std::size_t padding,
                std::uint8_t flags = 0)
{
    return test::id3v2Tag(version, frames, padding, flags);
}

// The four size bytes carry seven bits each, so 02 01 is 2 * 128 + 1 = 257, and the ten header
// bytes bring the end to 267. A version 4 footer adds ten more: 10 + 127 + 10 = 147. A size byte
// of 0x80 breaks the seven-bit rule, and the bytes are then no tag header at all.
TEST(Id3v2LocationTest, HeaderTellsWhereTheTagEnds)
{
    static const struct {
        const char* name;
        // The length is passed explicitly because the heads contain zero bytes, at which a string
        // made from the bare literal would end.
        std::string head;
        std::optional<Id3v2Location> expected;
    } cases[] = {
        {"version 3", std::string("ID3\x03\x00\x00\x00\x00\x02\x01", 10), {{3, 10 + 257, false}}},
        {"version 4 with footer",
         std::string("ID3\x04\x00\x10\x00\x00\x00\x7F", 10),
         {{4, 10 + 127 + 10, true}}},
        {"footer flag of version 3 means nothing",
         std::string("ID3\x03\x00\x10\x00\x00\x00\x05", 10),
         {{3, 15, false}}},
        {"largest size",
         std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10),
         {{4, 10 + id3v2::kMaxSize, false}}},
        {"version 2", std::string("ID3\x02\x00\x00\x00\x00\x00\x00", 10), {{2, 10, false}}},
        {"size byte with its top bit", std::string("ID3\x03\x00\x00\x00\x00\x80\x00", 10),
         std::nullopt},
        {"version 0xFF", std::string("ID3\xFF\x00\x00\x00\x00\x00\x00", 10), std::nullopt},
        {"revision 0xFF", std::string("ID3\x03\xFF\x00\x00\x00\x00\x00", 10), std::nullopt},
        {"marker in small letters", std::string("id3\x03\x00\x00\x00\x00\x00\x00", 10),
         std::nullopt},
        {"nine bytes", std::string("ID3\x03\x00\x00\x00\x00\x00", 9), std::nullopt},
        {"audio", std::string("\xFF\xFB\x90\x00\x00\x00\x00\x00\x00\x00", 10), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locateId3v2(c.head), c.expected) << c.name;
}

// Values are reduced on reading: "3/12" gives track 3 and "1997-09-22" gives the year 1997. A
// track of 256 gives no track, but the tag still parses and its fields are still returned.
TEST(Id3v2TagTest, FieldsReadFromEachEncoding)
{
    const auto cp1251 = makeTagCodec("cp1251", TagTextMode::Exact);
    static const struct {
        const char* name;
        std::string bytes;
        // Used for text marked as ISO-8859-1 (encoding byte 0): CA E8 becomes Cyrillic through
        // cp1251 and comes back unchanged when this is null.
        const TagTextCodec* codec;
        TagFields expected;
    } cases[] = {
        {"version 3, UTF-16",
         tag(3,
             textFrame(3, "TPE1", 1, utf16le(u"Кино")) +
                 textFrame(3, "TIT2", 1, utf16le(u"Звезда")) + textFrame(3, "TALB", 0, "Album") +
                 textFrame(3, "TYER", 0, "1988") + textFrame(3, "TRCK", 0, "3/12"),
             64),
         nullptr,
         {"Кино", "Звезда", "Album", "1988", 3}},
        {"version 4, UTF-8, a date and a track of its own",
         tag(4,
             textFrame(4, "TPE1", 3, "Björk") + textFrame(4, "TIT2", 3, "Jóga") +
                 textFrame(4, "TDRC", 3, "1997-09-22") + textFrame(4, "TRCK", 3, "7"),
             0),
         nullptr,
         {"Björk", "Jóga", "", "1997", 7}},
        {"ISO-8859-1 frames read through the code page",
         tag(3, textFrame(3, "TPE1", 0, "\xCA\xE8\xED\xEE") + textFrame(3, "TIT2", 0, "Song"), 16),
         cp1251.get(),
         {"Кино", "Song", "", "", std::nullopt}},
        {"ISO-8859-1 frames without a codec: bytes as they stand",
         tag(3, textFrame(3, "TPE1", 0, "\xCA\xE8"), 16),
         nullptr,
         {"\xCA\xE8", "", "", "", std::nullopt}},
        {"track out of range and not a number",
         tag(4, textFrame(4, "TRCK", 3, "256"), 4),
         nullptr,
         {"", "", "", "", std::nullopt}},
        {"a tag without frames", tag(3, "", 100), nullptr, {}},
    };
    for (const auto& c : cases) {
        // Bytes follow the tag as audio does in a file, so parse has to stop at the end the size
        // field gives and not take them for frames.
        const auto parsed = Id3v2Tag::parse(c.bytes + "audio");
        ASSERT_TRUE(parsed) << c.name;
        const auto fields = parsed->fields(c.codec, "x.mp3");
        // Fields are empty as a whole when a frame's text cannot be decoded. A frame that is
        // merely absent gives an empty string or no track instead.
        ASSERT_TRUE(fields) << c.name;
        EXPECT_EQ(fields->artist, c.expected.artist) << c.name;
        EXPECT_EQ(fields->title, c.expected.title) << c.name;
        EXPECT_EQ(fields->album, c.expected.album) << c.name;
        EXPECT_EQ(fields->year, c.expected.year) << c.name;
        EXPECT_EQ(fields->track, c.expected.track) << c.name;
    }
}

// parse demands all the bytes the header promises, so one byte less fails even when it is padding.
// parseStart accepts such a beginning, but the tag it gives can be read and not rendered.
TEST(Id3v2TagTest, WholeTagsOnly)
{
    const std::string whole = tag(3, textFrame(3, "TIT2", 0, "Song"), 8);
    EXPECT_TRUE(Id3v2Tag::parse(whole));
    EXPECT_FALSE(Id3v2Tag::parse(whole.substr(0, whole.size() - 1))) << "cut short";
    // Its first bytes read as far as they go, and are never written.
    const std::string framesCut = tag(3, textFrame(3, "TPE1", 0, "A") + frame(3, "PRIV", "xyz"), 8);
    // Ten bytes off the end take the 8 of padding and the last 2 of the PRIV data, so the tag
    // stops inside its second frame while TPE1 is complete.
    const auto start = Id3v2Tag::parseStart(framesCut.substr(0, framesCut.size() - 10));
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->whole());
    EXPECT_FALSE(start->writable());
    EXPECT_EQ(start->fields(nullptr, "x.mp3")->artist, "A");
    // The room offered is that of the full tag, so the empty result comes from the tag being
    // incomplete and not from a lack of space.
    EXPECT_EQ(start->render(framesCut.size()), "");
    EXPECT_FALSE(Id3v2Tag::parse("audio, no tag"));
    // A frame the code page cannot read leaves the fields unread, and the codec is told.
    int told = 0;
    const auto utf8 = makeTagCodec("utf-8", TagTextMode::Exact,
                                   [&](const std::string&, const TagTextProblem&) { ++told; });
    // FF can begin no UTF-8 sequence, so the text fails while the tag's structure is sound: parse
    // succeeds and fields gives nothing. One bad frame is reported once.
    const auto notUtf8 = Id3v2Tag::parse(tag(3, textFrame(3, "TPE1", 0, "\xFF\xFE\xFD"), 0));
    ASSERT_TRUE(notUtf8);
    EXPECT_FALSE(notUtf8->fields(utf8.get(), "x.mp3"));
    EXPECT_EQ(told, 1);
}

class Id3v2RenderTest : public ::testing::Test {
protected:
    // Frames of a tag other taggers wrote, which a write of artist and title keeps byte for
    // byte (TagLib may put them in another order).
    static std::vector<std::string> otherFrames(unsigned version)
    {
        // Decoding these and writing them anew could change their bytes, for instance the high
        // bytes under encoding 0 in TALB or the zero bytes in PRIV. Finding them unchanged after a
        // write shows they were copied.
        return {textFrame(version, "TALB", 0, "\xC0\xEB\xFC\xE1\xEE\xEC"), // cp1251, never read
                frame(version, "PRIV", std::string("owner\0\x01\x02\x00\x03", 10)),
                textFrame(version, "TCOM", 1, utf16le(u"Цой"))};
    }
    static std::string joined(const std::vector<std::string>& frames)
    {
        std::string out;
        for (const auto& f : frames)
            out += f;
        return out;
    }

    // room is the number of bytes the tag may take, header included. No codec is passed, so the
    // texts in fields must already be UTF-8.
    static std::string render(const std::string& bytes, const TagFields& fields, std::uint64_t room)
    {
        auto parsed = Id3v2Tag::parse(bytes);
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded
        // here, and the early return keeps an empty optional from being dereferenced.
        EXPECT_TRUE(parsed);
        if (!parsed)
            return {};
        EXPECT_TRUE(parsed->setFields(fields, kArtistAndTitle, nullptr, "x.mp3"));
        return parsed->render(room);
    }
};

// The 200 bytes of padding absorb the longer text, so the tag keeps its size and the audio behind
// it need not move. New text takes a Unicode encoding the tag's version knows: UTF-16 (1) for
// version 3, UTF-8 (3) for version 4.
TEST_F(Id3v2RenderTest, FitsInPlaceInItsVersionAndEncoding)
{
    static const struct {
        unsigned version;
        char encoding; // of the frames written
    } cases[] = {{3, 1}, {4, 3}};
    for (const auto& c : cases) {
        const std::string old =
            tag(c.version,
                textFrame(c.version, "TPE1", 0, "Old") + joined(otherFrames(c.version)) +
                    textFrame(c.version, "TIT2", 0, "Old title"),
                200);
        const std::string rendered = render(old, {"Кино", "Звезда", "", "", {}}, old.size());
        ASSERT_EQ(rendered.size(), old.size()) << c.version;
        EXPECT_EQ(rendered.substr(0, 6), old.substr(0, 6)) << "marker, version, flags";
        EXPECT_EQ(locateId3v2(rendered)->end, old.size()) << "size field unchanged";
        // Frames not written keep their bytes; the written ones are in Unicode.
        for (const auto& other : otherFrames(c.version))
            EXPECT_NE(rendered.find(other), std::string::npos) << c.version << " " << other;
        const auto artist = rendered.find("TPE1");
        ASSERT_NE(artist, std::string::npos);
        // A frame header is ten bytes, four of ID, four of size and two of flags, so offset 10 is
        // the first data byte, the encoding.
        EXPECT_EQ(rendered[artist + 10], c.encoding) << c.version;

        const auto back = Id3v2Tag::parse(rendered);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->version(), c.version);
        const auto fields = back->fields(nullptr, "x.mp3");
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->artist, "Кино");
        EXPECT_EQ(fields->title, "Звезда");
    }
}

TEST_F(Id3v2RenderTest, TooBigForItsRoomGrowsWithPadding)
{
    const std::string old = tag(4, textFrame(4, "TPE1", 3, "A") + textFrame(4, "TIT2", 3, "T"), 0);
    const std::string longTitle(300, 'x');
    const std::string rendered = render(old, {"A", longTitle, "", "", {}}, old.size());
    // The limit is passed by more than the padding because the frames have grown as well: the
    // title goes from 1 byte to 300.
    ASSERT_GT(rendered.size(), old.size() + id3v2::kNewPadding);
    EXPECT_EQ(locateId3v2(rendered)->end, rendered.size());
    EXPECT_EQ(rendered.substr(rendered.size() - id3v2::kNewPadding),
              std::string(id3v2::kNewPadding, '\0'));
    EXPECT_EQ(Id3v2Tag::parse(rendered)->fields(nullptr, "x.mp3")->title, longTitle);

    // Where the frames fill the room to its last byte, they still fit.
    const std::string exact = render(old, {"A", "T", "", "", {}}, 0);
    // A room of 0 fits nothing, so exact is header and frames plus kNewPadding, and taking the
    // padding off leaves the smallest size possible. With that room the tag has no padding; with
    // one byte less it gets the full kNewPadding.
    const std::size_t framesEnd = exact.size() - id3v2::kNewPadding;
    EXPECT_EQ(render(old, {"A", "T", "", "", {}}, framesEnd).size(), framesEnd);
    EXPECT_EQ(render(old, {"A", "T", "", "", {}}, framesEnd - 1).size(),
              framesEnd + id3v2::kNewPadding);
}

// The size field does not count the ten bytes of a footer. With the footer gone it has to rise by
// 10 for the tag to end at the same place; otherwise the last ten bytes would fall outside the
// tag.
TEST_F(Id3v2RenderTest, FooterRoomBecomesPadding)
{
    const std::string old =
        tag(4, textFrame(4, "TPE1", 3, "A") + textFrame(4, "TIT2", 3, "T"), 50, id3v2::kFooterFlag);
    const std::string rendered = render(old, {"B", "U", "", "", {}}, old.size());
    ASSERT_EQ(rendered.size(), old.size());
    const auto location = locateId3v2(rendered);
    EXPECT_FALSE(location->footer);
    EXPECT_EQ(location->end, old.size());
}

// The flag "discard this frame when the tag is altered" (0x40 in version 4's status byte) holds
// for a frame the write leaves as it is, not for the text it writes.
TEST_F(Id3v2RenderTest, FrameMarkedForDiscardStillTakesTheText)
{
    std::string artist = textFrame(4, "TPE1", 3, "Old");
    // Byte 8 comes after the four ID and four size bytes and is the first of the two flag bytes.
    artist[8] = '\x40';
    std::string other = textFrame(4, "TCOM", 3, "Composer");
    other[8] = '\x40';
    const std::string old = tag(4, artist + other + textFrame(4, "TIT2", 3, "T"), 40);
    const auto back = Id3v2Tag::parse(render(old, {"New", "T2", "", "", {}}, old.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fields(nullptr, "x.mp3")->artist, "New");
}

// An empty value for a field being written removes its frame; it does not mean that the old text
// is kept.
TEST_F(Id3v2RenderTest, EmptyFieldRemovesItsFrame)
{
    const std::string old = tag(3, textFrame(3, "TPE1", 0, "A") + textFrame(3, "TIT2", 0, "T"), 20);
    const std::string rendered = render(old, {"", "T2", "", "", {}}, old.size());
    EXPECT_EQ(rendered.find("TPE1"), std::string::npos);
    EXPECT_EQ(Id3v2Tag::parse(rendered)->fields(nullptr, "x.mp3")->title, "T2");
}

TEST_F(Id3v2RenderTest, VersionTwoIsNotWritten)
{
    // The size 0x0D is 13: a frame of 9 bytes and 4 of padding. A version 2 frame has a
    // three-letter ID and a three-byte size, here 3 for the encoding byte and "Hi".
    const std::string old = std::string("ID3\x02\x00\x00\x00\x00\x00\x0D", 10) + "TT2" +
                            std::string("\x00\x00\x03\x00Hi", 6) + std::string(4, '\0');
    auto parsed = Id3v2Tag::parse(old);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fields(nullptr, "x.mp3")->title, "Hi");
    EXPECT_FALSE(parsed->writable());
    EXPECT_EQ(parsed->render(old.size()), "");
}

// A tag that was not parsed has no version to keep and no room to reuse, so render(0) gives a
// complete version 3 tag with new padding.
TEST_F(Id3v2RenderTest, NewTagIsVersionThree)
{
    Id3v2Tag made;
    ASSERT_TRUE(made.setFields({"A", "T", "", "", {}}, kArtistAndTitle, nullptr, "x.mp3"));
    const std::string rendered = made.render(0);
    EXPECT_EQ(locateId3v2(rendered), (Id3v2Location{3, rendered.size(), false}));
    EXPECT_EQ(Id3v2Tag::parse(rendered)->fields(nullptr, "x.mp3")->artist, "A");
}

// The artist arrives as cp1251 bytes, and the codec turns it into Unicode before it is stored,
// which is why it reads back without a codec. With no codec such bytes cannot be stored as
// Unicode, and setFields returns false.
TEST_F(Id3v2RenderTest, NameBytesNotUtf8GoThroughTheCodePage)
{
    const auto cp1251 = makeTagCodec("cp1251", TagTextMode::UserCodePage);
    Id3v2Tag made;
    ASSERT_TRUE(made.setFields({"\xCA\xE8\xED\xEE", "T", "", "", {}}, kArtistAndTitle, cp1251.get(),
                               "x.mp3"));
    EXPECT_EQ(Id3v2Tag::parse(made.render(0))->fields(nullptr, "x.mp3")->artist, "Кино");
    Id3v2Tag raw;
    EXPECT_FALSE(raw.setFields({"\xCA\xE8", "T", "", "", {}}, kArtistAndTitle, nullptr, "x.mp3"));
}

} // namespace
} // namespace veltrano
