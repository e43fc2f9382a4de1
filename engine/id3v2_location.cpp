/*
 * Decides from a file's first ten bytes whether an ID3v2 tag starts there, and computes where it
 * ends.
 */
#include "engine/id3v2_tag.h"

namespace veltrano {

std::optional<Id3v2Location> locateId3v2(std::string_view head)
{
    using namespace id3v2;
    if (head.size() < kHeaderSize || head.substr(0, kMarker.size()) != kMarker)
        return std::nullopt;
    const auto byte = [&](std::size_t offset) { return static_cast<std::uint8_t>(head[offset]); };
    if (byte(kVersionOffset) == 0xFF || byte(kVersionOffset + 1) == 0xFF)
        return std::nullopt;
    std::uint64_t size = 0;
    for (std::size_t i = kSizeOffset; i < kSizeOffset + kSizeWidth; ++i) {
        if (byte(i) & 0x80)
            return std::nullopt;
        // Each byte adds seven bits: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, so without a footer the
        // tag ends at 267.
        size = size << 7 | byte(i);
    }
    Id3v2Location location;
    location.version = byte(kVersionOffset);
    // Below version 4 the flag bit is ignored and adds no length.
    location.footer = location.version >= 4 && (byte(kFlagsOffset) & kFooterFlag) != 0;
    location.end = kHeaderSize + size + (location.footer ? kFooterSize : 0);
    return location;
}

} // namespace veltrano
