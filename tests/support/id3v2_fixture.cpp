/*
 * Builds ID3v2 tags from the inside out: text becomes a frame, frames and padding become the body
 * of a tag, and the tag goes in front of the audio from makeMp3. The strings hold zero bytes, so
 * they must be handled by length, not as C strings.
 */
#include "id3v2_fixture.h"

#include "engine/id3v2_tag.h"

namespace veltrano::test {

namespace {

// Fills the four bytes from the last to the first, highest first in the result. A size of 200
// gives 00 00 00 C8, or 00 00 01 48 when syncsafe, with 7 bits to a byte (128 + 72).
std::string sizeBytes(std::size_t size, bool syncsafe)
{
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(syncsafe ? size & 0x7F : size & 0xFF);
        size >>= syncsafe ? 7 : 8;
    }
    return out;
}

} // namespace

std::string id3v2Frame(unsigned version, const std::string& id, const std::string& data)
{
    // Only version 4 stores frame sizes syncsafe; the two forms differ from 128 bytes up.
    return id + sizeBytes(data.size(), version == 4) + std::string(2, '\0') + data;
}

std::string id3v2TextFrame(unsigned version, const std::string& id, char encoding,
                           const std::string& text)
{
    return id3v2Frame(version, id, std::string(1, encoding) + text);
}

std::string id3v2Tag(unsigned version, const std::string& frames, std::size_t padding,
                     std::uint8_t flags)
{
    const std::string body = frames + std::string(padding, '\0');
    std::string out = "ID3";
    out += static_cast<char>(version);
    out += '\0';
    out += static_cast<char>(flags);
    // Counts frames and padding but neither header nor footer, and is syncsafe in every version.
    out += sizeBytes(body.size(), true);
    out += body;
    if (flags & id3v2::kFooterFlag) {
        std::string footer = out.substr(0, id3v2::kHeaderSize);
        footer.replace(0, 3, "3DI");
        out += footer;
    }
    return out;
}

std::string utf16le(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    // Writes the low byte first, so U+00E9 becomes E9 00; a surrogate pair is written as its two
    // units.
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

Bytes makeId3v2Mp3(unsigned version, const std::string& artist, const std::string& title,
                   std::size_t padding, std::size_t audioSize, const std::optional<Bytes>& block)
{
    const std::string tag = id3v2Tag(version,
                                     id3v2TextFrame(version, "TPE1", 0, artist) +
                                         id3v2TextFrame(version, "TIT2", 0, title) +
                                         id3v2TextFrame(version, "TALB", 0, "Album"),
                                     padding);
    Bytes bytes = toBytes(tag);
    const Bytes rest = makeMp3(audioSize, block);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

} // namespace veltrano::test
