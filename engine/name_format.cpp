/*
 * Compiles a pattern such as "{artist} - {title}" into a literal lead, a list of fields and the
 * text that follows each field, and uses these parts in both directions. build joins them with the
 * fields' texts into a file name; parse finds them again in a name's stem and takes what lies
 * between as the fields. The constructor throws NameFormatError on a pattern it cannot accept, so
 * the other methods rely on one field or more, none named twice, and some text between any two
 * neighbours.
 */
#include "engine/name_format.h"

#include "engine/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace veltrano {

namespace {

constexpr std::array<FormatField, 5> kAllFields = {FormatField::Artist, FormatField::Title,
                                                   FormatField::Album, FormatField::Year,
                                                   FormatField::Track};
constexpr const char* kFieldList = "{artist}, {title}, {album}, {year} and {track}";
constexpr std::size_t kYearDigits = 4;
// What no file name of a run holds on any OS: a directory separator of one of them, a drive.
constexpr std::string_view kNoNameHolds = "/\\:";
constexpr std::size_t kMaxTrackDigits = 3;

// Where offset lies in text for a message: the number of the character there, counted from 1
// (a byte that is not UTF-8 counts as a character of its own).
std::string characterNumber(std::string_view text, std::size_t offset)
{
    std::size_t number = 1;
    // Steps over whole characters up to offset: in "é-{" the brace is at byte 3, but two
    // characters come before it, so it is character 3.
    for (std::size_t at = 0; at < offset && at < text.size(); ++number) {
        const std::size_t length = utf8CharacterLength(text, at);
        at += length == 0 ? 1 : length;
    }
    return "character " + std::to_string(number);
}

std::string braced(FormatField field)
{
    return "{" + std::string(fieldName(field)) + "}";
}

bool isDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a field other than the track; the track, which has a number, has the year's.
template <typename Fields> auto& textOf(Fields& fields, FormatField field)
{
    // Fields is deduced as const or not, which lets this one switch serve both overloads of
    // fieldText.
    switch (field) {
    case FormatField::Artist:
        return fields.artist;
    case FormatField::Title:
        return fields.title;
    case FormatField::Album:
        return fields.album;
    case FormatField::Year:
    case FormatField::Track:
        break;
    }
    return fields.year;
}

// The field's text as the pattern puts it into a name; nothing where the fields lack it.
std::optional<std::string> builtText(const TagFields& fields, FormatField field,
                                     bool spacesToUnderscores)
{
    if (field == FormatField::Track) {
        // A track of 0 counts as missing, just like no track at all.
        if (!fields.track || *fields.track == 0)
            return std::nullopt;
        char digits[16];
        // Pads to two digits, so 7 becomes "07" while 112 stays as it is; trackNumberOf reads both
        // back to the same number.
        std::snprintf(digits, sizeof digits, "%02u", *fields.track);
        return std::string(digits);
    }
    // Trimming comes before the test, so a text of spaces alone counts as missing, and before the
    // replacement, so trailing spaces do not end up as underscores.
    std::string text = withoutTrailingSpaces(textOf(fields, field));
    if (text.empty())
        return std::nullopt;
    if (spacesToUnderscores)
        text = withReplaced(std::move(text), ' ', '_');
    return text;
}

// The track number that a name's text stands for: one to three ASCII digits of a number from 1
// to kMaxTrack; nothing for any other text.
std::optional<unsigned> trackNumberOf(std::string_view text)
{
    // The limit on length also keeps the sum below at 999 or less, so it cannot overflow. "007"
    // gives 7; "000" and "0001" give nothing.
    if (!isDigits(text) || text.size() > kMaxTrackDigits)
        return std::nullopt;
    unsigned number = 0;
    for (const char digit : text)
        number = number * 10 + static_cast<unsigned>(digit - '0');
    if (number < 1 || number > kMaxTrack)
        return std::nullopt;
    return number;
}

} // namespace

