// Id3v2Tag through TagLib. TagLib sees only bytes handed to it in memory: the file they came
// from is read and written by the engine itself, through the run's FileSystem.

#include "engine/id3v2_tag.h"
#include "engine/text.h"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include <array>
#include <charconv>

namespace veltrano {

namespace {

// A TagLib file over a stream in memory, for ID3v2::Tag to read from; it has no tag or audio
// of its own and is never saved.
class BytesFile final : public TagLib::File {
public:
    explicit BytesFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The padding TagLib's render gives a tag whose header says size 0 (so no old room to keep):
// the frames end this many bytes before the rendered end.
constexpr std::size_t kTagLibMinimumPadding = 1024;

struct FieldFrame {
    const char* id; // as TagLib holds frames: version 4's names (TYER of version 3 is TDRC)
    std::string TagFields::*text;
};
constexpr std::array<FieldFrame, 4> kTextFrames{{
    {"TPE1", &TagFields::artist},
    {"TIT2", &TagFields::title},
    {"TALB", &TagFields::album},
    {"TDRC", &TagFields::year},
}};
constexpr const char* kTrackFrame = "TRCK";

TagLib::ByteVector byteVector(std::string_view bytes)
{
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size()));
}

std::string fromTagLib(const TagLib::String& text)
{
    return text.to8Bit(true);
}

// The text of the first frame of id, as name text; an empty one where there is none.
std::optional<std::string> frameText(const TagLib::ID3v2::Tag& tag, const char* id,
                                     const TagTextCodec* codec, const std::string& path)
{
    const auto& frames = tag.frameListMap()[id];
    if (frames.isEmpty())
        return std::string();
    const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
    if (frame == nullptr)
        return std::string();
    std::string text;
    for (const auto& field : frame->fieldList()) {
        std::string value;
        if (frame->textEncoding() == TagLib::String::Latin1) {
            // TagLib took each byte for the code point of its value: to8Bit gives the bytes back.
            const std::string bytes = field.to8Bit(false);
            if (codec == nullptr) {
                value = bytes;
            } else {
                auto decoded = codec->fromTag(bytes, path);
                if (!decoded)
                    return std::nullopt;
                value = std::move(*decoded);
            }
        } else {
            value = fromTagLib(field);
        }
        if (value.empty())
            continue;
        if (!text.empty())
            text += " / ";
        text += value;
    }
    return text;
}

std::optional<unsigned> trackNumber(std::string_view text)
{
    unsigned track = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), track);
    if (error != std::errc() || end == text.data() || track < 1 || track > 255)
        return std::nullopt;
    return track;
}

} // namespace

struct Id3v2Tag::Parsed {
    bool whole = true;
    TagLib::ByteVector bytes;
    std::unique_ptr<TagLib::ByteVectorStream> stream;
    std::unique_ptr<BytesFile> file;
    std::unique_ptr<TagLib::ID3v2::Tag> tag;
};

Id3v2Tag::Id3v2Tag() : m_parsed(std::make_unique<Parsed>())
{
    m_parsed->tag = std::make_unique<TagLib::ID3v2::Tag>();
    m_parsed->tag->header()->setMajorVersion(id3v2::kNewVersion);
}

Id3v2Tag::Id3v2Tag(std::unique_ptr<Parsed> parsed) : m_parsed(std::move(parsed)) {}
Id3v2Tag::~Id3v2Tag() = default;
Id3v2Tag::Id3v2Tag(Id3v2Tag&&) noexcept = default;
Id3v2Tag& Id3v2Tag::operator=(Id3v2Tag&&) noexcept = default;

std::optional<Id3v2Tag> Id3v2Tag::parse(std::string_view bytes)
{
    const auto location = locateId3v2(bytes);
    if (!location || location->end > bytes.size())
        return std::nullopt;
    return parseStart(bytes.substr(0, location->end));
}

std::optional<Id3v2Tag> Id3v2Tag::parseStart(std::string_view bytes)
{
    const auto location = locateId3v2(bytes);
    if (!location || location->version < 2 || location->version > 4)
        return std::nullopt;
    auto parsed = std::make_unique<Parsed>();
    parsed->whole = location->end <= bytes.size();
    parsed->bytes = byteVector(bytes.substr(0, location->end));
    parsed->stream = std::make_unique<TagLib::ByteVectorStream>(parsed->bytes);
    parsed->file = std::make_unique<BytesFile>(parsed->stream.get());
    parsed->tag = std::make_unique<TagLib::ID3v2::Tag>(parsed->file.get(), 0);
    if (parsed->tag->header()->majorVersion() != location->version)
        return std::nullopt;
    return Id3v2Tag(std::move(parsed));
}

