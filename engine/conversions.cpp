#include "engine/conversions.h"

#include "engine/id3v1_fields.h"
#include "engine/id3v2_tag.h"
#include "engine/io_error.h"
#include "engine/platform/name_key.h"
#include "engine/settings_record.h"
#include "engine/text.h"
#include "path_separator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

namespace veltrano {

namespace {

// The last 128 bytes of an open file, and whether they are its ID3v1 block. A file too short to
// hold them raises, as seeking before its start would.
struct FileEnd {
    Id3v1Bytes last{};
    bool hasBlock = false;
};

FileEnd readFileEnd(File& file, const std::string& path, std::uint64_t size)
{
    if (size < id3v1::kBlockSize)
        throw IoError(EINVAL, "seek in '" + path + "'",
                      "the file is shorter than the 128 bytes of an ID3v1 block");
    // The bytes before the block tell an APEv2 tag's preamble from a block; one read takes both.
    const std::size_t leadSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(apev2::kMarkerInPreamble, size - id3v1::kBlockSize));
    std::array<char, apev2::kMarkerInPreamble + id3v1::kBlockSize> bytes;
    file.readAt(size - id3v1::kBlockSize - leadSize, bytes.data(), leadSize + id3v1::kBlockSize);
    FileEnd end;
    std::memcpy(end.last.data(), bytes.data() + leadSize, id3v1::kBlockSize);
    end.hasBlock = endsInId3v1Block(end.last, std::string_view(bytes.data(), leadSize));
    return end;
}

// The size of a file opened for a tag write's decision: as its open found it, or, opened ahead
// of the decision (readAhead) with other names, as it is now, for the run may have written to it
// since under another name.
std::uint64_t sizeOf(File& file, bool readAhead)
{
    return readAhead && file.mayHaveOtherNames() ? file.sizeNow() : file.size();
}

// The ID3v2 tag at the start of an open file, where it has one: where it lies, its bytes and
// the tag parsed (none where the file's end cuts it short or it is no tag TagLib reads). Reads
// the header alone from a file without a tag.
struct FileStart {
    std::optional<Id3v2Location> location;
    std::string bytes;
    std::optional<Id3v2Tag> tag;
};

std::optional<Id3v2Location> locateInFile(File& file)
{
    std::array<char, id3v2::kHeaderSize> head;
    const std::size_t got = file.readUpTo(0, head.data(), head.size());
    return locateId3v2(std::string_view(head.data(), got));
}

// How much of a tag is read for its fields alone: artist and title come before a picture in
// most tags; where they do not, the tag is read whole.
constexpr std::uint64_t kFieldsRead = std::uint64_t{64} * 1024;

// With whole, the tag is read whole, as a write needs it; else its first kFieldsRead bytes.
FileStart readFileStart(File& file, bool whole)
{
    FileStart start;
    start.location = locateInFile(file);
    if (!start.location || start.location->end > file.size())
        return start;
    const std::uint64_t length =
        whole ? start.location->end : std::min(start.location->end, kFieldsRead);
    start.bytes.resize(static_cast<std::size_t>(length));
    file.readAt(0, start.bytes.data(), start.bytes.size());
    start.tag = Id3v2Tag::parseStart(start.bytes);
    return start;
}

// The fields of the tag at the start of file, as start found it: nothing where it found no tag
// or the codec cannot read one of them. A tag read from its first bytes alone that lacks artist
// or title there is read whole.
std::optional<TagFields> startFields(File& file, FileStart& start, const TagTextCodec* codec,
                                     const std::string& path)
{
    if (!start.tag)
        return std::nullopt;
    auto fields = start.tag->fields(codec, path);
    if (fields && !start.tag->whole() && (fields->artist.empty() || fields->title.empty())) {
        start = readFileStart(file, true);
        fields = start.tag ? start.tag->fields(codec, path) : std::nullopt;
    }
    return fields;
}

// The fields of a tag as far as they read as text; empty ones where they do not.
TagFields readableFields(File& file, FileStart& start, const TagTextCodec* codec,
                         const std::string& path)
{
    return startFields(file, start, codec, path).value_or(TagFields{});
}

std::string buildName(std::string artist, std::string title, const RunSettings& settings)
{
    title = withoutTrailingSpaces(std::move(title));
    artist = withoutTrailingSpaces(std::move(artist));
    if (settings.spacesToUnderscores) {
        artist = withReplaced(std::move(artist), ' ', '_');
        title = withReplaced(std::move(title), ' ', '_');
    }
    if (artist.empty() && title.empty())
        return kNoNameFromTag;
    std::string result;
    if (settings.addArtist && !artist.empty())
        result = artist + "-";
    if (settings.addTitle && !title.empty())
        result += title;
    if (!settings.addArtist && settings.addTitle)
        result = title;
    return result + kBuiltExtension;
}

} // namespace

