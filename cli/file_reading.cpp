#include "cli/file_reading.h"

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"

#include <cerrno>
#include <memory>

namespace veltrano::cli {

namespace {

// Opens path for reading only, whether or not it could be written. A FIFO is opened without
// waiting for a writer and refused before it is read. On failure raises IoError, subject
// "open '<path>'"; for anything but a regular file the code is notRegular(error), the error
// the layer gave (EISDIR for a directory, EINVAL for the rest).
std::unique_ptr<File> openForReading(const std::string& path, FileSystem& fs,
                                     int (*notRegular)(int))
{
    OpenOptions options;
    options.readOnly = true;
    options.refuseUnwritable = false;
    OpenFailure failure;
    auto file = fs.tryOpen(path, options, &failure);
    if (file)
        return file;
    // Refused once open (not by the open itself): it is there, but no regular file.
    const bool refusedOpen = failure.kind == OpenFailure::Kind::NotRegular &&
                             (failure.error == EISDIR || failure.error == EINVAL);
    if (refusedOpen)
        throw IoError(notRegular(failure.error), "open '" + path + "'", "not a regular file");
    throw IoError(failure.error, "open '" + path + "'");
}

} // namespace

std::string readFileStart(const std::string& path, FileSystem& fs, std::size_t limit)
{
    const auto file = openForReading(path, fs, [](int) { return EINVAL; });
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const std::size_t n = file->readUpTo(got, bytes.data() + got, limit - got);
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

std::string readWholeFile(const std::string& path, FileSystem& fs, std::uint64_t maxSize,
                          std::size_t startSize,
                          const std::function<void(std::string_view)>& checkStart)
{
    const auto file = openForReading(path, fs, [](int error) { return error; });
    if (file->size() > maxSize)
        throw IoError(EFBIG, "read '" + path + "'",
                      std::to_string(file->size()) + " bytes, more than " +
                          std::to_string(maxSize));
    std::string text;
    text.reserve(static_cast<std::size_t>(file->size())); // no copy of a large file as it grows
    char buffer[1 << 16];
    bool checked = false;
    while (true) {
        const std::size_t want = checked ? sizeof buffer : startSize - text.size();
        const std::size_t got = file->readUpTo(text.size(), buffer, want);
        text.append(buffer, got);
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
