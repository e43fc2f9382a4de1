// Reading an ID3v1 block and building a name from it: any file content of any length (the last
// 128 bytes are the block), any option flags. The first input byte holds the flags.
//
// Properties: a file shorter than a block raises and nothing else; the result is "#none"
// exactly when there is no marker (or the bytes end an APEv2 tag) or both fields are blank;
// otherwise it is artist "-" title
// ".mp3" as the options select; whatever it is, a result the run would rename to is a plain
// file name; and the file is never changed.

#include "engine/conversions.h"
#include "engine/io_error.h"
#include "engine/settings_record.h"
#include "fuzz_check.h"
#include "memory_filesystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace veltrano;
using veltrano::fuzz::require;

namespace {

// A field as the tool reads it: non-zero bytes, trailing spaces off, spaces maybe replaced.
std::string fieldText(const std::uint8_t* field, bool spacesToUnderscores)
{
    std::string text;
    for (std::size_t i = 0; i < id3v1::kTextWidth; ++i)
        if (field[i] != 0)
            text.push_back(static_cast<char>(field[i]));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (spacesToUnderscores)
        std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    TSettingsRecord options{};
    options.SpacesToUnderscores = flags & 1;
    options.AddArtist = (flags >> 1) & 1;
    options.AddTitle = (flags >> 2) & 1;
    const fuzz::Bytes content(data + 1, data + size);

    fuzz::MemoryFileSystem memory;
    const std::string path = "/music/track.mp3";
    memory.put(path, content);
    std::string result;
    try {
        result = NameFromTag(path, runSettingsFrom(options), memory);
    } catch (const IoError& error) {
        require(content.size() < id3v1::kBlockSize, "only a file shorter than a block raises");
        require(error.code() == EINVAL, "a short file raises EINVAL");
        return 0;
    }
    require(content.size() >= id3v1::kBlockSize, "a file shorter than a block raises");
    require(memory.changes() == 0 && *memory.content(path) == content, "the file is unchanged");

    const std::uint8_t* block = content.data() + content.size() - id3v1::kBlockSize;
    // The end of an APEv2 tag is no block: its 32-byte footer (preamble "APETAGEX") in the
    // last bytes, or the marker inside a preamble that begins three bytes before it.
    const auto apePreambleAt = [&](std::size_t at) {
        const std::string_view preamble = "APETAGEX";
        return at + preamble.size() <= content.size() &&
               std::equal(preamble.begin(), preamble.end(), content.begin() + at);
    };
    const bool apeTag = apePreambleAt(content.size() - 32) ||
                        (content.size() >= id3v1::kBlockSize + 3 &&
                         apePreambleAt(content.size() - id3v1::kBlockSize - 3));
    const bool marker = std::equal(id3v1::kMarker.begin(), id3v1::kMarker.end(), block) && !apeTag;
    const std::string title = fieldText(block + id3v1::kTitleOffset, flags & 1);
    const std::string artist = fieldText(block + id3v1::kArtistOffset, flags & 1);
    if (!marker || (title.empty() && artist.empty())) {
        require(result == kNoNameFromTag, "no marker or blank fields give #none");
    } else {
        std::string expected;
        if (options.AddArtist && !artist.empty())
            expected = artist + "-";
        if (options.AddTitle && !title.empty())
            expected += title;
        if (!options.AddArtist && options.AddTitle)
            expected = title;
        require(result == expected + ".mp3", "the name is artist-title.mp3 as selected");
    }

    if (isRenameTarget(result)) {
        require(result.size() <= 255, "a name fits a directory entry");
        require(result.size() > 4 && result.compare(result.size() - 4, 4, ".mp3") == 0,
                "a name ends in .mp3 after a stem");
        require(result.find_first_of(std::string("/\\:\0", 4)) == std::string::npos,
                "a name holds no separator, drive colon or NUL");
        require(result != "." && result != "..", "a name is no directory alias");
        require(result.front() != '.', "a name never hides the file");
    } else {
        require(result == kNoNameFromTag || result == kBuiltExtension || result.front() == '.' ||
                    result.find_first_of("/\\:") != std::string::npos,
                "only #none, the bare extension, hidden names and names with separators are "
                "refused");
    }
    return 0;
}