bool isSpecialFile(PassedOverReason reason)
{
    return reason == PassedOverReason::Fifo || reason == PassedOverReason::Socket ||
           reason == PassedOverReason::Device;
}

const char* specialFileKind(PassedOverReason reason)
{
    return reason == PassedOverReason::Fifo     ? "a FIFO"
           : reason == PassedOverReason::Socket ? "a socket"
                                                : "a device";
}

IoError specialFileError(const std::string& path, PassedOverReason reason)
{
    return IoError(EINVAL, "open '" + path + "'", IoError::OsText{kNotRegularFileText},
                   specialFileKind(reason));
}

namespace {

// Why a file that an open refused as no regular file is passed over, by what it is; nothing
// for a directory, which is no special file.
std::optional<PassedOverReason> specialFileReason(const OpenFailure& failure)
{
    if (failure.kind != OpenFailure::Kind::NotRegular)
        return std::nullopt;
    switch (failure.found) {
    case FileKind::Fifo:
        return PassedOverReason::Fifo;
    case FileKind::Socket:
        return PassedOverReason::Socket;
    case FileKind::Device:
        return PassedOverReason::Device;
    default:
        return std::nullopt;
    }
}

} // namespace

OpenedMusic openMusicFile(FileSystem& fs, const std::string& path, const RunSettings& settings,
                          FileKind listed, bool followLink)
{
    // No file at path, a directory there, or a file that cannot be opened all fail the open,
    // which tells them apart from a file we may read, so no existence test precedes it.
    // A link is told apart by a first open that does not follow it, which costs nothing for the
    // regular files that make up a collection.
    OpenedMusic opened;
    opened.file = fs.tryOpen(path,
                             OpenOptions{.readOnly = settings.preview,
                                         .followLink = false,
                                         .listedRegular = listed == FileKind::Regular},
                             &opened.failure);
    if (!opened.file && opened.failure.kind == OpenFailure::Kind::SymbolicLink && followLink) {
        opened.link = true;
        opened.file = fs.tryOpen(
            path, OpenOptions{.readOnly = settings.preview, .followLink = true}, &opened.failure);
    }
    return opened;
}

void warmFileEnd(File& file)
{
    constexpr std::size_t kEnd = apev2::kMarkerInPreamble + id3v1::kBlockSize; // as readFileEnd
    const std::uint64_t size = file.size();
    file.warm(size > kEnd ? size - kEnd : 0, kEnd);
}

NameDecision decideName(const std::string& path, const RunSettings& settings, FileSystem& fs,
                        FileKind listed)
{
    return decideName(path, settings, openMusicFile(fs, path, settings, listed, true));
}

