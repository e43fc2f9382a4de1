#include "cli/platform/durable_file.h"

#include "engine/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrano::cli {

namespace {

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw IoError(errno, "open directory '" + directory + "'");
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL) // some file systems cannot sync a directory
        throw IoError(error, "sync directory '" + directory + "'");
}

} // namespace

AppendOnlyFile::AppendOnlyFile(const std::string& path, const std::string& what)
    : m_path(path), m_what(what)
{
    m_handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (m_handle < 0)
        throw IoError(errno, "create " + what + " '" + path + "'");
    try {
        syncDirectory(directoryOf(path));
    } catch (...) {
        discard();
        throw;
    }
}

AppendOnlyFile::~AppendOnlyFile()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

void AppendOnlyFile::append(const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t put = ::write(m_handle, data, left);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno, "write " + m_what + " '" + m_path + "'");
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    if (::fdatasync(m_handle) != 0)
        throw IoError(errno, "sync " + m_what + " '" + m_path + "'");
}

void AppendOnlyFile::discard() noexcept
{
    if (m_handle < 0)
        return;
    ::close(m_handle);
    m_handle = -1;
    ::unlink(m_path.c_str());
}

std::string readWholeFile(const std::string& path, std::uint64_t maxSize, std::size_t startSize,
                          const std::function<void(std::string_view)>& checkStart)
{
    // Non-blocking, so that a FIFO is not waited on before it is seen to be one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw IoError(errno, "open '" + path + "'");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw IoError(errno, "stat '" + path + "'");
    if (!S_ISREG(st.st_mode))
        throw IoError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "open '" + path + "'",
                      "not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > maxSize)
        throw IoError(EFBIG, "read '" + path + "'",
                      std::to_string(st.st_size) + " bytes, more than " + std::to_string(maxSize));
    std::string text;
    char buffer[1 << 16];
    bool checked = false;
    while (true) {
        const std::size_t want = checked ? sizeof buffer : startSize - text.size();
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno, "read '" + path + "'");
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (!checked && (got == 0 || text.size() == startSize)) {
            checkStart(text);
            checked = true;
        }
        if (got == 0)
            break;
        if (text.size() > maxSize) // grown since it was measured
            throw IoError(EFBIG, "read '" + path + "'",
                          "more than " + std::to_string(maxSize) + " bytes");
    }
    return text;
}

} // namespace veltrano::cli
