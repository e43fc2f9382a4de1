#pragma once

// The ID3v2 tag at the start of an MP3 file, read and rendered through TagLib over bytes that
// our own code has read (so every read and write of the file goes through the run's FileSystem).
//
//   offset width field
//        0     3 marker   "ID3"
//        3     1 major version: 2, 3 or 4
//        4     1 revision
//        5     1 flags    0x10: a footer follows the tag (version 4 only)
//        6     4 size     of what follows the header, footer not included: 7 bits a byte
//                         ("syncsafe"), the highest first
//       10     * extended header, frames, padding (zeros)
//   10+size   10 footer, where the flag says so: "3DI" and the header's other fields
//
// Only the header is read here: where the tag lies is all a run needs before it decides to read
// it. The frames are TagLib's to read and to write. Artist, title, album, year and track are
// the text frames TPE1, TIT2, TALB, TDRC (TYER in version 3) and TRCK. A frame in ISO-8859-1 is
// taken as the bytes it holds and read through the run's tag text codec, as the ID3v1 block's
// fields are (in practice such frames often hold the user's code page); frames in UTF-16 and
// UTF-8 are Unicode already. A frame written is written in Unicode: UTF-16 in version 3, UTF-8
// in version 4. Every other frame is kept as TagLib reads and renders it; the version is kept.
// Version 2 (three-letter frames) is read but never written: TagLib renders only 3 and 4.

#include "engine/tag_fields.h"
#include "engine/tag_text_codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

namespace id3v2 {
inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kFooterSize = 10;
inline constexpr std::size_t kVersionOffset = 3;
inline constexpr std::size_t kFlagsOffset = 5;
inline constexpr std::size_t kSizeOffset = 6;
inline constexpr std::size_t kSizeWidth = 4;
inline constexpr std::uint8_t kFooterFlag = 0x10;
inline constexpr std::string_view kMarker = "ID3";
// The largest size the header's 28 bits can give.
inline constexpr std::uint64_t kMaxSize = (std::uint64_t{1} << 28) - 1;
// The padding a tag gets where it is written anew (it does not fit the room of the old one, or
// the file had none), so that a later change of a few characters fits in place.
inline constexpr std::size_t kNewPadding = 1024;
// The version of a tag made for a file that had none: 2.3, the one every reader reads
// (Windows' own file properties among them), its text in UTF-16.
inline constexpr unsigned kNewVersion = 3;
static_assert(kSizeOffset + kSizeWidth == kHeaderSize);
} // namespace id3v2

// Where an ID3v2 tag lies: from the start of the file up to end (header, frames, padding and
// footer), in the given major version.
struct Id3v2Location {
    unsigned version = 0;
    std::uint64_t end = 0;
    bool footer = false;
    bool operator==(const Id3v2Location&) const = default;
};

// The location told by a file's first bytes (head: up to id3v2::kHeaderSize of them), or
// nothing when they are no ID3v2 header: too few of them, no marker, a version or revision of
// 0xFF, a size byte with its top bit set. A tag may claim to reach beyond the file's end; the
// caller compares end with the file's size (a tag cut short is damaged: see Id3v2Tag::parse).
std::optional<Id3v2Location> locateId3v2(std::string_view head);

// Which fields a write sets.
struct TagFieldSet {
    bool artist = false;
    bool title = false;
    bool album = false;
    bool year = false;
    bool track = false;
    bool operator==(const TagFieldSet&) const = default;
};
inline constexpr TagFieldSet kArtistAndTitle{true, true, false, false, false};

// One ID3v2 tag as TagLib has parsed it.
class Id3v2Tag {
public:
    // A new, empty tag of id3v2::kNewVersion, for a file that has none.
    Id3v2Tag();
    ~Id3v2Tag();
    Id3v2Tag(Id3v2Tag&&) noexcept;
    Id3v2Tag& operator=(Id3v2Tag&&) noexcept;

    // The tag in bytes: a file's first location.end bytes. Nothing when they are not a whole
    // tag: no header, fewer bytes than the header's size gives, or frames TagLib cannot read at
    // all (a tag that reads, yet holds no frame, is a tag all the same).
    static std::optional<Id3v2Tag> parse(std::string_view bytes);
    // The first bytes of a tag, for its fields alone (a tag's pictures may take megabytes): the
    // frames that lie whole within them are read, the rest is not there. Nothing where they hold
    // no header of a version up to 4.
    static std::optional<Id3v2Tag> parseStart(std::string_view bytes);

    unsigned version() const;
    // Read whole (parse), not from its first bytes alone (parseStart).
    bool whole() const;
    // Read whole, in version 3 or 4: what TagLib can render.
    bool writable() const;

    // The fields the tag holds, as name text: a field whose frame is missing or empty is empty
    // (the track none; a track is the number before any "/", 1 to 255). A frame in ISO-8859-1
    // goes through codec->fromTag with its bytes (without a codec they are taken as they stand);
    // nothing when the codec cannot read one of the five (it has been told, with path).
    std::optional<TagFields> fields(const TagTextCodec* codec, const std::string& path) const;

    // The fields of which set, set as fields gives them (an empty text, or no track, removes the
    // frame). Text that is not UTF-8 is taken as the bytes of the user's code page through
    // codec->fromTag, as a name's bytes are elsewhere; nothing when it cannot be read so.
    // Changes only this tag in memory.
    bool setFields(const TagFields& fields, TagFieldSet set, const TagTextCodec* codec,
                   const std::string& path);

    // The tag rendered in its version, made to fill room bytes (the old tag's place: its
    // location.end) where it fits there, the rest zero padding and the header's size set to
    // match, a footer left out; else (or with room 0) rendered with id3v2::kNewPadding of
    // padding. Empty when the tag is not writable, or would be larger than the header can say.
    std::string render(std::uint64_t room) const;

private:
    struct Parsed;
    explicit Id3v2Tag(std::unique_ptr<Parsed> parsed);
    std::unique_ptr<Parsed> m_parsed;
};

} // namespace veltrano