NameDecision decideName(const std::string& path, const RunSettings& settings, OpenedMusic opened)
{
    NameDecision decision;
    decision.link = opened.link;
    decision.file = std::move(opened.file);
    const OpenFailure& failure = opened.failure;
    if (!decision.file && ranOutOfFiles(failure.error))
        throw IoError(failure.error, "open '" + path + "'"); // the run's failure, not the file's
    if (!decision.file) {
        auto reason = failure.kind == OpenFailure::Kind::NotRegular
                          ? PassedOverReason::NotRegularFile
                          : PassedOverReason::CannotOpen;
        if (const auto special = specialFileReason(failure))
            reason = *special;
        return {{}, PassedOver{reason, failure.error}, nullptr, decision.link, {}};
    }
    decision.name = kNoNameFromTag;
    if (settings.id3v2) {
        // A name format may need fields that come after a picture.
        FileStart start = readFileStart(*decision.file, settings.format != nullptr);
        auto fields = startFields(*decision.file, start, settings.codec, path);
        if (fields && settings.format) {
            auto built = settings.format->build(*fields, settings.spacesToUnderscores);
            if (built.missing.empty()) {
                decision.name = std::move(built.name);
                return decision;
            }
            decision.missing = std::move(built.missing);
        } else if (fields && (!fields->artist.empty() || !fields->title.empty())) {
            decision.name =
                buildName(std::move(fields->artist), std::move(fields->title), settings);
            return decision;
        }
        if (!settings.id3v1)
            return decision;
    }
    // Tag to name writes no file, so the size the open found is as fresh as the bytes.
    const FileEnd end = readFileEnd(*decision.file, path, decision.file->size());
    const Id3v1Block block(end.last);
    if (!end.hasBlock && !settings.id3v2 && settings.tellId3v2 && locateInFile(*decision.file)) {
        decision.file->close();
        return {{}, PassedOver{PassedOverReason::OnlyId3v2Tag, 0}, nullptr, decision.link, {}};
    }
    if (end.hasBlock && settings.format) {
        if (const auto fields = id3v1Fields(block, *settings.format, settings.codec, path)) {
            auto built = settings.format->build(*fields, settings.spacesToUnderscores);
            if (built.missing.empty())
                decision.name = std::move(built.name);
            decision.missing = std::move(built.missing);
        }
    } else if (end.hasBlock) {
        if (const TagTextCodec* codec = settings.codec) {
            auto artist = codec->fromTag(block.artist(), path);
            auto title = codec->fromTag(block.title(), path);
            if (artist && title)
                decision.name = buildName(std::move(*artist), std::move(*title), settings);
        } else {
            decision.name = buildName(block.artist(), block.title(), settings);
        }
    }
    return decision;
}

std::string NameFromTag(const std::string& path, const RunSettings& settings, FileSystem& fs)
{
    NameDecision decision = decideName(path, settings, fs);
    if (decision.file)
        decision.file->close();
    return decision.name;
}

bool isBuiltName(const std::string& builtName)
{
    return !builtName.empty() && builtName != kNoNameFromTag && builtName != kBuiltExtension;
}

std::optional<std::string> refusedName(const std::string& builtName)
{
    if (builtName.front() == '.')
        return std::string("a file name beginning with '.' would hide the file");
    const std::size_t at = builtName.find_first_of("\\/:");
    if (at != std::string::npos)
        return "a file name cannot hold '" + builtName.substr(at, 1) + "'";
    return platformNameRule(builtName);
}

bool isRenameTarget(const std::string& builtName)
{
    return isBuiltName(builtName) && !refusedName(builtName);
}

namespace {
constexpr std::string_view kBesideMarker = ".veltrano-new-";
constexpr std::size_t kBesideSuffixDigits = 16;
} // namespace

std::string besideName(const std::string& name)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t suffix = random();
    std::string text = "." + name + std::string(kBesideMarker);
    for (std::size_t i = kBesideSuffixDigits; i-- > 0;)
        text += "0123456789abcdef"[(suffix >> (4 * i)) & 0xF];
    return text;
}

bool isBesideName(std::string_view name)
{
    const std::size_t marker = name.rfind(kBesideMarker);
    if (name.size() < 2 || name.front() != '.' || marker == std::string_view::npos || marker < 2 ||
        name.size() - marker - kBesideMarker.size() != kBesideSuffixDigits)
        return false;
    return name.find_first_not_of("0123456789abcdef", marker + kBesideMarker.size()) ==
           std::string_view::npos;
}

bool isBesideNameOf(std::string_view beside, std::string_view name)
{
    return isBesideName(beside) &&
           beside.size() == 1 + name.size() + kBesideMarker.size() + kBesideSuffixDigits &&
           beside.substr(1, name.size()) == name;
}

bool isMp3Name(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    return extension == ".mp3" || extension == ".MP3";
}

