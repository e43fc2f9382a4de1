#include "engine/platform/text_converter.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace veltrano {

const char* const kEncodingNamesKnownBy = "iconv";

TextConverter::TextConverter(const char* to, const char* from)
{
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    m_handle = converter;
}

TextConverter::~TextConverter()
{
    ::iconv_close(static_cast<iconv_t>(m_handle));
}

std::optional<std::string> TextConverter::convert(std::string_view input,
                                                  std::size_t* failedAt) const
{
    auto converter = static_cast<iconv_t>(m_handle);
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

} // namespace veltrano
