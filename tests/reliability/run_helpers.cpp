/*
 * Runs one directory conversion, turning the IoError that ends it into a value tests can compare,
 * and builds the block they expect appended.
 */
#include "run_helpers.h"

#include "engine/id3v1_block.h"
#include "engine/io_error.h"

namespace veltrano::test {

std::optional<int> runDirectory(const std::string& directory, RunChoice choice,
                                RunObserver* display)
{
    HookDisplay quiet;
    try {
        ProcessDirectory(directory, settingsFor(choice), fileSystem(), display ? *display : quiet);
    } catch (const IoError& error) {
        // Other exception types pass through to the caller.
        return error.code();
    }
    return std::nullopt;
}

Bytes appendedBlock(const std::string& title, const std::string& artist)
{
    return makeBlock(title, artist, {}, {}, std::string(TagSignature), id3v1::kNoGenre);
}

} // namespace veltrano::test