unsigned Id3v2Tag::version() const
{
    return m_parsed->tag->header()->majorVersion();
}

bool Id3v2Tag::whole() const
{
    return m_parsed->whole;
}

bool Id3v2Tag::writable() const
{
    return whole() && (version() == 3 || version() == 4);
}

std::optional<TagFields> Id3v2Tag::fields(const TagTextCodec* codec, const std::string& path) const
{
    TagFields fields;
    for (const auto& frame : kTextFrames) {
        auto text = frameText(*m_parsed->tag, frame.id, codec, path);
        if (!text)
            return std::nullopt;
        fields.*frame.text = std::move(*text);
    }
    // A date of version 4 ("2004-05-01") holds its year first; version 3's TYER is the year.
    fields.year = std::string(cutUtf8(fields.year, 4));
    const auto track = frameText(*m_parsed->tag, kTrackFrame, codec, path);
    if (!track)
        return std::nullopt;
    fields.track = trackNumber(*track);
    return fields;
}

bool Id3v2Tag::setFields(const TagFields& fields, TagFieldSet set, const TagTextCodec* codec,
                         const std::string& path)
{
    struct Change {
        const char* id;
        std::string text;
    };
    std::vector<Change> changes;
    for (const auto& frame : kTextFrames) {
        const bool wanted = (frame.text == &TagFields::artist && set.artist) ||
                            (frame.text == &TagFields::title && set.title) ||
                            (frame.text == &TagFields::album && set.album) ||
                            (frame.text == &TagFields::year && set.year);
        if (wanted)
            changes.push_back({frame.id, fields.*frame.text});
    }
    if (set.track)
        changes.push_back({kTrackFrame, fields.track ? std::to_string(*fields.track) : ""});
    for (auto& change : changes) {
        if (firstInvalidUtf8(change.text) == std::string_view::npos)
            continue;
        auto text = codec == nullptr ? std::nullopt : codec->fromTag(change.text, path);
        if (!text || firstInvalidUtf8(*text) != std::string_view::npos)
            return false;
        change.text = std::move(*text);
    }

    auto& tag = *m_parsed->tag;
    const auto encoding = version() == 4 ? TagLib::String::UTF8 : TagLib::String::UTF16;
    for (const auto& change : changes) {
        // A new frame in place of the old ones (a second of the same kind, which the standard
        // does not allow, goes too): an old frame's header may hold flags that TagLib keeps, such
        // as "discard when the tag is altered", which would leave the text out of the tag.
        const TagLib::ByteVector id(change.id);
        tag.removeFrames(id);
        if (change.text.empty())
            continue;
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, encoding);
        frame->setText(TagLib::String(change.text, TagLib::String::UTF8));
        tag.addFrame(frame);
    }
    return true;
}

std::string Id3v2Tag::render(std::uint64_t room) const
{
    if (!writable())
        return {};
    auto& tag = *m_parsed->tag;
    // Told that the tag had no room, TagLib renders the frames and its minimum padding; the
    // place of the padding is then known, and the room is ours to fill.
    tag.header()->setTagSize(0);
    const TagLib::ByteVector rendered =
        tag.render(version() == 4 ? TagLib::ID3v2::Version::v4 : TagLib::ID3v2::Version::v3);
    if (rendered.size() < id3v2::kHeaderSize + kTagLibMinimumPadding)
        return {};
    const std::size_t framesEnd = rendered.size() - kTagLibMinimumPadding;
    for (std::size_t i = framesEnd; i < rendered.size(); ++i) {
        if (rendered[static_cast<int>(i)] != 0)
            return {};
    }
    const std::uint64_t end = framesEnd <= room ? room : framesEnd + id3v2::kNewPadding;
    if (end - id3v2::kHeaderSize > id3v2::kMaxSize)
        return {};
    std::string bytes(rendered.data(), framesEnd);
    bytes.resize(end, '\0');
    TagLib::ID3v2::Header header;
    header.setData(rendered.mid(0, id3v2::kHeaderSize));
    header.setTagSize(static_cast<unsigned>(end - id3v2::kHeaderSize));
    const TagLib::ByteVector headerBytes = header.render();
    bytes.replace(0, id3v2::kHeaderSize, headerBytes.data(), headerBytes.size());
    return bytes;
}

} // namespace veltrano
