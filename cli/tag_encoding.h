#pragma once

// The encodings the command line offers for the text of ID3v1 tags, and the codec that
// converts between them and the UTF-8 of file names with the C library's iconv.

#include "cli/platform/text_converter.h"
#include "engine/conversions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano::cli {

enum class TagEncoding {
    Raw,    // tag bytes are the name's bytes, unconverted (the window's behaviour)
    Cp1251, // Windows Cyrillic
    Latin1, // ISO-8859-1
    Utf8,   // UTF-8 in the tag too: text is only checked
};

// The encoding named on the command line ("raw", "cp1251", "latin1", "utf-8"), or nothing.
std::optional<TagEncoding> parseTagEncoding(std::string_view name);
const char* tagEncodingName(TagEncoding encoding);

// Converts with iconv between the tags' encoding and UTF-8; never substitutes a character.
// Text that cannot be converted is reported through the handler given (path, message) and the
// conversion fails, so the file is left alone.
class IconvCodec final : public TagTextCodec {
public:
    using FailureHandler = std::function<void(const std::string& path, const std::string& message)>;

    // encoding must not be Raw. Throws std::runtime_error when iconv lacks the encoding.
    IconvCodec(TagEncoding encoding, FailureHandler onFailure);

    // Tag bytes as UTF-8, or nothing when they are not text in the encoding.
    std::optional<std::string> decode(std::string_view bytes) const;
    // UTF-8 as tag bytes, or nothing; *failedAt gets the offset of the first character that
    // the encoding cannot hold (or that is not UTF-8). toTag reports the two apart.
    std::optional<std::string> encode(std::string_view text, std::size_t* failedAt = nullptr) const;

    std::optional<std::string> fromTag(std::string_view bytes,
                                       const std::string& path) const override;
    std::optional<std::string> toTag(std::string_view text, std::size_t limit,
                                     const std::string& path) const override;

private:
    // What the handler is told when text (from a file name) cannot be converted at failedAt:
    // that the name is not UTF-8 (and where), or which character the encoding cannot hold.
    std::string failureMessage(std::string_view text, std::size_t failedAt) const;

    TagEncoding m_encoding;
    FailureHandler m_onFailure;
    TextConverter m_decoder; // tag bytes to UTF-8
    TextConverter m_encoder; // UTF-8 to tag bytes
};

} // namespace veltrano::cli
