#pragma once

// What the OS says about the encoding of the user's 8-bit text, for tags that carry no mark of
// their own.

#include <optional>
#include <string>

namespace veltrano {

// The code page in which the user's programs write 8-bit tag text, as an encoding name iconv
// knows ("cp1251"): on Windows the system's ANSI code page; on POSIX systems the code page
// Windows uses for the language of the locale, the first non-empty one of LC_ALL, LC_CTYPE and
// LANG, read from the environment (so it holds also for a locale not generated on the machine;
// see codePageForLocale). Never fails: "cp1252" where nothing is set.
std::string systemTagEncoding();
// Where systemTagEncoding takes it from, as help texts say it: "from the locale" here, "the
// system's code page" on Windows.
extern const char* const kSystemTagEncodingSource;

// The user's choice of tag encoding for every program of ours (VELTRANO_TAG_ENCODING), or
// nothing when it is not set or empty. Not checked here.
std::optional<std::string> tagEncodingOverride();

} // namespace veltrano
