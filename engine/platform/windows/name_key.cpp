#include "engine/platform/name_key.h"

#include "engine/io_error.h"
#include "engine/platform/windows/win32.h"

#include <cstdio>
#include <cstring>

namespace veltrano {

// NTFS compares names through its table of upper-case letters, which is the invariant
// culture's simple upper-casing of each UTF-16 unit; LCMapStringEx gives the same.
std::string nameKey(const std::string& name)
{
    std::wstring wide;
    try {
        wide = win32::wideText(name);
    } catch (const IoError&) {
        return name;
    }
    if (wide.empty())
        return name;
    const int size = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(),
                        size, nullptr, nullptr, 0) != size)
        return name;
    return win32::utf8Text(upper);
}

std::string caselessNameKey(const std::string& name)
{
    return nameKey(name);
}

// The rules of Win32's names, which NTFS, FAT and exFAT all keep: a name breaking one is
// refused by the call that would make it, or (a trailing dot, a device's name) made into
// another name or a device, so the run refuses it when it decides, in a preview as in the run.
std::optional<std::string> platformNameRule(const std::string& name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", byte);
            return std::string("a file name on Windows cannot hold the control character ") + code;
        }
        if (std::strchr("\"*<>?|", c) != nullptr)
            return std::string("a file name on Windows cannot hold '") + c + "'";
    }
    if (!name.empty() && name.back() == '.')
        return std::string("a file name on Windows cannot end in '.'");
    if (!name.empty() && name.back() == ' ')
        return std::string("a file name on Windows cannot end in a space");
    if (const char* device = win32::reservedDeviceName(name))
        return std::string("a file name on Windows cannot be a device's name (") + device + ")";
    try {
        if (win32::wideText(name).size() > 255)
            return std::string("a file name on Windows holds at most 255 characters");
    } catch (const IoError&) {
        return std::string("a file name on Windows cannot hold bytes that are no UTF-8");
    }
    return std::nullopt;
}

} // namespace veltrano