std::string_view fieldName(FormatField field)
{
    switch (field) {
    case FormatField::Artist:
        return "artist";
    case FormatField::Title:
        return "title";
    case FormatField::Album:
        return "album";
    case FormatField::Year:
        return "year";
    case FormatField::Track:
        break;
    }
    return "track";
}

std::string& fieldText(TagFields& fields, FormatField field)
{
    return textOf(fields, field);
}

const std::string& fieldText(const TagFields& fields, FormatField field)
{
    return textOf(fields, field);
}

NameFormat::NameFormat(std::string_view pattern) : m_pattern(pattern)
{
    // The words of a fault name what is refused "at character N".
    const auto where = [&](std::size_t offset) {
        return " at " + characterNumber(pattern, offset);
    };
    std::string text; // the literal text since the last field
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        // Doubled braces are taken first, so that neither half is seen as opening or closing a
        // field: "{{artist}}" becomes the plain text "{artist}".
        if ((c == '{' || c == '}') && at + 1 < pattern.size() && pattern[at + 1] == c) {
            text += c;
            at += 2;
            continue;
        }
        if (c == '}')
            throw NameFormatError("the '}'" + where(at) +
                                  " closes no field; '}}' stands for a brace of the text");
        if (c != '{') {
            if (kNoNameHolds.find(c) != std::string_view::npos)
                throw NameFormatError("the '" + std::string(1, c) + "'" + where(at) +
                                      ": a file name cannot hold it, and a format builds one "
                                      "file name, never a path");
            text += c;
            ++at;
            continue;
        }
        const std::size_t close = pattern.find('}', at);
        // In "{artist - {title}" the first '}' belongs to the second field; a '{' found before it
        // shows that the first one was left open. With no further '{', nextOpen is npos, the
        // largest value, and the comparison is false.
        const std::size_t nextOpen = pattern.find('{', at + 1);
        if (close == std::string_view::npos || nextOpen < close)
            throw NameFormatError("the '{'" + where(at) +
                                  " is not closed; '{{' stands for a brace of the text");
        // The name has to match exactly, case included: "{Artist}" and "{}" are both unknown
        // fields.
        const std::string_view name = pattern.substr(at + 1, close - at - 1);
        const auto known = std::find_if(kAllFields.begin(), kAllFields.end(),
                                        [&](FormatField f) { return fieldName(f) == name; });
        if (known == kAllFields.end())
            throw NameFormatError("unknown field {" + std::string(name) + "}" + where(at) +
                                  "; the fields are " + kFieldList);
        if (names(*known))
            throw NameFormatError(braced(*known) + where(at) + " is named a second time");
        // The text gathered so far belongs in front of this field: it is the lead for the first
        // one, where it may be empty, and otherwise what follows the previous field. m_after
        // therefore stays one entry behind m_fields until the loop is over.
        if (m_fields.empty()) {
            m_lead = std::move(text);
        } else if (text.empty()) {
            throw NameFormatError(braced(*known) + where(at) + " follows " +
                                  braced(m_fields.back()) +
                                  " with no text between them: a name is parsed by the same "
                                  "format, and only text between two fields tells where the "
                                  "first one ends");
        } else {
            m_after.push_back(std::move(text));
        }
        // After a move the string's content is unspecified, so it is emptied before the next
        // literal text is gathered.
        text.clear();
        m_fields.push_back(*known);
        at = close + 1;
    }
    if (m_fields.empty())
        throw NameFormatError(std::string("the format names no field; it needs one or more of ") +
                              kFieldList);
    // Adding the tail, even an empty one, makes m_after as long as m_fields; build and fits index
    // the two in step.
    m_after.push_back(std::move(text));
    const std::string& tail = m_after.back();
    const std::string_view extension = kBuiltExtension;
    // The size is tested first because the subtraction is unsigned and would wrap for a tail
    // shorter than the extension.
    if (tail.size() >= extension.size() &&
        asciiLowered(tail.substr(tail.size() - extension.size())) == extension)
        throw NameFormatError("the extension" + where(pattern.size() - extension.size()) +
                              " ends the format; it is added to every name built and taken off "
                              "every name parsed, so leave it out");
    if (!m_lead.empty() && m_lead.front() == '.')
        throw NameFormatError("the '.'" + where(0) +
                              " begins every name, and a file name beginning with '.' would "
                              "hide the file");
}

