#pragma once

// The ID3v1 block: the last 128 bytes of an MP3 file.
//
//   offset width field
//        0     3 marker   "TAG", exact and upper case
//        3    30 title
//       33    30 artist
//       63    30 album    zeros in a new block; otherwise left as it is
//       93     4 year     zeros in a new block; otherwise left as it is
//       97    30 comment  always written with TagSignature and a zero byte
//      127     1 genre    always written as 255 (no genre)
//
// ID3v1.1 keeps a track number in the comment's last two bytes: a zero byte at 125, the track
// (1 to 255) at 126. A block holds a track exactly when byte 125 is zero and byte 126 is not;
// the full signature leaves byte 125 non-zero, so a block signed so holds none. Only the
// command line, and only where a name format names {track}, writes that form (signWithTrack).
//
// Text fields are raw 8-bit bytes. Written: the first 30 bytes of the text (never ending inside
// a UTF-8 character), zero-padded. Read: every non-zero byte of the field, in order.
//
// The last 128 bytes beginning with "TAG" are not always such a block: an APEv2 tag (written by
// Musepack and Monkey's Audio taggers, and added to MP3 files by some) ends the file in a
// 32-byte footer and may begin with a header of the same form, both opening with "APETAGEX",
// whose bytes 3 to 5 read "TAG". An APEv2 tag comes before an ID3v1 block, never after it, so
// a file whose last 32 bytes are an APEv2 footer has no block, and neither has a file whose
// "TAG" at its size - 128 is the middle of an "APETAGEX" (a header or footer that begins 3
// bytes before); the other readers decide it the same way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

namespace id3v1 {
inline constexpr std::size_t kBlockSize = 128;
inline constexpr std::size_t kMarkerOffset = 0;
inline constexpr std::size_t kMarkerWidth = 3;
inline constexpr std::size_t kTitleOffset = 3;
inline constexpr std::size_t kArtistOffset = 33;
inline constexpr std::size_t kAlbumOffset = 63;
inline constexpr std::size_t kYearOffset = 93;
inline constexpr std::size_t kCommentOffset = 97;
inline constexpr std::size_t kGenreOffset = 127;
inline constexpr std::size_t kTextWidth = 30;
inline constexpr std::size_t kYearWidth = 4;
inline constexpr std::size_t kTrackMarkOffset = 125; // zero in an ID3v1.1 block
inline constexpr std::size_t kTrackOffset = 126;
inline constexpr std::size_t kTrackCommentWidth = kTrackMarkOffset - kCommentOffset; // 28
inline constexpr std::uint8_t kNoGenre = 255;
inline constexpr std::string_view kMarker = "TAG";

static_assert(kTitleOffset == kMarkerOffset + kMarkerWidth);
static_assert(kArtistOffset == kTitleOffset + kTextWidth);
static_assert(kAlbumOffset == kArtistOffset + kTextWidth);
static_assert(kYearOffset == kAlbumOffset + kTextWidth);
static_assert(kCommentOffset == kYearOffset + kYearWidth);
static_assert(kGenreOffset == kCommentOffset + kTextWidth);
static_assert(kBlockSize == kGenreOffset + 1);
static_assert(kTrackOffset == kTrackMarkOffset + 1 && kGenreOffset == kTrackOffset + 1);
} // namespace id3v1

namespace apev2 {
inline constexpr std::string_view kPreamble = "APETAGEX"; // opens a header and a footer
inline constexpr std::size_t kFooterSize = 32;
// How far before the ID3v1 marker an "APETAGEX" would begin whose "TAG" it is.
inline constexpr std::size_t kMarkerInPreamble = 3;
static_assert(kPreamble.substr(kMarkerInPreamble, 3) == id3v1::kMarker);
} // namespace apev2

// The maker's signature, written into the comment field of every block the tool writes.
inline constexpr std::string_view TagSignature = "vltr https://veltrano.org/tag";
static_assert(TagSignature.size() == 29);

using Id3v1Bytes = std::array<std::uint8_t, id3v1::kBlockSize>;

// True when a file ends in an ID3v1 block: last, its last 128 bytes, begin with the marker and
// are no part of an APEv2 tag (see above). lead holds the bytes just before them, up to
// apev2::kMarkerInPreamble of them (fewer, or none, in a file shorter than that).
bool endsInId3v1Block(const Id3v1Bytes& last, std::string_view lead);

class Id3v1Block {
public:
    // A new block: marker, empty fields, genre 255.
    Id3v1Block();
    explicit Id3v1Block(const Id3v1Bytes& bytes) : m_bytes(bytes) {}

    bool hasMarker() const;
    std::string title() const { return readText(id3v1::kTitleOffset); }
    std::string artist() const { return readText(id3v1::kArtistOffset); }
    std::string album() const { return readText(id3v1::kAlbumOffset); }
    std::string year() const { return readText(id3v1::kYearOffset, id3v1::kYearWidth); }
    // The ID3v1.1 track; nothing where the block holds none.
    std::optional<std::uint8_t> track() const;

    void setTitle(std::string_view text) { writeText(id3v1::kTitleOffset, text); }
    void setArtist(std::string_view text) { writeText(id3v1::kArtistOffset, text); }
    void setAlbum(std::string_view text) { writeText(id3v1::kAlbumOffset, text); }
    void setYear(std::string_view text) { writeText(id3v1::kYearOffset, text, id3v1::kYearWidth); }
    // The tool's mark on every block it writes: the signature comment and no genre.
    void sign();
    // The same mark in the ID3v1.1 form: the signature cut to 28 bytes, a zero byte, track
    // (1 to 255), no genre.
    void signWithTrack(std::uint8_t track);

    const Id3v1Bytes& bytes() const { return m_bytes; }

private:
    std::string readText(std::size_t offset, std::size_t width = id3v1::kTextWidth) const;
    void writeText(std::size_t offset, std::string_view text,
                   std::size_t width = id3v1::kTextWidth);

    Id3v1Bytes m_bytes;
};

} // namespace veltrano
