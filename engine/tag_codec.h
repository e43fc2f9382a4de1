#pragma once

// The encodings of ID3v1 tag text, and the codec that converts between them and the UTF-8 of
// file names through the platform layer's converter. Both programs use it: the window with the
// user's code page (defaultTagEncoding), the command line with that one or the one it is told.

#include "engine/conversions.h"
#include "engine/platform/text_converter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

// The name that takes tag bytes as name bytes, unconverted: no codec at all.
inline constexpr const char* kRawTagEncoding = "raw";

// The encoding both programs use unless told otherwise: VELTRANO_TAG_ENCODING when set, else
// the user's code page (systemTagEncoding). Lower case, as given.
std::string defaultTagEncoding();

// True for "raw" and for every name the converter knows ("utf-8", "cp1251", "koi8-r", ...).
bool isKnownTagEncoding(const std::string& name);

enum class TagTextMode {
    // Exactly the encoding named: tag bytes that are not text in it, name text it cannot hold
    // and names that are not UTF-8 leave the file alone and are reported.
    Exact,
    // The user's code page, as a Windows program of the user's language reads and writes tags,
    // with nothing lost: a tag field that is valid UTF-8 holding a character beyond ASCII is
    // taken as UTF-8 (as Linux programs write tags) where that reading is plainly the better
    // one (readsBetterAsUtf8); name text the code page cannot hold is written in UTF-8
    // (reported as WrittenInUtf8), cut between characters, unless it does not fit in the field
    // and the code page's form without what it cannot hold keeps more of it (WrittenWithout); a
    // name that is not valid UTF-8 is taken as the code page's bytes as it stands. A character
    // that the code page gives back as another one is one it cannot hold.
    UserCodePage,
};

// What the codec tells its handler about one file.
struct TagTextProblem {
    enum class Kind {
        TagNotText,     // the tag's bytes are not text in the encoding: the file keeps its name
        NameNotUtf8,    // Exact: the name is not UTF-8; the tag is left as it is
        CannotHold,     // Exact: the encoding cannot hold a character; the tag is left as it is
        WrittenInUtf8,  // UserCodePage: the code page cannot hold a character, written in UTF-8
        WrittenWithout, // UserCodePage: the same, written in the code page without what it
                        // cannot hold, as that keeps more of a name whose UTF-8 would not fit
                        // in the field, or as the UTF-8 would read back as other text
    };
    Kind kind = Kind::TagNotText;
    std::string text; // the tag's bytes or the name's text
    // Where in text the conversion failed (name text only); text.size() or more where no one
    // character fails but the code page's bytes would read back as other text.
    std::size_t offset = 0;
    std::string encoding; // the codec's encoding name
    // Written text only: the parts of text the field does not hold, in their order: the
    // characters left out, and what the cut at the field's end took off.
    std::vector<std::string> lost;
};

class CodePageCodec final : public TagTextCodec {
public:
    using ProblemHandler = std::function<void(const std::string& path, const TagTextProblem&)>;

    // encoding: any name isKnownTagEncoding accepts but "raw". Throws std::runtime_error when
    // the converter lacks it.
    CodePageCodec(const std::string& encoding, TagTextMode mode, ProblemHandler onProblem = {});

    const std::string& encoding() const { return m_encoding; }
    TagTextMode mode() const { return m_mode; }

    // A field's bytes as name text by the mode's rules, or nothing; reports nothing.
    std::optional<std::string> decode(std::string_view bytes) const;
    // The one byte of the encoding that is the name text given (a separator), or nothing when
    // the text is not exactly one character the encoding holds in one byte. Text that is not
    // UTF-8 is taken as the encoding's bytes as it stands.
    std::optional<std::uint8_t> singleByte(std::string_view text) const;

    std::optional<std::string> fromTag(std::string_view bytes,
                                       const std::string& path) const override;
    std::optional<std::string> toTag(std::string_view text, std::size_t limit,
                                     const std::string& path) const override;
    std::string nameTextOf(std::uint8_t byte) const override;
    bool holdsSeparator(std::uint8_t byte) const override;

private:
    // bytes of the encoding cut to at most limit, between characters.
    std::string cutEncoded(std::string bytes, std::size_t limit) const;
    // The offset of the first character of text (UTF-8) that the converters do not give back as
    // itself, or npos.
    std::size_t firstOneWay(std::string_view text) const;
    // UserCodePage: the field for text the code page cannot hold (failedAt: the first such
    // character), reported.
    std::string fallback(std::string_view text, std::size_t limit, std::size_t failedAt,
                         const std::string& path) const;
    void report(const std::string& path, TagTextProblem::Kind kind, std::string_view text,
                std::size_t offset) const;

    std::string m_encoding;
    TagTextMode m_mode;
    bool m_utf8 = false;            // the encoding is UTF-8 itself: text is only checked
    bool m_asciiAsItStands = false; // ASCII text is the same bytes in the encoding
    ProblemHandler m_onProblem;
    TextConverter m_decoder; // tag bytes to UTF-8
    TextConverter m_encoder; // UTF-8 to tag bytes
};

// The codec for encoding in mode, or null for "raw". Throws std::runtime_error for an encoding
// the converter lacks.
std::unique_ptr<CodePageCodec> makeTagCodec(const std::string& encoding, TagTextMode mode,
                                            CodePageCodec::ProblemHandler onProblem = {});

// The separator byte for the text given, in the tags' code page: with a codec its singleByte,
// raw (no codec) a text of exactly one byte as it stands; nothing for any other text.
std::optional<std::uint8_t> separatorByteOf(const CodePageCodec* codec, std::string_view text);

} // namespace veltrano