bool NameFormat::names(FormatField field) const
{
    return std::find(m_fields.begin(), m_fields.end(), field) != m_fields.end();
}

NameFormat::Built NameFormat::build(const TagFields& fields, bool spacesToUnderscores) const
{
    Built built;
    std::string name = m_lead;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const auto text = builtText(fields, m_fields[i], spacesToUnderscores);
        // The loop goes on after a missing field so that built.missing lists them all, in the
        // pattern's order. The name put together meanwhile has gaps and is dropped.
        if (!text) {
            built.missing.push_back(m_fields[i]);
            continue;
        }
        name += *text + m_after[i];
    }
    if (built.missing.empty())
        built.name = name + kBuiltExtension;
    return built;
}

std::optional<TagFields> NameFormat::parse(std::string_view stem, bool underscoresToSpaces) const
{
    if (stem.substr(0, m_lead.size()) != m_lead)
        return std::nullopt;
    TagFields fields;
    // Where a field cannot start: each (field, offset) is tried once, so that a name full of
    // the pattern's text takes time in proportion to its length squared, not more.
    std::vector<bool> failed(m_fields.size() * (stem.size() + 1), false);
    if (!fits(0, m_lead.size(), stem, fields, failed))
        return std::nullopt;
    // Done only after the match, so underscores in the pattern's own text are compared as they
    // stand. The track is left out because textOf would hand back the year for it.
    if (underscoresToSpaces)
        for (const FormatField field : m_fields)
            if (field != FormatField::Track)
                textOf(fields, field) = withReplaced(std::move(textOf(fields, field)), '_', ' ');
    return fields;
}

bool NameFormat::fits(std::size_t index, std::size_t at, std::string_view stem, TagFields& fields,
                      std::vector<bool>& failed) const
{
    // One row per field, one column per offset from 0 to the stem's size, both included: in a stem
    // of 10 characters, field 1 at offset 4 has entry 1 * 11 + 4 = 15.
    const std::size_t memo = index * (stem.size() + 1) + at;
    if (failed[memo])
        return false;
    const FormatField field = m_fields[index];
    const std::string& after = m_after[index];
    const bool last = index + 1 == m_fields.size();
    // Tries the text from at to end as this field, then the rest of the pattern behind it. A value
    // stored by an attempt that fails later does no harm: the next attempt overwrites it, or parse
    // returns nothing.
    const auto take = [&](std::size_t end) {
        const std::string_view text = stem.substr(at, end - at);
        if (field == FormatField::Track) {
            const auto track = trackNumberOf(text);
            if (!track)
                return false;
            fields.track = *track;
        } else if (field == FormatField::Year && (text.size() != kYearDigits || !isDigits(text))) {
            return false;
        } else {
            textOf(fields, field) = std::string(text);
        }
        return last || fits(index + 1, end + after.size(), stem, fields, failed);
    };
    // A field takes at least one character, hence the at + 1 both here and where the search below
    // starts.
    if (last) {
        // The last field runs up to the text that ends the pattern, which ends the name.
        if (stem.size() >= at + 1 + after.size() &&
            stem.substr(stem.size() - after.size()) == after && take(stem.size() - after.size()))
            return true;
    } else {
        // The shortest text is tried first, so "A - B - C" under "{artist} - {title}" gives artist
        // "A" and title "B - C". Under "{artist} - {track} - {title}", "A - B - 07 - C" first
        // fails with artist "A", as neither "B" nor "B - 07" is a track, and then fits with artist
        // "A - B", track 7 and title "C".
        for (std::size_t end = stem.find(after, at + 1); end != std::string_view::npos;
             end = stem.find(after, end + 1))
            if (take(end))
                return true;
    }
    // Reached only when no end worked. That depends on index and at alone, so the entry holds for
    // the rest of this parse.
    failed[memo] = true;
    return false;
}

} // namespace veltrano
