#pragma once

// The two per-file conversions of a run, driven by the options of a RunSettings value.
//
// Each is split into a plan, which only reads, and its application, which changes the file, so
// that a front end can show, journal or batch what a run is about to do. NameFromTag and
// WriteTagFromName are the plain forms; the run uses the split ones. Every file is reached
// through the FileSystem given.

#include "engine/id3v1_block.h"
#include "engine/io_error.h"
#include "engine/name_format.h"
#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"
#include "engine/tag_fields.h"
#include "engine/tag_text_codec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

// NameFromTag's result for a file whose tag gives no name.
inline constexpr const char* kNoNameFromTag = "#none";

// Why a run leaves a file alone without changing it, and without an error.
enum class PassedOverReason {
    SymbolicLink,   // name to tag: a symbolic link is never written through
    CannotOpen,     // tag to name: the file cannot be opened for reading and writing (osError)
    NotRegularFile, // tag to name: a directory carries a music file's name
    WouldStopRun,   // a preview of name to tag: opening the file for writing fails (osError), so
                    // the real run stops at it
    // Both directions: a FIFO, a socket or a device carries a music file's name, or a link
    // named like music points to one. It is never opened (see OpenOptions::listedRegular).
    Fifo,
    Socket,
    Device,
    // Tag to name reading the ID3v1 block alone: the file has no block, but an ID3v2 tag (told
    // with RunSettings::tellId3v2 only).
    OnlyId3v2Tag,
    // Name to tag writing ID3v2: the file's ID3v2 tag cannot be rewritten (a version other than
    // 2.3 and 2.4, or a tag cut short by the file's end).
    Id3v2NotWritable,
    // Name to tag writing ID3v2 where the new tag does not fit the old one's place (or the file
    // has none): the file is written anew beside its name and renamed over it, which would part
    // it from its other names (hard links). Left as it is.
    Id3v2OtherNames,
    // The same, where this user cannot give the new file the old one's owner and group (another
    // user's file). Left as it is.
    Id3v2OwnerNotKept,
    // Name to tag with a name format: the name does not fit it (NameFormat::parse). The file
    // is not opened.
    NameOutsideFormat,
};

struct PassedOver {
    PassedOverReason reason = PassedOverReason::CannotOpen;
    int osError = 0; // the OS error code, where one was given
};

// True for the reasons that name a FIFO, socket or device.
bool isSpecialFile(PassedOverReason reason);
// What such a reason names: "a FIFO", "a socket", "a device".
const char* specialFileKind(PassedOverReason reason);
// The error by which a run that may not pass such a file over (the window's) ends at it: "open
// '<path>': not a regular file (a FIFO)", "(a socket)", "(a device)".
IoError specialFileError(const std::string& path, PassedOverReason reason);
inline constexpr const char* kNotRegularFileText = "not a regular file";

// A music file as a run's decision begins with it: opened as the decision opens it (see
// decideName and decideTagWrite: followLink for tag to name, which reads the file a link named
// like music points to; never for name to tag, which passes a link over). openMusicFile makes it
// on the run's thread or ahead of the run on another (the read-ahead, which also brings the
// file's end into the OS's cache through it: File::warm), so that each file is opened once; the
// decision goes on from it as if it had opened the file itself, and reads the file's end
// through it then, so that it decides on the bytes as they are when it decides.
struct OpenedMusic {
    std::unique_ptr<File> file; // null when the open failed
    OpenFailure failure;        // why, when file is null
    bool link = false;          // tag to name: path names a symbolic link; file is its target's
    // Opened ahead of the decision: a tag write's decision asks the size of a file with other
    // names again (File::sizeNow), as the run may have written to it since under another one.
    bool readAhead = false;
};
// Never raises: every failure is in the result.
OpenedMusic openMusicFile(FileSystem& fs, const std::string& path, const RunSettings& settings,
                          FileKind listed, bool followLink);
// Brings what a decision reads of the open file, its end, into the OS's cache (File::warm).
void warmFileEnd(File& file);

// The name for the file at path built from its ID3v1 tag: artist "-" title ".mp3", as the
// options addArtist, addTitle and spacesToUnderscores of settings select. The name is
// kNoNameFromTag when the file has no block, its title and artist are both empty, or the
// settings' codec cannot read them, and empty when no file exists at path or it cannot be
// opened (read-only, locked, a FIFO, socket or device; passedOver says why). The file is opened
// for reading and writing, following a link (only the name of the link is changed); with
// settings.preview it is opened for reading only, yet passed over wherever the real run could
// not open it for writing. Never changes the file. With a name, the file read is handed back still
// open, so that whoever records the rename can take the file's identity without opening it again;
// the holder closes it. Raises IoError on any other failure, for example a file shorter than 128
// bytes, and when the open fails because the process has no file descriptor left (ranOutOfFiles),
// which is no fault of the file.
// With settings.format, the name is built by it from the block's fields (id3v1Fields) with
// settings.spacesToUnderscores; where the block lacks a field the format names, the name is
// kNoNameFromTag and missing lists the fields it lacks. A file without a block has no name, and
// nothing is missing.
struct NameDecision {
    std::string name;
    std::optional<PassedOver> passedOver; // set exactly when name is empty
    std::unique_ptr<File> file;           // set exactly when name is not empty
    bool link = false;                // path names a symbolic link: file is the file it points to
    std::vector<FormatField> missing; // with a name format: the fields the block lacks
};
// listed: the path's entry as the run's listing has it, when it has (what is at path is then
// not looked at again before it is opened, where the listing found a regular file).
NameDecision decideName(const std::string& path, const RunSettings& settings, FileSystem& fs,
                        FileKind listed = FileKind::Unknown);
