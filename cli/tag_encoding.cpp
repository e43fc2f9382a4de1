/*
 * Converts tag text between an encoding chosen on the command line and UTF-8, and maps the
 * encodings to and from their command-line names. Each codec holds two converters, one for each
 * direction. decode and encode fail without a word, while fromTag and toTag build on them and tell
 * the failure handler why a text was turned down. toTag applies its limit after the conversion, so
 * the limit counts bytes of the tag and not of the UTF-8 name.
 */
#include "cli/tag_encoding.h"

#include "cli/output.h"
#include "engine/text.h"

#include <algorithm>

namespace veltrano::cli {

namespace {

// Raw shares the UTF-8 answer only so that each value has one; a codec must not be made for it.
const char* iconvName(TagEncoding encoding)
{
    switch (encoding) {
    case TagEncoding::Cp1251:
        return "CP1251";
    case TagEncoding::Latin1:
        return "ISO-8859-1";
    case TagEncoding::Utf8:
    case TagEncoding::Raw:
        break;
    }
    return "UTF-8";
}

// The UTF-8 character that starts at offset, for a message.
std::string characterAt(std::string_view text, std::size_t offset)
{
    std::size_t end = offset + 1;
    // Takes in the continuation bytes, whose top two bits are 10, up to four bytes in all. For C3
    // A9, end moves from offset + 1 to offset + 2, as A9 & C0 is 80.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
           end - offset < 4)
        ++end;
    return std::string(text.substr(offset, end - offset));
}

} // namespace

// The match is exact, case included: "UTF-8" gives nothing.
std::optional<TagEncoding> parseTagEncoding(std::string_view name)
{
    if (name == "raw")
        return TagEncoding::Raw;
    if (name == "cp1251")
        return TagEncoding::Cp1251;
    if (name == "latin1")
        return TagEncoding::Latin1;
    if (name == "utf-8")
        return TagEncoding::Utf8;
    return std::nullopt;
}

const char* tagEncodingName(TagEncoding encoding)
{
    switch (encoding) {
    case TagEncoding::Raw:
        return "raw";
    case TagEncoding::Cp1251:
        return "cp1251";
    case TagEncoding::Latin1:
        return "latin1";
    case TagEncoding::Utf8:
        break;
    }
    return "utf-8";
}

// Each converter takes the target encoding first and the source second.
IconvCodec::IconvCodec(TagEncoding encoding, FailureHandler onFailure)
    : m_encoding(encoding), m_onFailure(std::move(onFailure)),
      m_decoder("UTF-8", iconvName(encoding)), m_encoder(iconvName(encoding), "UTF-8")
{
}

std::optional<std::string> IconvCodec::decode(std::string_view bytes) const
{
    return m_decoder.convert(bytes, nullptr);
}

std::optional<std::string> IconvCodec::encode(std::string_view text, std::size_t* failedAt) const
{
    return m_encoder.convert(text, failedAt);
}

std::optional<std::string> IconvCodec::fromTag(std::string_view bytes,
                                               const std::string& path) const
{
    auto text = decode(bytes);
    // The handler may be empty, and calling an empty std::function would throw.
    if (!text && m_onFailure)
        m_onFailure(path, "the tag's text " + quotedText(bytes) + " is not " +
                              tagEncodingName(m_encoding) + " text; the file keeps its name");
    return text;
}

std::string IconvCodec::failureMessage(std::string_view text, std::size_t failedAt) const
{
    // iconv stops at bytes that are not UTF-8 as it does at a character it cannot convert; the
    // two call for different remedies, so they are told apart here (on the failure path only).
    const std::size_t invalid = firstInvalidUtf8(text);
    if (invalid != std::string_view::npos)
        return "the name is not valid UTF-8 (at byte " + std::to_string(invalid) + " of " +
               quotedText(text) + "); the tag is left as it is";
    return "the character " + quotedText(characterAt(text, failedAt)) + " of " + quotedText(text) +
           " cannot be written in " + tagEncodingName(m_encoding) + "; the tag is left as it is";
}

std::optional<std::string> IconvCodec::toTag(std::string_view text, std::size_t limit,
                                             const std::string& path) const
{
    std::size_t failedAt = 0;
    auto bytes = encode(text, &failedAt);
    if (!bytes) {
        if (m_onFailure)
            m_onFailure(path, failureMessage(text, failedAt));
        return std::nullopt;
    }
    // One byte a character in the single-byte encodings; UTF-8 is cut between characters.
    if (m_encoding == TagEncoding::Utf8)
        return std::string(cutUtf8(*bytes, limit));
    // The min keeps resize from padding a shorter text with NUL bytes: with a limit of 30, 45
    // bytes become 30 and 12 stay 12.
    bytes->resize(std::min(bytes->size(), limit));
    return bytes;
}

} // namespace veltrano::cli
