#include "engine/platform/system_text.h"

#include "engine/platform/windows/win32.h"

namespace veltrano {

const char* const kSystemTagEncodingSource = "the system's code page";

namespace {

// The ANSI code page of the user's locale, for a system that runs on UTF-8 (the "beta: use
// Unicode UTF-8" option), whose own ANSI code page is no 8-bit one.
UINT userAnsiCodePage()
{
    DWORD page = 0;
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT,
                          LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                          reinterpret_cast<LPWSTR>(&page), sizeof page / sizeof(wchar_t)) == 0 ||
        page == 0 || page == CP_UTF8)
        return 1252;
    return page;
}

} // namespace

std::string systemTagEncoding()
{
    UINT page = ::GetACP();
    if (page == CP_UTF8)
        page = userAnsiCodePage();
    return "cp" + std::to_string(page);
}

std::optional<std::string> tagEncodingOverride()
{
    wchar_t value[256];
    const DWORD length = ::GetEnvironmentVariableW(L"VELTRANO_TAG_ENCODING", value, 256);
    if (length == 0 || length >= 256)
        return std::nullopt; // unset, empty, or longer than any encoding's name
    return win32::utf8Text(std::wstring_view(value, length));
}

} // namespace veltrano
