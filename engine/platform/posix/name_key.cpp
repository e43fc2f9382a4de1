#include "engine/platform/name_key.h"

#include "engine/text.h"

#include <climits>
#include <string>

namespace veltrano {

// Linux's file systems (as mounted by default) compare names byte for byte.
std::string nameKey(const std::string& name)
{
    return name;
}

namespace {

// The lower-case letter of code point c, in the scripts caselessNameKey names; c itself else.
char32_t lowered(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) // Ѐ-Џ
        return c + 0x50;
    if ((c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
         c != 0x178 && c != 0x17F) ||
        (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        // Pairs, capital first; Latin Extended-A shifts its pairing at U+0138 and U+0178.
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return ((c % 2 == 0) != shifted) ? c + 1 : c;
    }
    return c;
}

// c, below U+0800, as UTF-8.
void appendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
        return;
    }
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
}

} // namespace

std::string caselessNameKey(const std::string& name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const std::size_t length = byte < 0x80 ? 1 : utf8CharacterLength(name, i);
        if (length == 0 || length > 2) { // not UTF-8, or beyond the scripts folded: as it stands
            const std::size_t n = length == 0 ? 1 : length;
            key.append(name, i, n);
            i += n;
            continue;
        }
        const char32_t c =
            length == 1 ? byte
                        : ((byte & 0x1F) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F);
        appendUtf8(key, lowered(c));
        i += length;
    }
    return key;
}

// Every byte but "/" and NUL may stand in a name, and a name built from a tag holds neither; but
// a name is at most NAME_MAX bytes (255 on every file system Linux mounts for music), which an
// ID3v2 tag's long fields can pass: the rename would fail with ENAMETOOLONG, so the run refuses
// the name when it decides, in a preview as in the run.
std::optional<std::string> platformNameRule(const std::string& name)
{
    if (name.size() > NAME_MAX)
        return "a file name on this system holds at most " + std::to_string(NAME_MAX) + " bytes";
    return std::nullopt;
}

} // namespace veltrano
