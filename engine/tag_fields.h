#pragma once

// The fields of a tag that a file's name is built from or parsed into, as name text (UTF-8),
// whichever tag they come from or go to (the ID3v1 block through the tag text codec, an ID3v2
// tag through its frames).

#include <optional>
#include <string>

namespace veltrano {

struct TagFields {
    std::string artist;
    std::string title;
    std::string album;
    std::string year;
    std::optional<unsigned> track; // none where the tag has no track number
};

} // namespace veltrano
