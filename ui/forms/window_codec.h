#pragma once

// The tag codec the windows read and write tags with: the user's code page, or the one
// VELTRANO_TAG_ENCODING names (see defaultTagEncoding).

#include "engine/tag_codec.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veltrano {

// Whether this system can convert the tag encoding in force; only VELTRANO_TAG_ENCODING can
// name one it cannot (the locale's code page is one of the table's, which iconv always has).
bool windowTagEncodingKnown();
// The windows' own (Russian) words for an unknown tag encoding, naming it and where it came
// from.
std::string unknownTagEncodingText();

// On success the codec in the user's code page mode; null for "raw" (bytes as they stand). An
// unknown encoding raises std::runtime_error with unknownTagEncodingText().
std::unique_ptr<CodePageCodec> windowTagCodec();

// Raises std::runtime_error in the windows' words when separator, the settings record's byte,
// stands for no character of codec's encoding on its own (CodePageCodec::holdsSeparator): it
// would cut a character of a UTF-8 name in two. Null codec (raw): every byte is one.
void checkSeparator(const CodePageCodec* codec, std::uint8_t separator);

} // namespace veltrano
