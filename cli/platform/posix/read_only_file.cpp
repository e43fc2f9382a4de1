/*
 * Collects bytes from the start of a regular file until the limit is reached or the file ends,
 * turning failed calls into IoError. The descriptor is closed by hand, before each IoError raised
 * after the open.
 */
#include "cli/platform/read_only_file.h"

#include "engine/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrano::cli {

std::string readFileStart(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK so that opening a FIFO does not wait for a writer before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw IoError(errno, "open '" + path + "'");
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Kept first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw IoError(error, "open '" + path + "'");
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw IoError(EINVAL, "open '" + path + "'", "not a regular file");
    }
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    // A read may return less than asked, so the next one goes on from got; a limit of 0 reads
    // nothing.
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw IoError(error, "read '" + path + "'");
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

} // namespace veltrano::cli
