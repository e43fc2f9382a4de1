#pragma once

// Conversion of text between two character encodings: an OS service, with the C library's iconv
// here (a Windows build converts through the system's code page functions instead).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

// Who knows the encoding names TextConverter takes, as help texts name it: "iconv" here;
// "Windows" where its code pages convert (by the names iconv gives them: "cp1251", "latin2").
extern const char* const kEncodingNamesKnownBy;

class TextConverter {
public:
    // to, from: encoding names as iconv knows them ("UTF-8", "CP1251", "ISO-8859-1"). Throws
    // std::runtime_error when the conversion is not available.
    TextConverter(const char* to, const char* from);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // All of input converted, as one whole text: the converter is flushed at its end, so a
    // character held back for a combining mark that might follow is there too. Never
    // substitutes a character. Nothing when a sequence cannot be converted (not in the source
    // encoding, cut off, or missing from the target one); its offset in input then goes into
    // *failedAt when given. Uses the converter's state (iconv's): one converter serves one
    // thread at a time.
    std::optional<std::string> convert(std::string_view input, std::size_t* failedAt) const;

private:
    void* m_handle; // iconv_t (the code pages on Windows), kept opaque: no OS header here
};

} // namespace veltrano
