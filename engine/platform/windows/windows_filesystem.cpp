// The file-system layer on Windows, on the wide-character Win32 calls. Paths are UTF-8 inside the
// program and UTF-16 here (win32::widePath); error codes are errno's equivalents of the Win32
// ones (win32::errnoFor), so that the engine decides alike on every OS, with the Win32 text.

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/name_key.h"
#include "engine/platform/windows/win32.h"

#include <shlobj.h>

#include <cerrno>

namespace veltrano {

namespace {

using win32::ScopedHandle;
using win32::widePath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// The attributes of what is at path (a link itself, not followed), or INVALID_FILE_ATTRIBUTES
// with the error in GetLastError. A path that is no valid UTF-8 names nothing.
DWORD attributesAt(const std::string& path)
{
    try {
        return ::GetFileAttributesW(widePath(path).c_str());
    } catch (const IoError&) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
}

bool isLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isDirectory(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.link = isLink(info.dwFileAttributes);
    return identity;
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// One positioned read; a read at or past the end of the file reads 0 bytes.
std::size_t readOnce(HANDLE handle, std::uint64_t offset, void* buffer, std::size_t n,
                     const std::string& path)
{
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(n > 0x40000000u ? 0x40000000u : n);
    if (!::ReadFile(handle, buffer, ask, &got, &position)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF)
            return 0;
        win32::raise(code, "read " + quoted(path));
    }
    return got;
}

class WindowsFile final : public File {
public:
    WindowsFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, std::string path)
        : m_handle(handle), m_identity(identityOf(info)), m_otherNames(info.nNumberOfLinks > 1),
          m_path(std::move(path))
    {
    }
    ~WindowsFile() override
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }

    std::uint64_t size() const override { return m_identity.size; }
    FileIdentity identity() const override { return m_identity; }
    bool mayHaveOtherNames() const override { return m_otherNames; }

    std::uint64_t sizeNow() override
    {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(m_handle, &size))
            win32::raiseLast("stat", m_path);
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    void readAt(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        auto* bytes = static_cast<char*>(buffer);
        while (n > 0) {
            const std::size_t got = readOnce(m_handle, offset, bytes, n, m_path);
            if (got == 0)
                throw IoError(EIO, "read " + quoted(m_path), "the file ended early");
            bytes += got;
            n -= got;
            offset += got;
        }
    }

    std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        return readOnce(m_handle, offset, buffer, n, m_path);
    }

    void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        const auto* bytes = static_cast<const char*>(buffer);
        while (n > 0) {
            OVERLAPPED position = at(offset);
            DWORD put = 0;
            const DWORD ask = static_cast<DWORD>(n > 0x40000000u ? 0x40000000u : n);
            if (!::WriteFile(m_handle, bytes, ask, &put, &position))
                win32::raiseLast("write", m_path);
            if (put == 0)
                win32::raise(ERROR_DISK_FULL, "write " + quoted(m_path));
            bytes += put;
            n -= put;
            offset += put;
        }
    }

    void truncate(std::uint64_t size) override
    {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &end, sizeof end))
            win32::raiseLast("truncate", m_path);
    }

    // FlushFileBuffers writes the data and the metadata alike; Win32 has no cheaper call.
    void sync() override
    {
        if (!::FlushFileBuffers(m_handle))
            win32::raiseLast("sync", m_path);
    }
    void syncData() override { sync(); }

    void close() override
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle))
            win32::raiseLast("close", m_path);
    }

private:
    HANDLE m_handle;
    FileIdentity m_identity;
    bool m_otherNames; // its link count was above one
    std::string m_path;
};

// True when the volume of the open handle is mounted read-only (a write-protected card).
bool onReadOnlyVolume(HANDLE handle)
{
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                           0) &&
           (flags & FILE_READ_ONLY_VOLUME) != 0;
}