NameParts splitFileName(const std::string& name, const RunSettings& settings)
{
    // Positions as the rule gives them, counted from 1; the last four characters (the
    // extension) never belong to the title.
    const std::size_t length = name.size();
    const std::size_t titleEnd = length >= 4 ? length - 4 : 0; // last title position
    // found: where the separator starts; after: where the title starts (0 without one).
    std::size_t found = std::string::npos;
    std::size_t after = 0;
    if (settings.separator != 0) {
        std::string separator(1, static_cast<char>(settings.separator));
        if (firstInvalidUtf8(name) == std::string::npos) {
            if (settings.codec)
                separator = settings.codec->nameTextOf(settings.separator);
            // UTF-8 finds a whole character only where one is sought.
            if (separator.empty() || firstInvalidUtf8(separator) != std::string::npos)
                separator.clear();
        }
        if (!separator.empty())
            found = name.find(separator);
        if (found != std::string::npos)
            after = found + separator.size();
    }
    NameParts parts;
    if (found != std::string::npos && found > 0)
        parts.artist = name.substr(0, found);
    if (titleEnd > after)
        parts.title = name.substr(after, titleEnd - after);
    if (settings.underscoresToSpaces) {
        parts.artist = withReplaced(std::move(parts.artist), '_', ' ');
        parts.title = withReplaced(std::move(parts.title), '_', ' ');
    }
    return parts;
}

