// Text conversion through the system's code pages: every text passes through UTF-16, with
// MultiByteToWideChar from the source and WideCharToMultiByte to the target, and never with a
// best-fit or default character: a character the target lacks is found, never written as "?".

#include "engine/platform/text_converter.h"

#include "engine/platform/windows/win32.h"
#include "engine/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace veltrano {

const char* const kEncodingNamesKnownBy = "Windows";

namespace {

// The code page number of an encoding name as iconv spells it; 0 for a name without one.
UINT codePageNamed(const char* name)
{
    const std::string text = asciiLowered(name);
    struct Named {
        const char* name;
        UINT page;
    };
    static constexpr Named kNamed[] = {
        {"utf-8", CP_UTF8},
        {"utf8", CP_UTF8},
        {"ascii", 20127},
        {"us-ascii", 20127},
        {"latin1", 28591},
        {"koi8-r", 20866},
        {"koi8-u", 21866},
        {"ibm866", 866},
        {"shift_jis", 932},
        {"sjis", 932},
        {"gbk", 936},
        {"gb2312", 936},
        {"euc-kr", 949},
        {"big5", 950},
        {"macintosh", 10000},
        {"euc-jp", 20932},
        {"windows-874", 874},
        {"tis-620", 874},
        // iconv's names of the ISO 8859 parts that Windows has a code page for.
        {"latin2", 28592},
        {"latin3", 28593},
        {"latin4", 28594},
        {"latin5", 28599},
        {"latin7", 28603},
        {"latin9", 28605},
        {"l1", 28591},
        {"l2", 28592},
        {"l3", 28593},
        {"l4", 28594},
        {"l5", 28599},
        {"l7", 28603},
        {"l9", 28605},
        {"cyrillic", 28595},
        {"arabic", 28596},
        {"greek", 28597},
        {"hebrew", 28598},
    };
    for (const Named& named : kNamed)
        if (text == named.name)
            return named.page;
    // "cp1251", "windows-1251", "ibm850", "iso-8859-5" (28590 + part), "iso8859-5".
    auto number = [&](std::size_t from) -> UINT {
        if (from >= text.size() || !std::isdigit(static_cast<unsigned char>(text[from])))
            return 0;
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str() + from, &end, 10);
        return *end == '\0' && value < 65536 ? static_cast<UINT>(value) : 0;
    };
    for (const char* prefix : {"cp", "windows-", "ibm"})
        if (text.rfind(prefix, 0) == 0)
            return number(std::char_traits<char>::length(prefix));
    for (const char* prefix : {"iso-8859-", "iso8859-", "iso_8859-"})
        if (text.rfind(prefix, 0) == 0) {
            const UINT part = number(std::char_traits<char>::length(prefix));
            return part >= 1 && part <= 15 ? 28590 + part : 0;
        }
    return 0;
}

// The code page's bytes that start one character of bytes: at, and the next one or three for a
// lead byte or a UTF-8 sequence.
std::size_t characterLength(UINT page, std::string_view bytes, std::size_t at)
{
    const auto first = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 1;
    if (page == CP_UTF8)
        length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    else if (::IsDBCSLeadByteEx(page, first))
        length = 2;
    return std::min(length, bytes.size() - at);
}

// The ANSI code pages define no C1 control; Windows decodes each byte they leave undefined
// (0x98 in 1251, 0x81 in 1252) to the C1 control of its value, where iconv finds no character.
// Counted as none here too, so that a tag's text is the same on every OS.
bool leavesC1Undefined(UINT page)
{
    return page == 874 || (page >= 1250 && page <= 1258);
}

bool isC1(wchar_t c)
{
    return c >= 0x80 && c <= 0x9F;
}

bool decode(UINT page, std::string_view bytes, std::wstring* wide)
{
    wide->clear();
    if (bytes.empty())
        return true;
    const int size = static_cast<int>(bytes.size());
    const int needed =
        ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (needed <= 0)
        return false;
    wide->resize(static_cast<std::size_t>(needed));
    if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide->data(),
                              needed) != needed)
        return false;
    return !leavesC1Undefined(page) || std::none_of(wide->begin(), wide->end(), isC1);
}

bool encode(UINT page, std::wstring_view wide, std::string* bytes)
{
    bytes->clear();
    if (wide.empty())
        return true;
    if (leavesC1Undefined(page) && std::any_of(wide.begin(), wide.end(), isC1))
        return false;
    const int size = static_cast<int>(wide.size());
    // UTF-8 takes neither a default character nor the best-fit switch; an unpaired surrogate
    // is its one failure.
    const bool utf8 = page == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int needed = ::WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, nullptr,
                                             utf8 ? nullptr : &usedDefault);
    if (needed <= 0 || usedDefault)
        return false;
    bytes->resize(static_cast<std::size_t>(needed));
    return ::WideCharToMultiByte(page, flags, wide.data(), size, bytes->data(), needed, nullptr,
                                 utf8 ? nullptr : &usedDefault) == needed &&
           !usedDefault;
}

bool convertAll(UINT from, UINT to, std::string_view input, std::string* output)
{
    std::wstring wide;
    return decode(from, input, &wide) && encode(to, wide, output);
}

struct Pages {
    UINT to;
    UINT from;
};

} // namespace

TextConverter::TextConverter(const char* to, const char* from)
{
    const UINT toPage = codePageNamed(to);
    const UINT fromPage = codePageNamed(from);
    if (toPage == 0 || fromPage == 0 || !::IsValidCodePage(toPage) || !::IsValidCodePage(fromPage))
        throw std::runtime_error(std::string("Windows cannot convert from ") + from + " to " + to);
    m_handle = new Pages{toPage, fromPage};
}

TextConverter::~TextConverter()
{
    delete static_cast<Pages*>(m_handle);
}

std::optional<std::string> TextConverter::convert(std::string_view input,
                                                  std::size_t* failedAt) const
{
    const Pages pages = *static_cast<const Pages*>(m_handle);
    std::string output;
    if (convertAll(pages.from, pages.to, input, &output))
        return output;
    // Which character failed: the text again, one character at a time.
    if (failedAt) {
        std::size_t at = 0;
        std::string part;
        while (at < input.size()) {
            const std::size_t length = characterLength(pages.from, input, at);
            if (!convertAll(pages.from, pages.to, input.substr(at, length), &part))
                break;
            at += length;
        }
        *failedAt = std::min(at, input.size());
    }
    return std::nullopt;
}

} // namespace veltrano
