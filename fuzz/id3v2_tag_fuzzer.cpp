// Reading and rewriting an ID3v2 tag through TagLib: any bytes at a file's start, the first
// input byte choosing the text written.
//
// Properties: reading never fails other than by saying there is no tag, also from the tag's
// first bytes alone (never writable then); a tag that is read
// and can be written renders as a whole tag (its header's size says its length) that fills
// the old tag's place exactly where it fits there, and reads back with the artist and title
// written, in the version the old tag had.

#include "engine/id3v2_tag.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace veltrano;
using veltrano::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Short or long, ASCII or not, so that some texts fit the old room and some do not.
    const std::string artist = data[0] & 1 ? "Кино" : std::string(data[0] % 64, 'a');
    const std::string title = data[0] & 2 ? "Звезда по имени Солнце" : "T";
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The first bytes alone, as a run reads a tag for its fields: read as far as they go.
    if (const auto start = Id3v2Tag::parseStart(bytes.substr(0, bytes.size() / 2))) {
        require(start->fields(nullptr, "fuzzed.mp3").has_value(), "a tag's start reads too");
        require(start->whole() || !start->writable(), "a tag cut short is never written");
    }
    auto tag = Id3v2Tag::parse(bytes);
    const auto location = locateId3v2(bytes);
    if (!tag)
        return 0;
    require(location && location->end <= bytes.size(), "a tag read lies within the bytes");
    const auto fields = tag->fields(nullptr, "fuzzed.mp3");
    require(fields.has_value(), "without a codec, every frame reads");
    if (!tag->writable())
        return 0;
    const unsigned version = tag->version();
    require(tag->setFields({artist, title, {}, {}, {}}, kArtistAndTitle, nullptr, "fuzzed.mp3"),
            "UTF-8 text is always set");
    const std::string rendered = tag->render(location->end);
    if (rendered.empty())
        return 0;
    const auto written = locateId3v2(rendered);
    require(written && written->end == rendered.size(), "the rendered tag is whole");
    require(rendered.size() == location->end ||
                rendered.size() >= location->end + id3v2::kNewPadding,
            "a tag fills the old place, or grows with new padding");
    const auto back = Id3v2Tag::parse(rendered);
    require(back.has_value() && back->version() == version, "the version is kept");
    const auto again = back->fields(nullptr, "fuzzed.mp3");
    require(again && again->title == title, "the title reads back");
    require(artist.empty() || again->artist == artist, "the artist reads back");
    return 0;
}
