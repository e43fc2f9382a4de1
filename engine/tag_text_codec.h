#pragma once

// The conversion of tag text that a run is given (RunSettings::codec), apart from the
// conversions themselves so that every part that reads or writes tag text can name it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

// Converts text between the bytes of a tag's text fields and file names (UTF-8), for front ends
// that know the tags' encoding (RunSettings::codec). While none is given, tag bytes are taken
// and written as they stand. A conversion that fails leaves the file alone (see decideName and
// decideTagWrite); the codec is told the file's path so that it can report the failure itself.
class TagTextCodec {
public:
    virtual ~TagTextCodec() = default;
    // A field's bytes (zero bytes already dropped) as name text; nullopt when they are not text
    // in the tags' encoding.
    virtual std::optional<std::string> fromTag(std::string_view bytes,
                                               const std::string& path) const = 0;
    // Name text as field bytes, cut between characters to at most limit bytes; nullopt when the
    // encoding cannot hold the text.
    virtual std::optional<std::string> toTag(std::string_view text, std::size_t limit,
                                             const std::string& path) const = 0;
    // The name text that the tags' byte stands for (the separator of the settings record), or
    // the byte itself where it stands for no character of its own.
    virtual std::string nameTextOf(std::uint8_t byte) const
    {
        return std::string(1, static_cast<char>(byte));
    }
    // Whether the byte (a separator of the settings record; 0 for none) stands for one
    // character of the tags' encoding on its own, as a separator must: one that does not (0x90
    // in cp1252, a lead byte of cp932, any byte above ASCII in UTF-8) would match a part of a
    // UTF-8 character of a name.
    virtual bool holdsSeparator(std::uint8_t byte) const
    {
        (void)byte;
        return true;
    }
};

} // namespace veltrano