// Opens as options say; null with *failure set on failure. What is at path is looked at first,
// so that a directory, a link passed over or a read-only file is refused before it is opened,
// and a device (CON, a pipe) after it, unread.
std::unique_ptr<File> openRegular(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure)
{
    const DWORD attributes = attributesAt(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *failure = {win32::errnoFor(::GetLastError()), OpenFailure::Kind::Other};
        return nullptr;
    }
    if (!options.followLink && isLink(attributes)) {
        *failure = {ELOOP, OpenFailure::Kind::SymbolicLink};
        return nullptr;
    }
    if (isDirectory(attributes)) {
        *failure = {EISDIR, OpenFailure::Kind::NotRegular, FileKind::Directory};
        return nullptr;
    }
    const bool checkWritable = !options.readOnly || options.refuseUnwritable;
    if (checkWritable && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *failure = {EACCES, OpenFailure::Kind::Other}; // the read-only attribute, for everyone
        return nullptr;
    }
    std::wstring wide;
    try {
        wide = widePath(path);
    } catch (const IoError& error) {
        *failure = {error.code(), OpenFailure::Kind::Other};
        return nullptr;
    }
    const DWORD access = GENERIC_READ | (options.readOnly ? 0 : GENERIC_WRITE);
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (options.followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *failure = {win32::errnoFor(::GetLastError()), OpenFailure::Kind::Other};
        return nullptr;
    }
    OpenFailure refused;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        refused = {EINVAL, OpenFailure::Kind::NotRegular, FileKind::Device}; // CON, a pipe
    else if (!::GetFileInformationByHandle(handle, &info))
        refused.error = win32::errnoFor(::GetLastError());
    else if (isDirectory(info.dwFileAttributes))
        refused = {EISDIR, OpenFailure::Kind::NotRegular, FileKind::Directory};
    else if (checkWritable && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        refused.error = EACCES;
    else if (checkWritable && options.readOnly && onReadOnlyVolume(handle))
        refused.error = EROFS;
    if (refused.error != 0) {
        ::CloseHandle(handle);
        *failure = refused;
        return nullptr;
    }
    return std::make_unique<WindowsFile>(handle, info, path);
}

// Creates the file at path for writing (disposition: CREATE_ALWAYS or CREATE_NEW), never
// through a link.
std::unique_ptr<File> createForWriting(const std::string& path, DWORD disposition)
{
    const DWORD attributes = attributesAt(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && isLink(attributes))
        win32::raise(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_CANT_RESOLVE_FILENAME,
                     "create " + quoted(path));
    const HANDLE handle =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        win32::raiseLast("create", path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        win32::raise(code, "stat " + quoted(path));
    }
    return std::make_unique<WindowsFile>(handle, info, path);
}

// A handle on what is at path for its attributes only: a directory too, a link itself unless
// follow. Invalid on failure, the error in GetLastError.
HANDLE openForAttributes(const std::string& path, bool follow)
{
    std::wstring wide;
    try {
        wide = widePath(path);
    } catch (const IoError&) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         flags, nullptr);
}

// The path the OS resolves the open handle to, in the plain form ("C:\...", "\\server\...").
std::string finalPath(HANDLE handle, const std::string& path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            win32::raiseLast("resolve", path);
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.rfind(L"\\\\?\\", 0) == 0)
        buffer = buffer.substr(4);
    return win32::utf8Text(buffer);
}

// The identity of the link at path, fingerprinted over the path it leads to (Win32 gives a
// link's target text only through a reparse buffer of the driver kit's; the resolved path
// changes when the link is pointed elsewhere, as the text would).
std::optional<FileIdentity> linkIdentity(const std::string& path, FileIdentity identity)
{
    const ScopedHandle target(openForAttributes(path, true));
    if (!target.valid())
        return std::nullopt;
    try {
        const std::string text = finalPath(target.get(), path);
        identity.size = text.size();
        identity.fingerprint = bytesFingerprint(text.data(), text.size());
        return identity;
    } catch (const IoError&) {
        return std::nullopt;
    }
}

std::string joined(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
        return directory + name;
    return directory + '\\' + name;
}

// The name the directory lists for the entry that wide (a path as the calls take it) finds,
// which differs from the name in wide where the case does; nothing when none is found.
std::optional<std::string> listedName(const std::wstring& wide)
{
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return std::nullopt;
    ::FindClose(find);
    return win32::utf8Text(found.cFileName);
}

// True when the name to (wide: its path as the calls take it) stands for no entry but from's
// own: the two lie in one directory and differ only in case, and the directory's entry that
// to finds is named exactly as from. In a directory that tells case, another entry named to
// exactly is another file (or a second name of this one): then false.
bool isOwnNameInOtherCase(const std::string& from, const std::string& to, const std::wstring& wide)
{
    return directoryOf(from) == directoryOf(to) && nameKey(nameOf(from)) == nameKey(nameOf(to)) &&
           listedName(wide) == nameOf(from);
}

