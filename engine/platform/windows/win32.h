#pragma once

// What every Windows platform file needs: the conversion between the program's UTF-8 and the
// UTF-16 of the wide-character Win32 calls, and the one way a Win32 error becomes an IoError.
// Included only by files in platform/windows folders (it includes <windows.h>).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace veltrano::win32 {

// text as UTF-16. On success the converted text. On failure (text is no valid UTF-8) raises
// IoError (EILSEQ) naming what.
std::wstring wideText(std::string_view text, const char* what = "convert");
// text (UTF-16) as UTF-8; an unpaired surrogate becomes U+FFFD (a name Windows gave us is
// always shown, never refused).
std::string utf8Text(std::wstring_view text);

// path as the wide-character calls take it: UTF-16, "/" turned into "\", made absolute ("." and
// ".." resolved by the text) under the "\\?\" prefix (or "\\?\UNC\"), so that no limit of
// MAX_PATH applies and no trailing dot or space is taken off a name. A path in the "\\?\" or
// "\\.\" namespace and a device's name alone ("NUL") stand as they are. On failure (no valid
// UTF-8, or no current directory to start from) raises IoError.
std::wstring widePath(const std::string& path);

// Where an OS error code of the engine (an int, errno's values) is a Win32 error without an
// errno equivalent: kWin32CodeBase + the Win32 code, beyond every errno value.
inline constexpr int kWin32CodeBase = 0x20000;

// The device name that name is (case aside) where Windows takes it for a device in every
// directory: "CON", "NUL", "COM1" ... alone or with an extension ("nul.mp3", "COM1 .txt");
// nullptr for any other name. name is UTF-8.
const char* reservedDeviceName(std::string_view name);

// The errno value that stands for a Win32 error code in the engine's decisions (EEXIST,
// EACCES, ENOENT, ENOSPC ...); kWin32CodeBase + code for one without an equivalent (a sharing
// violation, a name Windows refuses). osErrorText gives back the Win32 text of either. Never
// fails.
int errnoFor(DWORD code);
// FormatMessageW's text for code, in the user's language, with the code after it
// ("Access is denied. (Windows error 5)"). Never fails.
std::string errorText(DWORD code);

// The one function that turns a Win32 error into the engine's failure: IoError with
// errnoFor(code) as its code and subject ": " errorText(code) as its text. Never returns.
[[noreturn]] void raise(DWORD code, const std::string& subject, const std::string& detail = {});
// raise(GetLastError(), operation + " '" + path + "'").
[[noreturn]] void raiseLast(const char* operation, const std::string& path);

// A HANDLE closed when it goes out of scope, for the handles only held during one call.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle()
    {
        if (valid())
            ::CloseHandle(m_handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace veltrano::win32
