/*
 * Opens one regular file, refuses it by type and size before reading, then gathers its content in
 * a loop that lets the caller judge the first bytes before the rest is read.
 */
#include "cli/platform/durable_file.h"

#include "engine/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrano::cli {

std::string readWholeFile(const std::string& path, std::uint64_t maxSize, std::size_t startSize,
                          const std::function<void(std::string_view)>& checkStart)
{
    // Non-blocking, so that a FIFO is not waited on before it is seen to be one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw IoError(errno, "open '" + path + "'");
    // Closes the descriptor on each way out, including an exception raised by checkStart.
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
        // Until the check is done, asks only for what the start still lacks: with startSize 100
        // and a first read of 60 bytes, the next asks for 40.
        const std::size_t want = checked ? sizeof buffer : startSize - text.size();
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno, "read '" + path + "'");
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // End of file counts too, so a file shorter than startSize is still checked, with all it
        // has.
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
