#include "engine/tag_codec.h"

#include "engine/platform/system_text.h"
#include "engine/text.h"
#include "engine/text_plausibility.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace veltrano {

namespace {

bool isUtf8Name(const std::string& encoding)
{
    return encoding == "utf-8" || encoding == "utf8";
}

bool hasNonAscii(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

std::string defaultTagEncoding()
{
    if (auto chosen = tagEncodingOverride())
        return asciiLowered(std::move(*chosen));
    return systemTagEncoding();
}

namespace {

// Characters of many scripts and blocks, and one beyond the BMP, that a code page writes in one
// or two bytes where it holds them at all; a Unicode form (UTF-7, UTF-16, GB18030) or a stateful
// encoding (ISO-2022, HZ, the EBCDIC code pages that shift between one and two bytes) writes
// some of them alone in more.
constexpr std::string_view kProbeCharacters[] = {
    "é", "ő", "ẞ", "Ж", "Ω", "א", "ع", "ก", "ổ", "あ", "ア", "ﾏ", "中", "가", "ㄅ", "€", "™", "😀",
};

// A single- or double-byte code page: every byte either is one character on its own, leads a
// two-byte one, or is no character at all (0x98 in cp1251); and every character it writes,
// written alone, is one or two bytes of which none is zero (the zero byte ends an ID3v1 field).
// A byte that starts no character of one or two bytes must start none of three or four either,
// as the single shifts of EUC-JP and EUC-TW do.
bool isSingleOrDoubleByte(const char* name)
{
    const TextConverter decoder("UTF-8", name);
    const TextConverter encoder(name, "UTF-8");
    const auto writesShort = [&](std::string_view character) {
        const auto bytes = encoder.convert(character, nullptr);
        return !bytes ||
               (!bytes->empty() && bytes->size() <= 2 && bytes->find('\0') == std::string::npos);
    };
    const auto isOneCharacter = [](const std::optional<std::string>& text) {
        return text && !text->empty() && utf8CharacterLength(*text, 0) == text->size() &&
               (*text)[0] != '\0';
    };
    for (const std::string_view character : kProbeCharacters)
        if (!writesShort(character))
            return false;
    for (int lead = 1; lead < 0x100; ++lead) {
        std::string bytes(1, static_cast<char>(lead));
        if (const auto text = decoder.convert(bytes, nullptr)) {
            if (!isOneCharacter(text) || !writesShort(*text))
                return false;
            continue;
        }
        bool leads = false;
        bytes += ' ';
        for (int second = 1; second < 0x100; ++second) {
            bytes[1] = static_cast<char>(second);
            if (const auto text = decoder.convert(bytes, nullptr)) {
                if (!isOneCharacter(text))
                    return false;
                leads = true;
            }
        }
        if (leads || lead < 0x80)
            continue;
        // A single shift (EUC's 0x8E and 0x8F) takes two or three bytes of the upper half.
        for (int next = 0xA1; next < 0xFF; ++next)
            for (const std::size_t length : {3, 4}) {
                std::string sequence(length, static_cast<char>(next));
                sequence.front() = static_cast<char>(lead);
                if (decoder.convert(sequence, nullptr))
                    return false;
            }
    }
    return true;
}

} // namespace

bool isKnownTagEncoding(const std::string& name)
{
    if (name == kRawTagEncoding || isUtf8Name(name))
        return true;
    // Empty is the converter's word for the locale's own encoding, which is not one; a slash
    // starts a suffix (//TRANSLIT, //IGNORE) that would write other characters or none.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return false;
    try {
        return isSingleOrDoubleByte(name.c_str());
    } catch (const std::runtime_error&) {
        return false;
    }
}

CodePageCodec::CodePageCodec(const std::string& encoding, TagTextMode mode,
                             ProblemHandler onProblem)
    : m_encoding(asciiLowered(encoding)), m_mode(mode), m_utf8(isUtf8Name(m_encoding)),
      m_onProblem(std::move(onProblem)), m_decoder("UTF-8", m_encoding.c_str()),
      m_encoder(m_encoding.c_str(), "UTF-8")
{
    // Most tags and names are ASCII, which the code pages of ID3v1 text hold as it stands; an
    // encoding that keeps every ASCII byte as it is needs no conversion for them.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    m_asciiAsItStands =
        m_decoder.convert(ascii, nullptr) == ascii && m_encoder.convert(ascii, nullptr) == ascii;
}

std::optional<std::string> CodePageCodec::decode(std::string_view bytes) const
{
    if (m_asciiAsItStands && !hasNonAscii(bytes))
        return std::string(bytes);
    // A tag that a Linux program (or an earlier build of ours) wrote in UTF-8 keeps its text
    // where that reading is plainly the better one (see text_plausibility.h); 8-bit text in the
    // code pages is seldom valid UTF-8, so the test costs the code page's own tags little.
    const bool utf8 = firstInvalidUtf8(bytes) == std::string_view::npos;
    if (m_utf8)
        return utf8 ? std::optional<std::string>(bytes) : std::nullopt;
    auto asCodePage = m_decoder.convert(bytes, nullptr);
    if (m_mode == TagTextMode::UserCodePage && utf8 && hasNonAscii(bytes) &&
        (!asCodePage || readsBetterAsUtf8(bytes, *asCodePage)))
        return std::string(bytes);
    return asCodePage;
}

std::optional<std::uint8_t> CodePageCodec::singleByte(std::string_view text) const
{
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80)
        return static_cast<std::uint8_t>(text[0]);
    if (m_utf8)
        return std::nullopt; // only ASCII is one byte in UTF-8
    const bool utf8 = firstInvalidUtf8(text) == std::string_view::npos;
    const auto bytes = utf8 ? m_encoder.convert(text, nullptr) : std::string(text);
    // One byte that is a character of its own (not the lead byte of a double-byte one), and the
    // character given, not a look-alike.
    const auto back =
        bytes && bytes->size() == 1 ? m_decoder.convert(*bytes, nullptr) : std::nullopt;
    if (!back || (utf8 && *back != text))
        return std::nullopt;
    return static_cast<std::uint8_t>((*bytes)[0]);
}

std::string CodePageCodec::nameTextOf(std::uint8_t byte) const
{
    std::string bytes(1, static_cast<char>(byte));
    if (m_utf8)
        return bytes;
    auto text = m_decoder.convert(bytes, nullptr);
    return text ? *text : bytes;
}

bool CodePageCodec::holdsSeparator(std::uint8_t byte) const
{
    return byte == 0 || singleByte(nameTextOf(byte)) == byte;
}

void CodePageCodec::report(const std::string& path, TagTextProblem::Kind kind,
                           std::string_view text, std::size_t offset) const
{
    if (m_onProblem)
        m_onProblem(path, TagTextProblem{kind, std::string(text), offset, m_encoding, {}});
}

std::optional<std::string> CodePageCodec::fromTag(std::string_view bytes,
                                                  const std::string& path) const
{
    auto text = decode(bytes);
    if (!text)
        report(path, TagTextProblem::Kind::TagNotText, bytes, 0);
    return text;
}

std::string CodePageCodec::cutEncoded(std::string bytes, std::size_t limit) const
{
    if (bytes.size() <= limit)
        return bytes;
    if (m_utf8)
        return std::string(cutUtf8(bytes, limit));
    // A cut inside a double-byte character leaves a lead byte that is not text on its own; the
    // characters of these code pages are at most two bytes (four in none of ours), so a few
    // bytes back always end between characters. Bytes that are no text at all are cut as they
    // stand.
    for (std::size_t end = limit; end + 4 > limit && end > 0; --end)
        if (m_decoder.convert(std::string_view(bytes).substr(0, end), nullptr)) {
            bytes.resize(end);
            return bytes;
        }
    bytes.resize(limit);
    return bytes;
}

std::size_t CodePageCodec::firstOneWay(std::string_view text) const
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = at + utf8CharacterLength(text, at);
        const std::string_view prefix = text.substr(0, end);
        const auto bytes = m_encoder.convert(prefix, nullptr);
        const auto back = bytes ? m_decoder.convert(*bytes, nullptr) : std::nullopt;
        if (!back || *back != prefix)
            return at;
        at = end;
    }
    return std::string_view::npos;
}

