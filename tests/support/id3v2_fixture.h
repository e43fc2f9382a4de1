#pragma once

// ID3v2 tags built by hand, frame by frame, as other taggers write them, for fixture files.

#include "fixture.h"

#include <cstdint>
#include <string>

namespace veltrano::test {

// A frame of version 3 or 4 (its size syncsafe in 4): id, size, two zero flag bytes, data.
std::string id3v2Frame(unsigned version, const std::string& id, const std::string& data);
// A text frame: the encoding byte (0 ISO-8859-1, 1 UTF-16 with a byte order mark, 3 UTF-8),
// then the text as given.
std::string id3v2TextFrame(unsigned version, const std::string& id, char encoding,
                           const std::string& text);
// A whole tag: header (flags as given), the frames, padding zero bytes, and a footer where the
// flags ask for one.
std::string id3v2Tag(unsigned version, const std::string& frames, std::size_t padding,
                     std::uint8_t flags = 0);
// text in UTF-16LE with its byte order mark, as a frame of encoding 1 holds it.
std::string utf16le(const std::u16string& text);

// A fixture MP3 file: a tag of version with artist and title in ISO-8859-1 and padding bytes
// of room, an album frame, makeMp3(audioSize), then the block when given.
Bytes makeId3v2Mp3(unsigned version, const std::string& artist, const std::string& title,
                   std::size_t padding, std::size_t audioSize,
                   const std::optional<Bytes>& block = std::nullopt);

} // namespace veltrano::test