namespace {

// decideTagWrite with the artist and title already cut out of a name, or, with a name format,
// the fields parsed out of it (formatted), going on from the file opened for it.
TagWriteDecision decideTagWriteOf(NameParts parts, const std::string& path,
                                  const RunSettings& settings, FileSystem& fs, OpenedMusic opened,
                                  const TagFields* formatted = nullptr)
{
    const bool preview = settings.preview;
    TagWritePlan plan;
    plan.path = path;
    plan.parts = std::move(parts);
    const OpenFailure& failure = opened.failure;
    auto file = std::move(opened.file);
    if (!file) {
        if (failure.kind == OpenFailure::Kind::SymbolicLink)
            return {std::nullopt, PassedOver{PassedOverReason::SymbolicLink, failure.error}, {}};
        if (const auto special = specialFileReason(failure))
            return {std::nullopt, PassedOver{*special, failure.error}, {}};
        if (preview && !settings.keepGoing && !ranOutOfFiles(failure.error))
            return {std::nullopt, PassedOver{PassedOverReason::WouldStopRun, failure.error}, {}};
        throw IoError(failure.error, "open '" + path + "'");
    }
    plan.identity = file->identity();
    plan.oldSize = plan.identity.size = sizeOf(*file, opened.readAhead);
    const auto passOver = [&](PassedOverReason reason) {
        file->close();
        return TagWriteDecision{std::nullopt, PassedOver{reason, 0}, {}};
    };
    bool writeBlock = false;
    if (settings.id3v1) {
        const FileEnd end = readFileEnd(*file, path, plan.oldSize);
        plan.oldBlock = end.last;
        plan.append = !end.hasBlock;
        writeBlock = plan.append || settings.overwriteTag;
    }
    if (!writeBlock && !settings.id3v2) {
        file->close();
        return {};
    }
    FileStart start;
    if (settings.id3v2 || settings.tellId3v2)
        start = readFileStart(*file, settings.id3v2);
    bool writeId3v2 = false;
    if (settings.id3v2) {
        if (!start.location) {
            // ID3v2 alone is asked for: the file gets a new tag.
            if (!settings.id3v1) {
                start.tag = Id3v2Tag();
                writeId3v2 = true;
            }
        } else if (settings.overwriteTag) {
            // The block of a file whose tag reaches into its last 128 bytes would be written
            // over the tag.
            const bool overlaps = writeBlock && !plan.append &&
                                  start.location->end > plan.oldSize - id3v1::kBlockSize;
            if (!start.tag || !start.tag->writable() || overlaps)
                return passOver(PassedOverReason::Id3v2NotWritable);
            writeId3v2 = true;
        }
    }
    if (!writeBlock && !writeId3v2) {
        file->close();
        return {};
    }
    plan.writesId3v1 = writeBlock;

    if (writeId3v2) {
        Id3v2Write write;
        write.oldFields = readableFields(*file, start, settings.codec, path);
        // With a name format, the fields it names; else artist and title.
        const TagFields fields =
            formatted ? *formatted : TagFields{plan.parts.artist, plan.parts.title, {}, {}, {}};
        const TagFieldSet set = formatted ? TagFieldSet{settings.format->names(FormatField::Artist),
                                                        settings.format->names(FormatField::Title),
                                                        settings.format->names(FormatField::Album),
                                                        settings.format->names(FormatField::Year),
                                                        settings.format->names(FormatField::Track)}
                                          : kArtistAndTitle;
        if (!start.tag->setFields(fields, set, settings.codec, path)) {
            file->close();
            return {};
        }
        write.newFields = write.oldFields;
        for (const auto& [written, field] :
             {std::pair{set.artist, FormatField::Artist}, std::pair{set.title, FormatField::Title},
              std::pair{set.album, FormatField::Album}, std::pair{set.year, FormatField::Year}})
            if (written)
                fieldText(write.newFields, field) = fieldText(fields, field);
        if (set.track)
            write.newFields.track = fields.track;
        write.newTag = start.tag->render(start.bytes.size());
        if (write.newTag.empty())
            return passOver(PassedOverReason::Id3v2NotWritable);
        write.oldTag = std::move(start.bytes);
        if (!write.inPlace()) {
            write.beside = besideName(nameOf(path));
            // The file is written anew beside its name and renamed over it: its other names
            // would keep the old file, and the new one must be the old one's owner's.
            if (file->mayHaveOtherNames())
                return passOver(PassedOverReason::Id3v2OtherNames);
            if (!fs.canKeepOwner(path))
                return passOver(PassedOverReason::Id3v2OwnerNotKept);
        }
        plan.id3v2 = std::move(write);
    } else if (start.location) {
        plan.keptId3v2 = readableFields(*file, start, settings.codec, path);
    }
    if (!writeBlock)
        return {std::move(plan), std::nullopt, std::move(file)};

    Id3v1Block block(plan.oldBlock);
    if (plan.append)
        block = Id3v1Block();
    if (formatted) {
        if (!writeId3v1Fields(block, *formatted, *settings.format, settings.codec, path)) {
            file->close();
            return {};
        }
        plan.newBlock = block.bytes();
        return {std::move(plan), std::nullopt, std::move(file)};
    }
    if (const TagTextCodec* codec = settings.codec) {
        const auto title = codec->toTag(plan.parts.title, id3v1::kTextWidth, path);
        const auto artist = codec->toTag(plan.parts.artist, id3v1::kTextWidth, path);
        if (!title || !artist) {
            file->close();
            return {};
        }
        block.setTitle(*title);
        block.setArtist(*artist);
    } else {
        block.setTitle(plan.parts.title);
        block.setArtist(plan.parts.artist);
    }
    block.sign();
    plan.newBlock = block.bytes();
    return {std::move(plan), std::nullopt, std::move(file)};
}

} // namespace

TagWriteDecision decideTagWrite(const std::string& path, const RunSettings& settings,
                                FileSystem& fs, FileKind listed)
{
    return decideTagWrite(path, settings, fs,
                          [&] { return openMusicFile(fs, path, settings, listed, false); });
}

namespace {

// The fields a name format parses out of name (without directory), if it fits.
std::optional<TagFields> formatFields(const std::string& name, const RunSettings& settings)
{
    const std::size_t extension = std::string_view(kBuiltExtension).size();
    return settings.format->parse(
        std::string_view(name).substr(0, name.size() - std::min(name.size(), extension)),
        settings.underscoresToSpaces);
}

} // namespace

bool decisionOpens(const std::string& name, const RunSettings& settings)
{
    return settings.tagToName || !settings.format || formatFields(name, settings).has_value();
}

TagWriteDecision decideTagWrite(const std::string& path, const RunSettings& settings,
                                FileSystem& fs, const std::function<OpenedMusic()>& open)
{
    if (settings.format) {
        const auto fields = formatFields(nameOf(path), settings);
        if (!fields)
            return {std::nullopt, PassedOver{PassedOverReason::NameOutsideFormat, 0}, {}};
        return decideTagWriteOf(NameParts{fields->artist, fields->title}, path, settings, fs,
                                open(), &*fields);
    }
    return decideTagWriteOf(splitFileName(nameOf(path), settings), path, settings, fs, open());
}