std::string CodePageCodec::fallback(std::string_view text, std::size_t limit, std::size_t failedAt,
                                    const std::string& path) const
{
    const std::string_view inUtf8 = cutUtf8(text, limit);
    // The code page's form: every character it holds, each written alone, and what it cannot
    // hold left out, in pieces of characters that stand together.
    std::string held;
    std::string heldText;
    std::vector<std::string> leftOut;
    bool leftOutLast = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharacterLength(text, at);
        const std::string_view character = text.substr(at, length);
        const auto bytes = m_encoder.convert(character, nullptr);
        if (bytes && m_decoder.convert(*bytes, nullptr) == character) {
            held += *bytes;
            heldText += character;
            leftOutLast = false;
        } else {
            if (!leftOutLast)
                leftOut.emplace_back();
            leftOut.back() += character;
            leftOutLast = true;
        }
        at += length;
    }
    std::string field = cutEncoded(held, limit);
    const auto fieldText = decode(field);
    const auto characters = [](std::string_view utf8) {
        return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    TagTextProblem problem{
        TagTextProblem::Kind::WrittenInUtf8, std::string(text), failedAt, m_encoding, {}};
    // UTF-8 keeps the whole name where it fits; where it does not, the form that keeps more of
    // its characters is written, and so is the code page's where the UTF-8 would read back as
    // other text (a lone letter, 'ӣ' under cp1250, reads as the code page's 'ÓŁ').
    const bool heldReadsBack = fieldText && heldText.compare(0, fieldText->size(), *fieldText) == 0;
    if (heldReadsBack &&
        (decode(inUtf8) != inUtf8 ||
         (inUtf8.size() < text.size() && characters(*fieldText) > characters(inUtf8)))) {
        problem.kind = TagTextProblem::Kind::WrittenWithout;
        problem.lost = std::move(leftOut);
        if (fieldText->size() < heldText.size())
            problem.lost.push_back(heldText.substr(fieldText->size()));
        if (m_onProblem)
            m_onProblem(path, problem);
        return field;
    }
    if (inUtf8.size() < text.size())
        problem.lost.emplace_back(text.substr(inUtf8.size()));
    if (m_onProblem)
        m_onProblem(path, problem);
    return std::string(inUtf8);
}

