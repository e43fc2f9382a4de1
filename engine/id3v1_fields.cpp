/*
 * Moves the fields that a name format names between an ID3v1 block and TagFields, in the format's
 * order, with the codec converting text on the way when one is given. The track takes a path of
 * its own: it is read as a number, and written only by the signature that ends a successful write.
 * Both directions stop at the first text the codec refuses.
 */
#include "engine/id3v1_fields.h"

#include "engine/tag_text_codec.h"

namespace veltrano {

namespace {

std::string blockText(const Id3v1Block& block, FormatField field)
{
    switch (field) {
    case FormatField::Artist:
        return block.artist();
    case FormatField::Title:
        return block.title();
    case FormatField::Album:
        return block.album();
    case FormatField::Year:
    case FormatField::Track:
        break;
    }
    // The year is read here. A track would land here too, so id3v1Fields deals with it before
    // calling.
    return block.year();
}

void setBlockText(Id3v1Block& block, FormatField field, std::string_view bytes)
{
    switch (field) {
    case FormatField::Artist:
        return block.setArtist(bytes);
    case FormatField::Title:
        return block.setTitle(bytes);
    case FormatField::Album:
        return block.setAlbum(bytes);
    case FormatField::Year:
    case FormatField::Track:
        break;
    }
    block.setYear(bytes);
}

} // namespace

std::optional<TagFields> id3v1Fields(const Id3v1Block& block, const NameFormat& format,
                                     const TagTextCodec* codec, const std::string& path)
{
    TagFields fields;
    for (const FormatField field : format.fields()) {
        if (field == FormatField::Track) {
            if (const auto track = block.track())
                fields.track = *track;
            continue;
        }
        std::string bytes = blockText(block, field);
        if (codec) {
            auto text = codec->fromTag(bytes, path);
            if (!text)
                return std::nullopt;
            bytes = std::move(*text);
        }
        fieldText(fields, field) = std::move(bytes);
    }
    return fields;
}

bool writeId3v1Fields(Id3v1Block& block, const TagFields& fields, const NameFormat& format,
                      const TagTextCodec* codec, const std::string& path)
{
    for (const FormatField field : format.fields()) {
        if (field == FormatField::Track)
            continue;
        const std::string& text = fieldText(fields, field);
        if (!codec) {
            setBlockText(block, field, text);
            continue;
        }
        const std::size_t width =
            field == FormatField::Year ? id3v1::kYearWidth : id3v1::kTextWidth;
        const auto bytes = codec->toTag(text, width, path);
        // Leaving here skips the signature as well, while fields set in earlier rounds stay
        // changed.
        if (!bytes)
            return false;
        setBlockText(block, field, *bytes);
    }
    // The cast below keeps only the low eight bits, so 256 would turn into 0, which track() reads
    // as none. A number outside 1 to kMaxTrack gets the full signature.
    const bool track = format.names(FormatField::Track) && fields.track && *fields.track >= 1 &&
                       *fields.track <= kMaxTrack;
    // sign() also drops a track the block held before: the signature's 29 bytes run from 97 to
    // 125, and a non-zero byte 125 means no track.
    if (track)
        block.signWithTrack(static_cast<std::uint8_t>(*fields.track));
    else
        block.sign();
    return true;
}

} // namespace veltrano
