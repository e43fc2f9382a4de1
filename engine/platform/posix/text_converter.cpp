#include "engine/platform/text_converter.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace veltrano {

const char* const kEncodingNamesKnownBy = "iconv";

TextConverter::TextConverter(const char* to, const char* from)
{
    iconv_t converter = ::iconv_open(to, from);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open says it failed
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
    const auto grow = [&] {
        const std::size_t used = output.size() - outLeft;
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = output.size() - used;
    };
    const auto failed = [&](std::size_t at) -> std::optional<std::string> {
        if (failedAt)
            *failedAt = at;
        return std::nullopt;
    };
    while (inLeft > 0) {
        if (::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        if (errno != E2BIG) // EILSEQ (no such character) or EINVAL (a sequence cut off at the end)
            return failed(static_cast<std::size_t>(in - input.data()));
        grow();
    }
    // The end of the text: a converter that holds back a character to see whether a combining
    // mark follows (glibc's cp1255 and cp1258) gives it out only now.
    while (::iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG)
            return failed(input.size());
        grow();
    }
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace veltrano
