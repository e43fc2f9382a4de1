// Name formats: any pattern, any name to parse, any fields to build from. Input: the pattern's
// length byte, the pattern, then the rest cut at NUL bytes: the stem to parse, then artist,
// title, album and year texts and a track byte to build from.
//
// Properties: a pattern is accepted or refused with NameFormatError, nothing else; what a name
// parses into holds non-empty fields, a year of four digits and a track from 1 to 255, and
// (without {track}, whose digits are not kept) the pattern's text and the fields put together
// give the name back; a name built from fields without trailing spaces, a year of four digits,
// each field ending where the text after it is first found, parses back into the same fields.

#include "engine/name_format.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace veltrano;
using veltrano::fuzz::require;

namespace {

// Whether a field's text as built, followed by the literal text after it, holds that literal
// anywhere before the place it stands: then a name built from it is cut there, and parses into
// other fields.
bool endsAtItsText(const std::string& text, const std::string& after)
{
    return after.empty() || (text + after).find(after, 1) == text.size();
}

bool isYear(const std::string& text)
{
    if (text.size() != 4)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t patternSize = std::min<std::size_t>(data[0], size - 1);
    const std::string pattern(reinterpret_cast<const char*>(data + 1), patternSize);
    std::vector<std::string> parts(1);
    for (std::size_t i = 1 + patternSize; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 6)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(6);

    std::optional<NameFormat> format;
    try {
        format.emplace(pattern);
    } catch (const NameFormatError&) {
        return 0;
    }
    const std::vector<FormatField>& fields = format->fields();
    require(!fields.empty(), "an accepted pattern names a field");

    // The literal texts, as build puts them between the fields: a name built from texts of one
    // byte that no pattern holds ("/") shows them, and the track's two digits are where a
    // name built with track 2 differs from one with track 1.
    TagFields marks{"/", "/", "/", "/", 1};
    const std::string shown = format->build(marks, false).name;
    marks.track = 2;
    const std::string other = format->build(marks, false).name;
    require(shown.size() == other.size() && shown.size() > 4,
            "fields that are all there give a name");
    std::size_t trackAt = std::string::npos;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != other[i]) {
            trackAt = i - 1; // "01" against "02"
            break;
        }
    std::vector<std::string> literals(1);
    for (std::size_t i = 0; i < shown.size() - 4;) {
        if (shown[i] == '/' || i == trackAt) {
            literals.emplace_back();
            i += i == trackAt ? 2 : 1;
        } else {
            literals.back().push_back(shown[i++]);
        }
    }
    require(literals.size() == fields.size() + 1, "each field stands once in a built name");

    const std::string& stem = parts[0];
    if (const auto parsed = format->parse(stem, false)) {
        std::string rebuilt = literals[0];
        bool track = false;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const FormatField field = fields[k];
            if (field == FormatField::Track) {
                require(parsed->track && *parsed->track >= 1 && *parsed->track <= kMaxTrack,
                        "a parsed track is 1 to 255");
                track = true;
            } else {
                const std::string& text = fieldText(*parsed, field);
                require(!text.empty(), "a parsed field is never empty");
                require(field != FormatField::Year || isYear(text), "a parsed year is 4 digits");
                rebuilt += text;
            }
            rebuilt += literals[k + 1];
        }
        require(track || rebuilt == stem, "the text and the fields parsed give the name back");
    }

    // Fields to build from: the input's texts, where a name built from them cuts back into them.
    TagFields given;
    given.artist = parts[1];
    given.title = parts[2];
    given.album = parts[3];
    given.year = parts[4];
    if (!parts[5].empty())
        given.track = static_cast<unsigned char>(parts[5][0]);
    const auto built = format->build(given, false);
    bool usable = true;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const FormatField field = fields[k];
        std::string text;
        if (field == FormatField::Track) {
            usable = usable && given.track && *given.track >= 1;
            text = given.track < 10u ? "0" + std::to_string(given.track.value_or(0))
                                     : std::to_string(given.track.value_or(0));
        } else {
            text = fieldText(given, field);
            usable = usable && !text.empty() && text.back() != ' ' &&
                     (field != FormatField::Year || isYear(text));
        }
        usable = usable && (k + 1 == fields.size() || endsAtItsText(text, literals[k + 1]));
    }
    if (!usable)
        return 0;
    require(built.missing.empty() && !built.name.empty(), "fields that are all there give a name");
    const auto back = format->parse(built.name.substr(0, built.name.size() - 4), false);
    require(back.has_value(), "a name built parses back");
    for (const FormatField field : fields)
        require(field == FormatField::Track ? back->track == given.track
                                            : fieldText(*back, field) == fieldText(given, field),
                "a name built parses back into its fields");
    return 0;
}
