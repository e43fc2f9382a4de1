#include "engine/platform/windows/win32.h"

#include "engine/io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace veltrano {

namespace {

// The Win32 code each errno value of the Windows layer stands for, where one stands behind it:
// errnoFor's inverse, so that a code that travels as an int (OpenFailure, a rename's result) is
// shown with Windows' own text and number.
DWORD win32CodeFor(int code)
{
    switch (code) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    case EMLINK:
        return ERROR_TOO_MANY_LINKS;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EILSEQ:
        return ERROR_NO_UNICODE_TRANSLATION;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    default:
        return ERROR_SUCCESS;
    }
}

} // namespace

// A Win32 error, carried as its errno equivalent or beyond kWin32CodeBase, in Windows' words;
// the errors the engine makes up itself (EINVAL, EFBIG, EIO: a file too short, a journal too
// big) in the C runtime's, as no Win32 call stands behind them.
std::string osErrorText(int code)
{
    if (code >= win32::kWin32CodeBase)
        return win32::errorText(static_cast<DWORD>(code - win32::kWin32CodeBase));
    if (const DWORD win32Code = win32CodeFor(code); win32Code != ERROR_SUCCESS)
        return win32::errorText(win32Code);
    return std::strerror(code);
}

namespace win32 {

std::wstring wideText(std::string_view text, const char* what)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int needed =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (needed <= 0)
        throw IoError(EILSEQ, std::string(what) + " '" + std::string(text) + "'",
                      IoError::OsText{errorText(::GetLastError())}, "not UTF-8");
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed);
    return wide;
}

std::string utf8Text(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), needed, nullptr,
                              nullptr);
    return bytes;
}

namespace {

bool startsWith(std::wstring_view text, std::wstring_view start)
{
    return text.substr(0, start.size()) == start;
}

// A path that is a device's name alone ("NUL", "CON", "COM1"), as the user may give one.
bool isDeviceAlone(std::wstring_view path)
{
    return path.find_first_of(L"\\:") == std::wstring_view::npos &&
           reservedDeviceName(utf8Text(path)) != nullptr;
}

// The process's current directory as GetCurrentDirectoryW gives it, without the "\\?\" a long
// one was set with (its "\\?\UNC\" made "\\" again).
std::wstring currentDirectory(const std::string& path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            raiseLast("resolve", path);
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (startsWith(buffer, L"\\\\?\\UNC\\"))
        return L"\\\\" + buffer.substr(8);
    if (startsWith(buffer, L"\\\\?\\"))
        return buffer.substr(4);
    return buffer;
}

// wide ("\" separated) made absolute: the root it starts from ("C:\" or "\\server\share\")
// and the rest. A relative path is taken from the current directory, "\x" from its drive,
// "C:x" from the current directory of drive C.
std::pair<std::wstring, std::wstring> rootAndRest(const std::wstring& wide, const std::string& path)
{
    if (startsWith(wide, L"\\\\")) {
        std::size_t server = wide.find(L'\\', 2);
        std::size_t share = server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
        if (share == std::wstring::npos)
            return {wide + L"\\", L""};
        return {wide.substr(0, share + 1), wide.substr(share + 1)};
    }
    if (wide.size() >= 2 && wide[1] == L':') {
        const std::wstring drive = wide.substr(0, 2) + L"\\";
        if (wide.size() >= 3 && wide[2] == L'\\')
            return {drive, wide.substr(3)};
        // The current directory of that drive, which only GetFullPathNameW knows.
        wchar_t full[MAX_PATH + 1];
        const std::wstring bare = wide.substr(0, 2);
        const DWORD length = ::GetFullPathNameW(bare.c_str(), MAX_PATH + 1, full, nullptr);
        if (length == 0 || length > MAX_PATH)
            raiseLast("resolve", path);
        return {drive, std::wstring(full + 3, length - 3) + L"\\" + wide.substr(2)};
    }
    const std::wstring current = currentDirectory(path);
    auto [root, rest] = rootAndRest(current, path);
    if (!wide.empty() && wide[0] == L'\\')
        return {root, wide.substr(1)};
    return {root, rest + L"\\" + wide};
}

} // namespace

std::wstring widePath(const std::string& path)
{
    std::wstring wide = wideText(path, "path");
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    // A path in the "\\?\" or the device namespace ("\\.\pipe\..."), or a device named alone,
    // stands as it is.
    if (wide.empty() || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\") ||
        isDeviceAlone(wide))
        return wide;
    // Every other path in the "\\?\" form, which Win32 passes on untouched: no limit of
    // MAX_PATH, and no trailing dot or space taken off a name ("dir." stays "dir."). So its "."
    // and ".." are resolved here, as Win32 resolves them, by the text alone.
    auto [root, rest] = rootAndRest(wide, path);
    std::vector<std::wstring_view> parts;
    const std::wstring_view text(rest);
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(L'\\', start), text.size());
        const std::wstring_view part = text.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring result =
        startsWith(root, L"\\\\") ? L"\\\\?\\UNC\\" + root.substr(2) : L"\\\\?\\" + root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += L'\\';
        result += parts[i];
    }
    return result;
}

const char* reservedDeviceName(std::string_view name)
{
    // Windows compares the part before the first ".", without the spaces at its end.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    static constexpr const char* kDevices[] = {
        "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0", "COM1", "COM2", "COM3", "COM4",
        "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
        "LPT6", "LPT7", "LPT8", "LPT9",
        // COM and LPT with a superscript one, two or three (UTF-8) are devices too.
        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};
    for (const char* device : kDevices) {
        const std::string_view known(device);
        if (known.size() == base.size() &&
            std::equal(known.begin(), known.end(), base.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return device;
    }
    return nullptr;
}

int errnoFor(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTSUP;
    case ERROR_TOO_MANY_LINKS:
        return EMLINK;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_NO_UNICODE_TRANSLATION:
        return EILSEQ;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default:
        // A sharing violation, a name Windows refuses, a device error ...: nothing in the engine
        // decides on them, and each keeps its own number for its text.
        return kWin32CodeBase + static_cast<int>(code);
    }
}

std::string errorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    std::string result = utf8Text(text);
    if (result.empty())
        result = "Unknown error";
    return result + " (Windows error " + std::to_string(code) + ")";
}

void raise(DWORD code, const std::string& subject, const std::string& detail)
{
    throw IoError(errnoFor(code), subject, IoError::OsText{errorText(code)}, detail);
}

void raiseLast(const char* operation, const std::string& path)
{
    const DWORD code = ::GetLastError();
    raise(code, std::string(operation) + " '" + path + "'");
}

} // namespace win32
} // namespace veltrano