// The same, going on from the file opened and read for it (openMusicFile).
NameDecision decideName(const std::string& path, const RunSettings& settings, OpenedMusic opened);

// decideName's name; the file is closed before this returns. Raises as decideName.
std::string NameFromTag(const std::string& path, const RunSettings& settings, FileSystem& fs);

// True when NameFromTag's result is a name at all: not empty, not kNoNameFromTag and not the
// bare extension (no part of the tag was selected). A name may still be refused (refusedName).
bool isBuiltName(const std::string& builtName);

// Why the run will not give a file the built name, in words that name the character and the
// rule ("a file name cannot hold '/'"); nothing for a name it gives. Every OS refuses "/", "\\"
// and ":" (a directory separator or a drive on one of them) and a name beginning with "." (it
// would hide the file); platformNameRule adds the rules of the OS the program runs on.
std::optional<std::string> refusedName(const std::string& builtName);

// True for a name that the run converts: extension exactly ".mp3" or ".MP3".
bool isMp3Name(std::string_view name);

// The name of the file an ID3v2 write that does not fit in place writes beside the one named
// name, before renaming it over it: ".<name>.veltrano-new-<16 random hex digits>", hidden, never
// an MP3 name, so that a run killed before the rename leaves a file that says what it is and no
// later run takes for music.
std::string besideName(const std::string& name);
// True for a name besideName gives.
bool isBesideName(std::string_view name);
// True for a name besideName gives for name, and for no other ("a.mp3" is not beside
// "a.mp3.mp3"'s file).
bool isBesideNameOf(std::string_view beside, std::string_view name);

// True when NameFromTag's result names a file to rename to: a built name that is not refused.
bool isRenameTarget(const std::string& builtName);

// Artist and title cut out of a file name (extension included) at settings.separator, with
// settings.underscoresToSpaces applied. A name that is valid UTF-8 is cut only at a whole
// character: the one the separator byte stands for (codec->nameTextOf; without a codec, the
// byte), never inside another character, so a byte that stands for no character matches
// nothing; any other name is cut at the byte.
struct NameParts {
    std::string artist;
    std::string title;
};
NameParts splitFileName(const std::string& name, const RunSettings& settings);

// What WriteTagFromName would do to one file: a value, holding no open file, so that it may be
// kept (journaled, shown, batched) for as long as its holder likes.
// The rewrite of an ID3v2 tag: the file's first bytes. Where the new tag is as long as the old
// one it is written in its place; otherwise (a tag that outgrew its padding, or a tag made for a
// file that had none: oldTag empty) the file is written anew beside its name (rewriteBeside)
// and renamed over it.
struct Id3v2Write {
    std::string oldTag; // the whole tag, padding and footer included, as the plan found it
    std::string newTag;
    TagFields oldFields; // what the tag held, as name text
    TagFields newFields; // what it holds after the write: oldFields with the fields written
    // Written beside: the name of the new file (besideName), chosen with the plan so that a
    // record of it can name it.
    std::string beside = {};
    bool inPlace() const { return oldTag.size() == newTag.size(); }
};

struct TagWritePlan {
    std::string path;
    NameParts parts;
    FileIdentity identity; // the file the plan was made on (see File::identity)
    std::uint64_t oldSize = 0;
    // False where the run writes ID3v2 alone: the file's end is left as it is (append,
    // oldBlock and newBlock are not used).
    bool writesId3v1 = true;
    bool append = false;   // no block yet (endsInId3v1Block): 128 bytes go after the old end
    Id3v1Bytes oldBlock{}; // the file's last 128 bytes before the change
    Id3v1Bytes newBlock{}; // the file's last 128 bytes after the change
    std::optional<Id3v2Write> id3v2; // the ID3v2 tag rewritten too (RunSettings::id3v2)
    // An ID3v2 tag the plan leaves as it is, which players show before the block: what it holds
    // (its fields, empty where it could not be read as text).
    std::optional<TagFields> keptId3v2;
};

