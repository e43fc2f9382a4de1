/*
 * Builds, recognises and edits the 128 bytes of an ID3v1 block, kept in one array that the methods
 * address by fixed offsets. The text setters change only their own field; one of the two sign
 * calls then fills the comment and genre, so a block about to be written needs both steps.
 */
#include "engine/id3v1_block.h"

#include "engine/text.h"

#include <algorithm>

namespace veltrano {

using namespace id3v1;

Id3v1Block::Id3v1Block() : m_bytes{}
{
    std::copy(kMarker.begin(), kMarker.end(), m_bytes.begin() + kMarkerOffset);
    m_bytes[kGenreOffset] = kNoGenre;
}

bool Id3v1Block::hasMarker() const
{
    return std::equal(kMarker.begin(), kMarker.end(), m_bytes.begin() + kMarkerOffset);
}

bool endsInId3v1Block(const Id3v1Bytes& last, std::string_view lead)
{
    if (!Id3v1Block(last).hasMarker())
        return false;
    const std::string_view bytes(reinterpret_cast<const char*>(last.data()), last.size());
    const std::string_view footer = bytes.substr(bytes.size() - apev2::kFooterSize);
    if (footer.substr(0, apev2::kPreamble.size()) == apev2::kPreamble)
        return false;
    // The marker in the middle of a preamble that begins before it.
    const std::size_t before = apev2::kMarkerInPreamble;
    if (lead.size() < before)
        return true;
    // Joins three bytes of lead to the block's first five: "APE" and "TAGEX" make a preamble,
    // while a title that merely begins with "EX" does not.
    const std::string preamble = std::string(lead.substr(lead.size() - before)) +
                                 std::string(bytes.substr(0, apev2::kPreamble.size() - before));
    return preamble != apev2::kPreamble;
}

void Id3v1Block::sign()
{
    writeText(kCommentOffset, TagSignature);
    m_bytes[kGenreOffset] = kNoGenre;
}

void Id3v1Block::signWithTrack(std::uint8_t track)
{
    // writeText zeroes the whole 30-byte comment, track byte included, so the track has to be
    // stored after it.
    writeText(kCommentOffset, TagSignature.substr(0, kTrackCommentWidth));
    m_bytes[kTrackMarkOffset] = 0;
    m_bytes[kTrackOffset] = track;
    m_bytes[kGenreOffset] = kNoGenre;
}

std::optional<std::uint8_t> Id3v1Block::track() const
{
    if (m_bytes[kTrackMarkOffset] != 0 || m_bytes[kTrackOffset] == 0)
        return std::nullopt;
    return m_bytes[kTrackOffset];
}

std::string Id3v1Block::readText(std::size_t offset, std::size_t width) const
{
    std::string text;
    // A zero byte is skipped and does not end the text: 'A', 0, 'B' reads as "AB".
    for (std::size_t i = offset; i < offset + width; ++i)
        if (m_bytes[i] != 0)
            text.push_back(static_cast<char>(m_bytes[i]));
    return text;
}

void Id3v1Block::writeText(std::size_t offset, std::string_view text, std::size_t width)
{
    const std::string_view kept = cutUtf8(text, width);
    auto field = m_bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    // Clearing the full width first leaves nothing of a longer old text behind a shorter new one.
    std::fill_n(field, width, std::uint8_t{0});
    std::copy(kept.begin(), kept.end(), field);
}

} // namespace veltrano
