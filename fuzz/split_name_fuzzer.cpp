// Dividing a file name into artist and title and writing them: any name bytes, any separator
// byte, with and without an existing block. Input: separator byte, flag byte (bit 0
// UnderscoresToSpaces, bit 1 OverwriteTag, bit 2 the file already has a block), then the name.
//
// Properties: the parts are cut out of the name where the separator stands (artist before it,
// title after it up to the last four bytes; a UTF-8 name only at a whole character); a written
// field holds a prefix of its part of at most 30 bytes, cut no more than 3 bytes short,
// zero-padded, and when the part is valid UTF-8 the kept prefix is too (no partial character at the
// cut) and as long as it can be; the rest of the file is as the rules say: appended after the old
// bytes, or rewritten in place keeping album and year, or left alone without OverwriteTag.

#include "engine/conversions.h"
#include "engine/settings_record.h"
#include "fuzz_check.h"
#include "memory_filesystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace veltrano;
using veltrano::fuzz::require;

namespace {

fuzz::Bytes audio(std::size_t n)
{
    fuzz::Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

fuzz::Bytes oldBlock()
{
    fuzz::Bytes block(id3v1::kBlockSize, 0x5A);
    std::memcpy(block.data(), "TAG", 3);
    return block;
}

void requireField(const fuzz::Bytes& block, std::size_t offset, const std::string& part)
{
    const std::uint8_t* field = block.data() + offset;
    std::size_t kept = 0;
    while (kept < id3v1::kTextWidth && kept < part.size() &&
           field[kept] == static_cast<std::uint8_t>(part[kept]))
        ++kept;
    for (std::size_t i = kept; i < id3v1::kTextWidth; ++i)
        require(field[i] == 0, "a field is a prefix of its part, zero-padded");
    const std::size_t wanted = std::min(part.size(), id3v1::kTextWidth);
    require(kept + 3 >= wanted, "a cut drops at most the three bytes of one character");
    if (fuzz::isValidUtf8(part)) {
        require(fuzz::isValidUtf8(part.substr(0, kept)), "no partial character at the cut");
        if (kept < wanted) {
            const auto lead = static_cast<unsigned char>(part[kept]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            require(kept + length > id3v1::kTextWidth,
                    "the cut keeps every whole character that fits");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    TSettingsRecord options{};
    options.Separator = data[0];
    options.UnderscoresToSpaces = data[1] & 1;
    options.OverwriteTag = (data[1] >> 1) & 1;
    const bool hadBlock = (data[1] >> 2) & 1;
    const std::string name(reinterpret_cast<const char*>(data + 2), size - 2);

    const NameParts parts = splitFileName(name, runSettingsFrom(options));
    std::string mapped = name;
    if (options.UnderscoresToSpaces)
        std::replace(mapped.begin(), mapped.end(), '_', ' ');
    // Positions as the rule counts them: k is where the separator stands, from 1; 0 if none.
    // Without a codec the separator is its byte, and a UTF-8 name is cut only at a whole
    // character: a byte above 0x7F, which is none on its own, cuts no UTF-8 name.
    const bool wholeCharactersOnly = options.Separator >= 0x80 && fuzz::isValidUtf8(name);
    const std::size_t found = options.Separator == 0 || wholeCharactersOnly
                                  ? std::string::npos
                                  : name.find(static_cast<char>(options.Separator));
    const std::size_t k = found == std::string::npos ? 0 : found + 1;
    const std::size_t titleEnd = name.size() >= 4 ? name.size() - 4 : 0;
    require(parts.artist == mapped.substr(0, k > 1 ? k - 1 : 0),
            "the artist is everything before the first separator");
    require(parts.title == (titleEnd > k ? mapped.substr(k, titleEnd - k) : std::string()),
            "the title runs from the separator to four bytes before the end");

    fuzz::Bytes before = audio(200);
    if (hadBlock) {
        const fuzz::Bytes block = oldBlock();
        before.insert(before.end(), block.begin(), block.end());
    }
    fuzz::MemoryFileSystem memory;
    const std::string path = "/music/track.mp3";
    memory.put(path, before);
    WriteTagFromName(name, path, runSettingsFrom(options), memory);

    const fuzz::Bytes& after = *memory.content(path);
    if (hadBlock && !options.OverwriteTag) {
        require(after == before && memory.changes() == 0, "a tagged file is left alone");
        return 0;
    }
    const std::size_t audioSize = hadBlock ? before.size() - id3v1::kBlockSize : before.size();
    require(after.size() == audioSize + id3v1::kBlockSize, "a block is appended or rewritten");
    require(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(audioSize),
                       after.begin()),
            "the audio is untouched");
    const fuzz::Bytes block(after.end() - id3v1::kBlockSize, after.end());
    require(std::memcmp(block.data(), "TAG", 3) == 0, "the block has its marker");
    requireField(block, id3v1::kTitleOffset, parts.title);
    requireField(block, id3v1::kArtistOffset, parts.artist);
    const std::uint8_t keptFill = hadBlock ? 0x5A : 0;
    for (std::size_t i = id3v1::kAlbumOffset; i < id3v1::kCommentOffset; ++i)
        require(block[i] == keptFill, "album and year are kept, or zero in a new block");
    require(std::equal(TagSignature.begin(), TagSignature.end(),
                       block.begin() + id3v1::kCommentOffset) &&
                block[id3v1::kCommentOffset + 29] == 0,
            "the comment is the signature and a zero byte");
    require(block[id3v1::kGenreOffset] == id3v1::kNoGenre, "the genre is 255");
    return 0;
}
