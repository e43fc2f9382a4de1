#pragma once

// The Windows ANSI code page of a locale: the encoding in which programs of that language
// write the 8-bit text of ID3v1 tags.

#include <string>
#include <string_view>

namespace veltrano {

// The code page, as an encoding name iconv knows ("cp1251", "cp932"), of the language of a
// POSIX locale string language[_territory][.codeset][@modifier] ("ru_RU.UTF-8", "sr@latin",
// "zh_TW.Big5"). The codeset is not looked at: a UTF-8 locale's tags are still written by
// Windows programs in its code page. Cyrillic languages give cp1251, Central European cp1250,
// Greek cp1253, Turkish and Azeri cp1254, Hebrew cp1255, Arabic script cp1256, Baltic cp1257,
// Vietnamese cp1258, Thai cp874, Japanese cp932, Chinese cp936 (cp950 in Taiwan, Hong Kong and
// Macao), Korean cp949; Serbian and Uzbek written in Latin letters (@latin) follow their
// script. Every other language, "C", "POSIX" and the empty string give cp1252.
std::string codePageForLocale(std::string_view locale);

} // namespace veltrano
