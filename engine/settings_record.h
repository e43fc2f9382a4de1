#pragma once

// The options record. Its byte image is also the settings file's format: 521 bytes, no header,
// no gaps.
//
//   offset width field
//        0     1 TagToName            1 = rename after the tag, 0 = write the tag from the name
//        1     1 SpacesToUnderscores  names built from tags get "_" for every space
//        2     1 UnderscoresToSpaces  artist and title taken from names get " " for every "_"
//        3     1 Recurse              a run enters subdirectories
//        4     1 AddArtist            names built from tags contain the artist
//        5     1 AddTitle             names built from tags contain the title
//        6     1 OverwriteTag         an existing tag is rewritten; 0 = such a file is left alone
//        7     1 Drive                the drive selector's letter
//        8     1 Separator            divides artist from title in a name; 0 = none
//        9   256 RunProgram           program to start after a run: length byte + 255 bytes
//      265   256 RunParams            its parameters, same form
//
// Flags hold 0 or 1. In the two strings only the first "length" bytes count; the rest of the
// field keeps whatever it held and is ignored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrano {

// A length byte followed by room for 255 bytes of 8-bit text.
struct TShortString {
    static constexpr std::size_t kCapacity = 255;

    std::uint8_t length;
    char text[kCapacity];

    std::string value() const { return std::string(text, length); }
    // Stores the first 255 bytes of value; bytes after them in the field stay as they were.
    void assign(std::string_view value);
    bool empty() const { return length == 0; }
};

#pragma pack(push, 1)
struct TSettingsRecord {
    std::uint8_t TagToName;
    std::uint8_t SpacesToUnderscores;
    std::uint8_t UnderscoresToSpaces;
    std::uint8_t Recurse;
    std::uint8_t AddArtist;
    std::uint8_t AddTitle;
    std::uint8_t OverwriteTag;
    std::uint8_t Drive;
    std::uint8_t Separator;
    TShortString RunProgram;
    TShortString RunParams;
};
#pragma pack(pop)

inline constexpr std::size_t kSettingsRecordSize = 521;

static_assert(sizeof(TShortString) == 256);
static_assert(sizeof(TSettingsRecord) == kSettingsRecordSize);
static_assert(offsetof(TSettingsRecord, TagToName) == 0);
static_assert(offsetof(TSettingsRecord, SpacesToUnderscores) == 1);
static_assert(offsetof(TSettingsRecord, UnderscoresToSpaces) == 2);
static_assert(offsetof(TSettingsRecord, Recurse) == 3);
static_assert(offsetof(TSettingsRecord, AddArtist) == 4);
static_assert(offsetof(TSettingsRecord, AddTitle) == 5);
static_assert(offsetof(TSettingsRecord, OverwriteTag) == 6);
static_assert(offsetof(TSettingsRecord, Drive) == 7);
static_assert(offsetof(TSettingsRecord, Separator) == 8);
static_assert(offsetof(TSettingsRecord, RunProgram) == 9);
static_assert(offsetof(TSettingsRecord, RunParams) == 265);

// The one options record of the process; all zero at start-up.
extern TSettingsRecord Settings;

// The options the windows show when they open without a settings file (their designed state):
// tag to name, spaces to "_", artist and title in names, separator "-", "_" to spaces, an
// existing tag left alone, subdirectories not entered ("do not enter subdirectories" checked),
// no program to start; drive 0 (none chosen). A front end without a settings file runs with
// them, as a user who opens the settings window and applies it at once would.
TSettingsRecord designedSettings();

class NameFormat;
class TagTextCodec;

// What one run and its conversions go by, handed to them as a value: the front end builds it
// from the record (runSettingsFrom) and sets what it decides otherwise, so nothing in a run
// reads Settings. The file system is not part of it: the run, the conversions and the sinks are
// each handed the FileSystem they go through.
struct RunSettings {
    bool tagToName = false; // rename after the tag; false: write the tag from the name
    bool recurse = false;   // enter subdirectories
    // A preview: the sink carries nothing out, so every file is opened for reading only (see
    // decideName and decideTagWrite), and a file the real run would stop at is passed over.
    bool preview = false;
    bool spacesToUnderscores = false; // as the record's fields of the same names
    bool underscoresToSpaces = false;
    bool addArtist = false;
    bool addTitle = false;
    bool overwriteTag = false;
    std::uint8_t separator = 0; // 0: none
    // Converts tag text for a front end that knows the tags' encoding; null: tag bytes are
    // taken and written as they stand. The caller keeps it alive while the value is in use.
    const TagTextCodec* codec = nullptr;
    // The command line's name format: names are built and parsed by it, and the options
    // addArtist, addTitle and separator play no part (see decideName and decideTagWrite); null:
    // names as the settings record's options build and divide them. The caller keeps it alive.
    const NameFormat* format = nullptr;
    // A few threads read the next entries ahead of the run (see ReadAhead); the run's results
    // are the same either way.
    bool readAhead = true;
    // An error of one entry (a file it cannot read or open for writing, a directory it cannot
    // enter) is the entry's outcome (EntryFailed) and the run goes on with the next entry; a
    // preview then raises where the real run would, so that both report the same. Off: the first
    // such error ends the run, the window's rule. Errors of carrying a change out end the run
    // either way.
    bool keepGoing = false;
    // The tags a run reads and writes: the ID3v1 block (the windows' only one) and an ID3v2 tag
    // at the file's start (the command line's --tags). Tag to name with both takes the ID3v2
    // tag's artist and title where it holds them, else the block's.
    bool id3v1 = true;
    bool id3v2 = false;
    // The front end reports an ID3v2 tag the run does not read or write (the command line's
    // lines): with id3v2 off, tag to name looks for one in a file without a block (and passes
    // the file over, OnlyId3v2Tag), and name to tag reads the tag of a file it writes
    // (TagWritePlan::keptId3v2). Off (the windows): the run reads nothing it does not need.
    bool tellId3v2 = false;
};

// The record's options as a run's: direction, recursion and the conversion options as the
// record holds them (any non-zero flag counts as set), no preview and no codec.
RunSettings runSettingsFrom(const TSettingsRecord& record);

} // namespace veltrano