namespace {

// The decision of WriteTagFromName, for a write about to be made: never a preview, and a link
// at path, which the run passes over, raises.
TagWriteDecision decideForWriting(const std::string& name, const std::string& path,
                                  RunSettings settings, FileSystem& fs)
{
    settings.preview = false;
    auto decision = decideTagWriteOf(splitFileName(name, settings), path, settings, fs,
                                     openMusicFile(fs, path, settings, FileKind::Unknown, false));
    if (decision.passedOver && isSpecialFile(decision.passedOver->reason))
        throw specialFileError(path, decision.passedOver->reason);
    if (decision.passedOver)
        throw IoError(decision.passedOver->osError, "open '" + path + "'",
                      "a symbolic link, not written through");
    return decision;
}

} // namespace

namespace {

// Writes the plan's tags into file, whose size is the plan's old size (just planned on or just
// checked), and closes it.
void writePlannedTags(const TagWritePlan& plan, File& file)
{
    // A repair never cuts below the size the plan was made on and found again.
    const std::uint64_t checkedSize = plan.oldSize;
    const std::uint64_t blockOffset = plan.append ? checkedSize : checkedSize - id3v1::kBlockSize;
    bool id3v2Touched = false;
    try {
        if (plan.id3v2) {
            id3v2Touched = true;
            file.writeAt(0, plan.id3v2->newTag.data(), plan.id3v2->newTag.size());
        }
        if (plan.writesId3v1)
            file.writeAt(blockOffset, plan.newBlock.data(), plan.newBlock.size());
    } catch (const IoError&) {
        // Leave the file as it was: the write's own error is the one reported, also when a
        // repair fails too.
        try {
            if (plan.writesId3v1 && plan.append)
                file.truncate(checkedSize);
            else if (plan.writesId3v1)
                file.writeAt(blockOffset, plan.oldBlock.data(), plan.oldBlock.size());
        } catch (const IoError&) {
        }
        try {
            if (id3v2Touched)
                file.writeAt(0, plan.id3v2->oldTag.data(), plan.id3v2->oldTag.size());
        } catch (const IoError&) {
        }
        throw;
    }
    file.close();
}

} // namespace

bool rewriteBeside(const std::string& path, const std::string& temporary, File& file,
                   Directory& directory, FileSystem& fs, std::string_view head,
                   std::uint64_t keepFrom, std::uint64_t keepTo, std::string_view tail,
                   const std::function<bool()>& stillSame)
{
    const std::string name = nameOf(path);
    const std::string folder = directoryOf(path);
    const std::string temporaryPath = folder + kPathSeparator + temporary;
    auto created = fs.createNew(temporaryPath);
    try {
        // The owner and the permission bits before the file holds a byte of the old one's.
        if (!fs.takeOwnerAndMode(temporaryPath, path))
            throw IoError(EPERM, "give '" + temporaryPath + "' the owner of '" + path + "'");
        created->writeAt(0, head.data(), head.size());
        std::uint64_t to = head.size();
        constexpr std::size_t kChunk = std::size_t{1} << 20;
        std::string chunk;
        for (std::uint64_t at = keepFrom; at < keepTo; at += chunk.size(), to += chunk.size()) {
            chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, keepTo - at)));
            file.readAt(at, chunk.data(), chunk.size());
            created->writeAt(to, chunk.data(), chunk.size());
        }
        if (!tail.empty())
            created->writeAt(to, tail.data(), tail.size());
        created->sync();
        created->close();
        if (!stillSame()) {
            directory.removeFile(temporary);
            file.close();
            return false;
        }
        // Closed first: Windows renames over no file that is open.
        file.close();
        directory.replaceFile(temporary, name);
    } catch (...) {
        // The write's own error is the one reported; the old file keeps its name either way.
        try {
            created.reset();
            if (directory.identityAt(temporary))
                directory.removeFile(temporary);
        } catch (const IoError&) {
        }
        throw;
    }
    fs.syncDirectory(folder);
    return true;
}

