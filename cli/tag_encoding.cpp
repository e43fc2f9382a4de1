#include "tag_encoding.h"

#include "output.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace veltrano::cli {

namespace {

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

iconv_t openConverter(const char* to, const char* from)
{
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    return converter;
}

// Converts all of input; nothing when a sequence cannot be converted (its offset in *failedAt).
std::optional<std::string> convert(void* handle, std::string_view input, std::size_t* failedAt)
{
    auto converter = static_cast<iconv_t>(handle);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr); // a fresh shift state for each text
    std::string output(input.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    while (inLeft > 0) {
        if (::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG) {
            const std::size_t used = output.size() - outLeft;
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = output.size() - used;
            continue;
        }
        // EILSEQ (no such character) or EINVAL (a sequence cut off at the end)
        if (failedAt)
            *failedAt = static_cast<std::size_t>(in - input.data());
        return std::nullopt;
    }
    output.resize(output.size() - outLeft);
    return output;
}

// The UTF-8 character that starts at offset, for a message.
std::string characterAt(std::string_view text, std::size_t offset)
{
    std::size_t end = offset + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
           end - offset < 4)
        ++end;
    return std::string(text.substr(offset, end - offset));
}

} // namespace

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

IconvCodec::IconvCodec(TagEncoding encoding, FailureHandler onFailure)
    : m_encoding(encoding), m_onFailure(std::move(onFailure)),
      m_decoder(openConverter("UTF-8", iconvName(encoding))), m_encoder(nullptr)
{
    try {
        m_encoder = openConverter(iconvName(encoding), "UTF-8");
    } catch (...) {
        ::iconv_close(static_cast<iconv_t>(m_decoder));
        throw;
    }
}

IconvCodec::~IconvCodec()
{
    ::iconv_close(static_cast<iconv_t>(m_decoder));
    ::iconv_close(static_cast<iconv_t>(m_encoder));
}

std::optional<std::string> IconvCodec::decode(std::string_view bytes) const
{
    return convert(m_decoder, bytes, nullptr);
}

std::optional<std::string> IconvCodec::encode(std::string_view text, std::size_t* failedAt) const
{
    return convert(m_encoder, text, failedAt);
}

std::optional<std::string> IconvCodec::fromTag(std::string_view bytes,
                                               const std::string& path) const
{
    auto text = decode(bytes);
    if (!text && m_onFailure)
        m_onFailure(path, "the tag's text " + quotedText(bytes) + " is not " +
                              tagEncodingName(m_encoding) + " text; the file keeps its name");
    return text;
}

std::optional<std::string> IconvCodec::toTag(std::string_view text, std::size_t limit,
                                             const std::string& path) const
{
    std::size_t failedAt = 0;
    auto bytes = encode(text, &failedAt);
    if (!bytes) {
        if (m_onFailure)
            m_onFailure(path, "the character " + quotedText(characterAt(text, failedAt)) + " of " +
                                  quotedText(text) + " cannot be written in " +
                                  tagEncodingName(m_encoding) + "; the tag is left as it is");
        return std::nullopt;
    }
    // One byte a character in the single-byte encodings; UTF-8 is cut between characters.
    if (m_encoding == TagEncoding::Utf8)
        return std::string(cutUtf8(*bytes, limit));
    bytes->resize(std::min(bytes->size(), limit));
    return bytes;
}

} // namespace veltrano::cli