std::optional<std::string> CodePageCodec::toTag(std::string_view text, std::size_t limit,
                                                const std::string& path) const
{
    if (m_asciiAsItStands && !hasNonAscii(text))
        return std::string(text.substr(0, std::min(limit, text.size())));
    const std::size_t invalid = firstInvalidUtf8(text);
    if (invalid != std::string_view::npos) {
        // A name copied from an old disk in the 8-bit encoding already holds the tag's bytes.
        if (m_mode == TagTextMode::UserCodePage && !m_utf8)
            return cutEncoded(std::string(text), limit);
        report(path, TagTextProblem::Kind::NameNotUtf8, text, invalid);
        return std::nullopt;
    }
    if (m_utf8)
        return std::string(cutUtf8(text, limit));
    std::size_t failedAt = 0;
    auto bytes = m_encoder.convert(text, &failedAt);
    // A character that reads back as another one (cp932 writes '〜' as the bytes of '～', '¥'
    // as that of the backslash) would put a look-alike into the tag: the code page does not
    // hold it; nor does it hold text that its tag would read back otherwise.
    if (bytes && decode(*bytes) != text) {
        failedAt = firstOneWay(text);
        bytes.reset();
    }
    if (bytes)
        return cutEncoded(std::move(*bytes), limit);
    if (m_mode == TagTextMode::Exact) {
        report(path, TagTextProblem::Kind::CannotHold, text, failedAt);
        return std::nullopt;
    }
    return fallback(text, limit, failedAt, path);
}

std::unique_ptr<CodePageCodec> makeTagCodec(const std::string& encoding, TagTextMode mode,
                                            CodePageCodec::ProblemHandler onProblem)
{
    if (asciiLowered(encoding) == kRawTagEncoding)
        return nullptr;
    return std::make_unique<CodePageCodec>(encoding, mode, std::move(onProblem));
}

std::optional<std::uint8_t> separatorByteOf(const CodePageCodec* codec, std::string_view text)
{
    if (codec)
        return codec->singleByte(text);
    if (text.size() == 1)
        return static_cast<std::uint8_t>(text[0]);
    return std::nullopt;
}

} // namespace veltrano