// Reads the file at path and decides its tag write, the artist and title cut out of its name. Only
// a regular file reached without following a symbolic link at the last component of path is opened
// (directories before it may be links); a link is passed over (SymbolicLink), and so is a FIFO,
// socket or device, which is never opened (Fifo, Socket, Device). There is no plan when
// the file has a block and settings.overwriteTag is off, or when the settings' codec cannot hold
// the artist or the title. In a plan, parts keeps the name's text and newBlock the bytes to be
// written (through the codec, when one is given). The file is opened for reading and writing;
// with settings.preview for reading only, and a file that the real run could not open for
// writing is passed over (WouldStopRun) instead of raising (with settings.keepGoing it raises
// the real run's error instead): such a plan is for showing only.
// With a plan, file is the file it was made on, still open, so that the plan is carried out
// without a second open; whoever holds the decision closes it.
// Raises IoError when the file cannot be opened (not in a preview without keepGoing, unless the
// process has no file descriptor left) or is shorter than 128 bytes.
// With settings.format, the fields come from the name without its extension, parsed by the
// format with settings.underscoresToSpaces, and the fields it names are written
// (writeId3v1Fields); every other field keeps the block's bytes (a new block's zeros), and
// parts holds the artist and title the name gives (empty where the format names neither). A
// name that does not fit the format is passed over (NameOutsideFormat) without opening the file.
struct TagWriteDecision {
    std::optional<TagWritePlan> plan;
    std::optional<PassedOver> passedOver; // set only when there is no plan
    std::unique_ptr<File> file;           // set exactly when plan is
};
// listed: as for decideName.
TagWriteDecision decideTagWrite(const std::string& path, const RunSettings& settings,
                                FileSystem& fs, FileKind listed = FileKind::Unknown);
// The same, going on from the file opened and read for it, which open gives (openMusicFile, or
// what was read ahead): it is not called where the decision opens nothing (decisionOpens). fs is
// asked what the file system allows (FileSystem::canKeepOwner).
TagWriteDecision decideTagWrite(const std::string& path, const RunSettings& settings,
                                FileSystem& fs, const std::function<OpenedMusic()>& open);
// Whether deciding the music file named name (without directory) opens it: always, but in name
// to tag with a name format a name that does not fit it is passed over unopened.
bool decisionOpens(const std::string& name, const RunSettings& settings);

enum class TagWriteOutcome {
    Written,
    ChangedSincePlanning, // the file was left alone: it is no longer as the plan found it
};

// Carries out a plan just made, through plannedFile: the file the plan was made on, still open
// for reading and writing since (TagWriteDecision::file), so its reads are as fresh as a check
// and none is made. Closes plannedFile. An append that fails cuts the file
// back to the planned size, and a rewrite that fails puts the old block back, before the
// IoError is raised, so the file holds either its old bytes or its new ones.
// Writes the file at path anew beside its name and renames the new file over it: head, then the
// bytes of file (open at path, its name in directory) from keepFrom to keepTo as they stand,
// then tail. The new file (temporary in path's directory, from besideName, created exclusively
// through fs, never replacing anything) is given the old one's owner, group and permission bits
// before it holds a byte (EPERM where it cannot be), is synced, and replaces the name only where
// stillSame, asked just before the rename, says the name still names the file meant; the directory
// is synced after. Its times are those of a file written now, as a write in place leaves them. A
// failure at any step, or stillSame false, removes the new file and leaves the old one as it was; a
// death leaves the old file or the new one under the name, and at most the new one beside it.
// Returns whether the rename was made; raises IoError when a step fails. Closes file when it
// returns.
bool rewriteBeside(const std::string& path, const std::string& temporary, File& file,
                   Directory& directory, FileSystem& fs, std::string_view head,
                   std::uint64_t keepFrom, std::uint64_t keepTo, std::string_view tail,
                   const std::function<bool()>& stillSame);

// An ID3v2 tag that does not fit in place is written into a new file beside the old one, which is
// renamed over it (Id3v2Write): fs makes that file; a failure removes it and leaves the old file.
void applyTagWrite(const TagWritePlan& plan, File& plannedFile, FileSystem& fs = fileSystem());

// Carries out a plan whose file has been held open since the plan was made (heldFile), in which
// time another program may have written to the file, or put another file or a link under its
// name; directory is the plan's directory, held open too. The plan is carried out only when its
// name in directory still names heldFile (not through a link) with
// the plan's old size and, for a rewrite, its old block as the last 128 bytes (an append
// changes none of the file's bytes); otherwise the file is left alone and ChangedSincePlanning
// returned. Failures of the write are repaired
// as above. heldFile is closed before this returns.
// Raises IoError when a read or the write fails.
// An ID3v2 tag that does not fit in place is written beside, as for applyTagWrite, the name
// checked again just before the rename.
TagWriteOutcome applyHeldTagWrite(const TagWritePlan& plan, File& heldFile, Directory& directory,
                                  FileSystem& fs = fileSystem());

// Divides name (the file's name without directory) into artist and title and writes them into
// the ID3v1 block of the file at path, appending a block when it has none; a file with a block
// is rewritten only when settings.overwriteTag is set; never a preview. Raises IoError on every
// failure, and where decideTagWrite passes the file over (a link: ELOOP; a FIFO, socket or
// device: specialFileError).
void WriteTagFromName(const std::string& name, const std::string& path, const RunSettings& settings,
                      FileSystem& fs);

} // namespace veltrano
