#pragma once

// A name format: the pattern by which the command line builds a file's name from the fields of
// its tag and parses a file's name back into them, such as "{track} {artist} - {title}".
//
// A pattern is literal text and fields: {artist}, {title}, {album}, {year} and {track}; "{{" and
// "}}" stand for a brace of the text. It is parsed once, and refused (NameFormatError, naming
// the fault and the character it is at, counted from 1) where it
//   - names a field this system does not know ("{genre}", "{Artist}"), or has a "}" that closes
//     no field, or leaves a "{" unclosed;
//   - names a field twice;
//   - puts a field right after another, with no literal text between them: names are parsed by
//     the same pattern, and only the text between two fields tells where the first one ends;
//   - names no field at all;
//   - holds "/", "\\" or ":" in its text, or begins with "." (every name built would be one the
//     run gives no file: a format builds one file name, never a path), or ends in ".mp3" (the
//     extension is added to every name built and taken off every name parsed).
//
// Building: each field is its text (UTF-8 name text) without trailing spaces, {track} the number
// as at least two digits ("03", "12", "128"), the literal text as it stands, then ".mp3". A field
// the pattern names and the tag lacks (empty text, no track) gives no name; what the fields hold
// is not checked here: the run refuses a built name as it refuses every other (refusedName), so
// an artist 'AC/DC' leaves the file with its name.
//
// Parsing takes a name without its extension. The literal text must stand in the name exactly
// as in the pattern; each field but the last ends at the first place after it where the text
// that follows it in the pattern is found (the leftmost match: with "{artist} - {title}",
// 'Artist - Title - Remix' gives artist 'Artist' and title 'Title - Remix', as the separator
// of the settings cuts at its first occurrence), and a later place is tried only where the
// rest of the name does not fit the rest of the pattern. Every field must be at least one
// character long; {year} must be four digits; {track} one to three digits of a number from 1 to
// 255 ('1', '01' and '001' are 1; '0' and '256' fit no track). A name that does not fit gives
// no fields.

#include "engine/tag_fields.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

// The extension of every name a run builds.
inline constexpr const char* kBuiltExtension = ".mp3";

enum class FormatField : std::uint8_t { Artist, Title, Album, Year, Track };

// "artist", "title", "album", "year", "track": the field's name in a pattern, without braces.
std::string_view fieldName(FormatField field);

// The text of a field other than FormatField::Track, which has a number (TagFields::track).
std::string& fieldText(TagFields& fields, FormatField field);
const std::string& fieldText(const TagFields& fields, FormatField field);

// A pattern refused, what() saying why and where.
class NameFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The highest track number a name or an ID3v1.1 block holds.
inline constexpr unsigned kMaxTrack = 255;

class NameFormat {
public:
    // Raises NameFormatError where the pattern is refused (see above).
    explicit NameFormat(std::string_view pattern);

    const std::string& pattern() const { return m_pattern; }
    // The fields in the pattern's order.
    const std::vector<FormatField>& fields() const { return m_fields; }
    bool names(FormatField field) const;

    // The name built from fields, with kBuiltExtension. With spacesToUnderscores, every space
    // of a field's text becomes "_" (after trailing spaces are taken off); the literal text
    // keeps its spaces. missing lists the fields the pattern names and fields lack, in the
    // pattern's order; name is empty exactly when it is not.
    struct Built {
        std::string name;
        std::vector<FormatField> missing;
    };
    Built build(const TagFields& fields, bool spacesToUnderscores) const;

    // The fields of a name without its extension (stem), or nothing when it does not fit the
    // pattern; fields the pattern does not name stay empty. With underscoresToSpaces, every
    // "_" of a field's text becomes a space; the literal text is matched as it stands.
    std::optional<TagFields> parse(std::string_view stem, bool underscoresToSpaces) const;

private:
    bool fits(std::size_t index, std::size_t at, std::string_view stem, TagFields& fields,
              std::vector<bool>& failed) const;

    std::string m_pattern;
    std::string m_lead;                // the literal text before the first field
    std::vector<FormatField> m_fields; // in the pattern's order
    std::vector<std::string> m_after;  // m_after[i]: the literal text after m_fields[i]
};

} // namespace veltrano