namespace {

// True when the plan's name in directory still names file, not through a link, with the plan's
// old size and, where the plan rewrites them, the tags it planned on as the file's first bytes
// and its last 128.
bool stillAsPlanned(const TagWritePlan& plan, File& file, Directory& directory)
{
    // What the name holds now, and its size, come in one call. An append goes after the old end
    // and changes none of the file's bytes, so the size is all it needs; a rewrite replaces the
    // last 128 bytes, so they are read again and must be the ones planned on.
    const auto atPath = directory.identityAt(nameOf(plan.path));
    bool same = atPath && !atPath->link && isSameFile(*atPath, plan.identity) &&
                atPath->size == plan.oldSize &&
                (!plan.writesId3v1 || plan.oldSize >= id3v1::kBlockSize);
    if (same && plan.writesId3v1 && !plan.append) {
        Id3v1Bytes last;
        file.readAt(plan.oldSize - id3v1::kBlockSize, last.data(), last.size());
        same = last == plan.oldBlock;
    }
    if (same && plan.id3v2) {
        std::string first(plan.id3v2->oldTag.size(), '\0');
        file.readAt(0, first.data(), first.size());
        same = first == plan.id3v2->oldTag;
        // A tag made for a file that had none: the file must still have none.
        if (same && plan.id3v2->oldTag.empty())
            same = !locateInFile(file);
    }
    return same;
}

// Carries out a plan whose ID3v2 tag does not fit in place (rewriteBeside): the new tag, every
// byte after the old tag as it stands, the ID3v1 block as the plan has it.
bool writeBeside(const TagWritePlan& plan, File& file, Directory& directory, FileSystem& fs)
{
    const Id3v2Write& id3v2 = *plan.id3v2;
    const std::uint64_t restEnd =
        plan.writesId3v1 && !plan.append ? plan.oldSize - id3v1::kBlockSize : plan.oldSize;
    const std::string_view block =
        plan.writesId3v1 ? std::string_view(reinterpret_cast<const char*>(plan.newBlock.data()),
                                            plan.newBlock.size())
                         : std::string_view();
    return rewriteBeside(plan.path, id3v2.beside, file, directory, fs, id3v2.newTag,
                         id3v2.oldTag.size(), restEnd, block,
                         [&] { return stillAsPlanned(plan, file, directory); });
}

// Opens the plan's directory, for a plan carried out without one held.
std::unique_ptr<Directory> planDirectory(const TagWritePlan& plan, FileSystem& fs)
{
    return fs.openDirectory(directoryOf(plan.path));
}

} // namespace

void applyTagWrite(const TagWritePlan& plan, File& plannedFile, FileSystem& fs)
{
    if (plan.id3v2 && !plan.id3v2->inPlace()) {
        if (!writeBeside(plan, plannedFile, *planDirectory(plan, fs), fs))
            throw IoError(EAGAIN, "write '" + plan.path + "'", "it changed while it was written");
        return;
    }
    writePlannedTags(plan, plannedFile);
}

TagWriteOutcome applyHeldTagWrite(const TagWritePlan& plan, File& heldFile, Directory& directory,
                                  FileSystem& fs)
{
    // Another program may have put another file or a link under the name, or appended to the
    // file, cut it or rewritten its tags, since the plan was made.
    if (!stillAsPlanned(plan, heldFile, directory)) {
        heldFile.close();
        return TagWriteOutcome::ChangedSincePlanning;
    }
    if (plan.id3v2 && !plan.id3v2->inPlace())
        return writeBeside(plan, heldFile, directory, fs) ? TagWriteOutcome::Written
                                                          : TagWriteOutcome::ChangedSincePlanning;
    writePlannedTags(plan, heldFile);
    return TagWriteOutcome::Written;
}

void WriteTagFromName(const std::string& name, const std::string& path, const RunSettings& settings,
                      FileSystem& fs)
{
    auto decision = decideForWriting(name, path, settings, fs);
    if (decision.plan)
        applyTagWrite(*decision.plan, *decision.file);
}

} // namespace veltrano
