#include "engine/platform/name_key.h"

#include "engine/io_error.h"
#include "engine/platform/windows/win32.h"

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

// Windows' own rules are not checked here: the file system refuses such a name at the rename.
std::optional<std::string> platformNameRule(const std::string&)
{
    return std::nullopt;
}

} // namespace veltrano
