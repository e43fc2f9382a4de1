#pragma once

// The tag codec the windows read and write tags with: the user's code page, or the one
// VELTRANO_TAG_ENCODING names (see defaultTagEncoding).

#include "engine/tag_codec.h"

#include <memory>

namespace veltrano {

// On success the codec in the user's code page mode; null for "raw" (bytes as they stand). On
// failure, an encoding this system cannot convert, raises std::runtime_error in the windows'
// own (Russian) words, naming the encoding and where it came from.
std::unique_ptr<CodePageCodec> windowTagCodec();

} // namespace veltrano