// Changes the case of from's name to to's where a rename to the name itself leaves it as it
// was (Wine does so): through a name of its own beside it, each step never replacing. Returns
// 0 or the OS error code; a failed second step is taken back.
int renameCaseThroughAnotherName(const std::wstring& source, const std::wstring& target)
{
    const std::wstring between = source + L".veltrano-case";
    if (!::MoveFileExW(source.c_str(), between.c_str(), 0))
        return win32::errnoFor(::GetLastError());
    if (::MoveFileExW(between.c_str(), target.c_str(), 0))
        return 0;
    const int error = win32::errnoFor(::GetLastError());
    ::MoveFileExW(between.c_str(), source.c_str(), 0);
    return error;
}

class WindowsDirectory final : public Directory {
public:
    // handle: the directory held open, so that it cannot be removed or renamed meanwhile.
    WindowsDirectory(HANDLE handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    ~WindowsDirectory() override { ::CloseHandle(m_handle); }

    std::optional<FileIdentity> identityAt(const std::string& name) override
    {
        const ScopedHandle handle(openForAttributes(joined(m_path, name), false));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info) ||
            (isDirectory(info.dwFileAttributes) && !isLink(info.dwFileAttributes)))
            return std::nullopt;
        return identityOf(info);
    }

    // Win32 has no rename relative to a handle: each step is the file system's own on the
    // joined path, taken only while that path still leads to the directory held open (others
    // may rename it, and put another in its place, meanwhile).
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        if (!pathLeadsHere())
            return ENOENT;
        return platformFileSystem().renameAtomicNoReplace(joined(m_path, from), joined(m_path, to));
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        if (!pathLeadsHere())
            return ENOENT;
        return platformFileSystem().linkFile(joined(m_path, existing), joined(m_path, newName));
    }
    int createExclusive(const std::string& name) override
    {
        if (!pathLeadsHere())
            return ENOENT;
        return platformFileSystem().createExclusive(joined(m_path, name));
    }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        if (!pathLeadsHere())
            throw IoError(ENOENT, "rename " + quoted(from) + " to " + quoted(to),
                          "the directory was moved");
        platformFileSystem().replaceFile(joined(m_path, from), joined(m_path, to));
    }
    void removeFile(const std::string& name) override
    {
        if (!pathLeadsHere())
            throw IoError(ENOENT, "remove " + quoted(name), "the directory was moved");
        platformFileSystem().removeFile(joined(m_path, name));
    }

private:
    bool pathLeadsHere() const
    {
        const ScopedHandle now(openForAttributes(m_path, true));
        BY_HANDLE_FILE_INFORMATION held{};
        BY_HANDLE_FILE_INFORMATION found{};
        return now.valid() && ::GetFileInformationByHandle(m_handle, &held) &&
               ::GetFileInformationByHandle(now.get(), &found) &&
               held.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
               held.nFileIndexHigh == found.nFileIndexHigh &&
               held.nFileIndexLow == found.nFileIndexLow;
    }

    HANDLE m_handle;
    std::string m_path;
};

class WindowsFileSystem final : public FileSystem {
public:
    bool fileExists(const std::string& path) override
    {
        const ScopedHandle handle(openForAttributes(path, true));
        BY_HANDLE_FILE_INFORMATION info{};
        return handle.valid() && ::GetFileType(handle.get()) == FILE_TYPE_DISK &&
               ::GetFileInformationByHandle(handle.get(), &info) &&
               !isDirectory(info.dwFileAttributes);
    }

    bool pathExists(const std::string& path) override
    {
        return attributesAt(path) != INVALID_FILE_ATTRIBUTES;
    }

