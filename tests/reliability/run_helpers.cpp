#include "run_helpers.h"

#include "id3v1_block.h"
#include "io_error.h"

#include <algorithm>

namespace veltrano::test {

std::optional<int> runDirectory(const std::string& directory, const RunOptions& options,
                                RunDisplay* display) {
    HookDisplay quiet;
    try {
        ProcessDirectory(directory, options, display ? *display : quiet);
    } catch (const IoError& error) {
        return error.code();
    }
    return std::nullopt;
}

Bytes appendedBlock(const std::string& title, const std::string& artist) {
    return makeBlock(title, artist, {}, {}, std::string(TagSignature), id3v1::kNoGenre);
}

Bytes lastBlock(const Bytes& bytes) {
    return Bytes(bytes.end() -
                     static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 128)),
                 bytes.end());
}

Bytes field(const Bytes& block, std::size_t offset) {
    const auto start = block.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(start, start + id3v1::kTextWidth);
}

Bytes asField(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(id3v1::kTextWidth, 0);
    return bytes;
}

} // namespace veltrano::test