    std::unique_ptr<File> openReadWrite(const std::string& path) override
    {
        OpenFailure failure;
        auto file = openRegular(path, OpenOptions{}, &failure);
        if (!file)
            throw IoError(failure.error, "open " + quoted(path));
        return file;
    }

    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        return openRegular(path, options, failure);
    }

    std::unique_ptr<File> createTruncate(const std::string& path) override
    {
        return createForWriting(path, CREATE_ALWAYS);
    }

    std::unique_ptr<File> createNew(const std::string& path) override
    {
        return createForWriting(path, CREATE_NEW);
    }

    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        std::vector<DirEntry> entries;
        const std::wstring pattern = widePath(joined(path, "*"));
        WIN32_FIND_DATAW found{};
        const HANDLE find =
            ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND) // nothing in it: the root of a drive
                return entries;
            win32::raiseLast("open directory", path);
        }
        do {
            DirEntry listed{win32::utf8Text(found.cFileName), 0};
            if (isDirectory(found.dwFileAttributes))
                listed.attributes |= kAttributeDirectory;
            entries.push_back(std::move(listed));
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
        return entries;
    }

    std::unique_ptr<Directory> openDirectory(const std::string& path) override
    {
        const HANDLE handle = openForAttributes(path, true);
        if (handle == INVALID_HANDLE_VALUE)
            win32::raiseLast("open directory", path);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info) || !isDirectory(info.dwFileAttributes)) {
            ::CloseHandle(handle);
            win32::raise(ERROR_DIRECTORY, "open directory " + quoted(path));
        }
        return std::make_unique<WindowsDirectory>(handle, path);
    }

    FileIdentity directoryIdentity(const std::string& path) override
    {
        const ScopedHandle handle(openForAttributes(path, true));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info))
            win32::raiseLast("stat", path);
        FileIdentity identity = identityOf(info);
        identity.size = 0; // a directory's size says nothing about which directory it is
        identity.link = false;
        return identity;
    }

    std::optional<FileIdentity> identityAt(const std::string& path, bool fingerprint) override
    {
        const DWORD attributes = attributesAt(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return std::nullopt;
        if (isLink(attributes)) {
            const ScopedHandle handle(openForAttributes(path, false));
            BY_HANDLE_FILE_INFORMATION info{};
            if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info))
                return std::nullopt;
            const FileIdentity identity = identityOf(info);
            return fingerprint ? linkIdentity(path, identity) : identity;
        }
        if (isDirectory(attributes))
            return std::nullopt;
        if (fingerprint) {
            OpenFailure failure;
            const auto file = openRegular(
                path, OpenOptions{.readOnly = true, .followLink = false, .refuseUnwritable = false},
                &failure);
            if (!file)
                return std::nullopt;
            try {
                FileIdentity identity = file->identity();
                identity.fingerprint = contentFingerprint(*file);
                return identity;
            } catch (const IoError&) {
                return std::nullopt; // cut short or unreadable: it cannot be told
            }
        }
        const ScopedHandle handle(openForAttributes(path, false));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.valid() || ::GetFileType(handle.get()) != FILE_TYPE_DISK ||
            !::GetFileInformationByHandle(handle.get(), &info) ||
            isDirectory(info.dwFileAttributes))
            return std::nullopt;
        return identityOf(info);
    }

    bool keepsNodesAcrossRemount(const std::string& directory) override
    {
        const ScopedHandle handle(openForAttributes(directory, true));
        wchar_t name[MAX_PATH + 1] = {};
        if (!handle.valid() ||
            !::GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, nullptr,
                                             name, MAX_PATH + 1))
            return false; // cannot be told: the name, size and fingerprint decide
        // FAT and exFAT number a file by where its entry lies, so a remount or a move renumbers.
        const std::wstring type(name);
        return type != L"FAT" && type != L"FAT32" && type != L"exFAT" && type != L"vfat";
    }

    std::string resolvedDirectory(const std::string& path) override
    {
        const ScopedHandle handle(openForAttributes(path, true));
        if (!handle.valid())
            win32::raiseLast("stat", path);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle.get(), &info))
            win32::raiseLast("stat", path);
        if (!isDirectory(info.dwFileAttributes))
            win32::raise(ERROR_DIRECTORY, "resolve " + quoted(path));
        return finalPath(handle.get(), path);
    }

    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        try {
            const std::wstring source = widePath(from);
            const std::wstring target = widePath(to);
            // MoveFileExW without MOVEFILE_REPLACE_EXISTING also "replaces" a name that differs
            // only in case: taken, unless it is the source's own name (a change of its case).
            bool caseOnly = false;
            if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
                if (!isOwnNameInOtherCase(from, to, target))
                    return EEXIST;
                caseOnly = true;
            }
            if (!::MoveFileExW(source.c_str(), target.c_str(), 0))
                return win32::errnoFor(::GetLastError());
            if (caseOnly && listedName(target) != nameOf(to))
                return renameCaseThroughAnotherName(source, target);
            return 0;
        } catch (const IoError& error) {
            return error.code();
        }
    }

    int linkFile(const std::string& existing, const std::string& newName) override
    {
        try {
            if (::CreateHardLinkW(widePath(newName).c_str(), widePath(existing).c_str(), nullptr))
                return 0;
            return win32::errnoFor(::GetLastError());
        } catch (const IoError& error) {
            return error.code();
        }
    }

    int createExclusive(const std::string& path) override
    {
        try {
            const HANDLE handle =
                ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE)
                return win32::errnoFor(::GetLastError());
            if (!::CloseHandle(handle))
                return win32::errnoFor(::GetLastError());
            return 0;
        } catch (const IoError& error) {
            return error.code();
        }
    }

    void replaceFile(const std::string& from, const std::string& to) override
    {
        if (!::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
            win32::raise(::GetLastError(), "rename " + quoted(from) + " to " + quoted(to));
    }

    void removeFile(const std::string& path) override
    {
        if (!::DeleteFileW(widePath(path).c_str()))
            win32::raiseLast("remove", path);
    }

    std::string linkTarget(const std::string& path) override { return path; }

    bool takeOwnerAndMode(const std::string&, const std::string&) override { return true; }
    bool canKeepOwner(const std::string&) override { return true; }

    void syncDirectory(const std::string& path) override
    {
        const ScopedHandle handle(
            ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle.valid()) {
            const DWORD code = ::GetLastError();
            // A directory that only an administrator may open for writing: NTFS journals its
            // entries itself, so there is nothing to force.
            if (code == ERROR_ACCESS_DENIED && pathExists(path))
                return;
            win32::raise(code, "open directory " + quoted(path));
        }
        if (!::FlushFileBuffers(handle.get())) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_ACCESS_DENIED && code != ERROR_INVALID_FUNCTION &&
                code != ERROR_INVALID_PARAMETER && code != ERROR_INVALID_HANDLE)
                win32::raise(code, "sync directory " + quoted(path));
        }
    }

    // Win32 handles have no per-process limit worth counting.
    std::size_t openFileLimit() override { return 0; }
    std::size_t openFileCount() override { return 0; } // no limit to keep within

    void setCurrentDirectory(const std::string& path) override
    {
        if (!::SetCurrentDirectoryW(widePath(path).c_str()))
            win32::raiseLast("change directory to", path);
    }

    std::string programPath() override
    {
        std::wstring buffer(MAX_PATH, L'\0');
        while (true) {
            const DWORD length =
                ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                win32::raiseLast("find", "the program file");
            if (length < buffer.size()) {
                buffer.resize(length);
                std::wstring_view plain(buffer);
                if (plain.rfind(L"\\\\?\\", 0) == 0)
                    plain.remove_prefix(4);
                return win32::utf8Text(plain);
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    // A directory's read-only attribute does not stop files being made in it, and its access
    // rights are told only by trying: a file of our own, removed by the OS as it is closed.
    bool isWritableDirectory(const std::string& path) override
    {
        try {
            const std::string probe =
                joined(path, ".veltrano-" + std::to_string(::GetCurrentProcessId()) + ".tmp");
            const ScopedHandle handle(::CreateFileW(
                widePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                nullptr));
            return handle.valid();
        } catch (const IoError&) {
            return false;
        }
    }

    // A program keeps its settings beside itself wherever it may write its directory.
    bool isInstalledProgramDirectory(const std::string&) override { return false; }

    std::string userConfigDirectory() override
    {
        wchar_t value[32768];
        const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value, 32768);
        if (length > 0 && length < 32768)
            return win32::utf8Text(std::wstring_view(value, length)) + "\\Veltrano";
        PWSTR known = nullptr;
        std::string base;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)))
            base = win32::utf8Text(known);
        ::CoTaskMemFree(known);
        return base + "\\Veltrano";
    }

    void createDirectories(const std::string& path) override
    {
        // The drive ("C:") or the share ("\\server\share") that starts path is never made.
        std::size_t start = 0;
        if (path.size() >= 2 && path[1] == ':')
            start = 2;
        else if (path.rfind("\\\\", 0) == 0 || path.rfind("//", 0) == 0) {
            const std::size_t server = path.find_first_of("\\/", 2);
            const std::size_t share =
                server == std::string::npos ? server : path.find_first_of("\\/", server + 1);
            start = share == std::string::npos ? path.size() : share;
        }
        for (std::size_t cut = path.find_first_of("\\/", start + 1);;
             cut = path.find_first_of("\\/", cut + 1)) {
            const std::string prefix = path.substr(0, cut);
            if (prefix.size() > start && !::CreateDirectoryW(widePath(prefix).c_str(), nullptr)) {
                const DWORD code = ::GetLastError();
                const DWORD there = attributesAt(prefix);
                if (code != ERROR_ALREADY_EXISTS || there == INVALID_FILE_ATTRIBUTES ||
                    !isDirectory(there))
                    win32::raise(code, "create directory " + quoted(prefix));
            }
            if (cut == std::string::npos)
                break;
        }
    }
};

} // namespace

FileSystem& platformFileSystem()
{
    static WindowsFileSystem instance;
    return instance;
}

} // namespace veltrano
