#pragma once

// The directory run: one conversion applied to every MP3 file of a directory and, when asked,
// of its subdirectories. A run has three roles:
// - what decides: the run itself and the two conversions (decideName, decideTagWrite), which
//   read and plan and change nothing;
// - what carries out (ChangeSink): at once (ApplyingSink), journaled in batches, or not at all
//   (a preview, which only reports what the real run would do);
// - what reports (RunObserver): told where each directory's level begins and ends, each entry
//   visited and, as values, what became of every entry (text, JSON, the window's Start button).

#include "engine/conversions.h"
#include "engine/io_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace veltrano {

// A rename that the run has decided on, in the listing's order.
struct RenamePlan {
    enum class Collision {
        None,         // to be carried out
        TargetExists, // a file of that name is already in the directory: the file keeps its name
        TakenInRun,   // an earlier file of this run gets that name: the file keeps its name
        // No collision: the name is one the run gives no file (refusedName, rule says why);
        // the file keeps its name.
        NameRefused,
        // No name: the tag lacks fields the run's name format names (missingFields); to is
        // empty and the file keeps its name.
        FieldsMissing,
    };
    std::string directory; // without a trailing separator
    std::string from;      // names without directory
    std::string to;
    Collision collision = Collision::None;
    std::string rule; // of a refused name
    std::vector<FormatField> missingFields;
    // The directory's volume (FileIdentity::volume), for the sink's RenameMemory.
    std::uint64_t volume = 0;
};

// What became of one entry, as a value for whoever reports it. A rename is carried out when
// osError is 0 (in a preview: would be), left out when it collides or its name is refused, failed
// with osError otherwise.
struct RenameDone {
    RenamePlan plan;
    int osError = 0;
};
struct TagWriteDone {
    TagWritePlan plan;
};
// A change held back and then left alone: the file at path is no longer as it was planned on
// (another program wrote to it, or put another file under its name).
struct ChangedSincePlanning {
    std::string path;
};
// A file the run leaves alone without an error (see PassedOverReason).
struct EntryPassedOver {
    std::string path;
    PassedOver why;
};
// An entry a run with RunSettings::keepGoing could not get through: a music entry that could not
// be read or opened (isMusic), or a directory that could not be entered or listed, passed over
// with everything below it.
struct EntryFailed {
    std::string path;
    bool isMusic = false;
    IoError error;
};
using EntryOutcome =
    std::variant<RenameDone, TagWriteDone, ChangedSincePlanning, EntryPassedOver, EntryFailed>;

// What reports. The run tells it where it is as it goes; a sink hands it each entry's outcome
// once it is carried out (in a preview, once decided), in listing order. A call may raise to
// end the run there (the command line's interrupts); nothing is called after that.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A directory's level begins, before the directory is entered; it ends after its last entry
    // (and everything below it) was processed. A level that an error ends is not told its end.
    virtual void levelStarted() {}
    virtual void levelFinished() {}
    // An entry of a directory, with its full path, before the run decides anything about it;
    // isMusic: its name is one the run converts (isMp3Name), whatever kind of entry it is.
    virtual void entryVisited(const std::string& path, bool isMusic)
    {
        static_cast<void>(path);
        static_cast<void>(isMusic);
    }
    virtual void outcome(const EntryOutcome& outcome) { static_cast<void>(outcome); }
};

// What carries out: handed the run's decisions in listing order, it carries out the changes, at
// once or later, and hands each entry's outcome to report once it is carried out; an entry with
// no change (passed over, failed) comes through unchanged(), so that a sink that holds changes
// keeps it in its place. The owner calls flush() once the run has returned or raised. A failing
// change raises IoError and drops whatever is still held.
// Each change comes with the file it was decided on, still open (for reading only in a preview):
// lent to rename (null for a symbolic link, which is renamed itself), handed to tagWrite, which
// writes through it (applyTagWrite) or holds it (applyHeldTagWrite); at most filesASinkMayHold()
// files and directories are held open. A second tag write of a file whose write is held (a hard
// link) is planned on the block the first leaves (HeldTagWrites). A sink that holds changes
// across directories needs a run over absolute directories.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void rename(RenamePlan plan, File* namedFile, RunObserver& report) = 0;
    virtual void tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                          RunObserver& report) = 0;
    virtual void unchanged(const EntryOutcome& outcome, RunObserver& report)
    {
        report.outcome(outcome);
    }
    // The entries handed since the last call are the run's in one directory, and the next ones
    // are of another (before a subdirectory is entered, at the end of a directory).
    virtual void directoryEnd(RunObserver& report) { static_cast<void>(report); }
    virtual void flush(RunObserver& report) { static_cast<void>(report); }
};

// Carries out every change at once: renames that never replace (a failed rename is no error, the
// file keeps its name), tag writes as applyTagWrite.
class ApplyingSink : public ChangeSink {
public:
    explicit ApplyingSink(FileSystem& fs) : m_fs(fs) {}
    void rename(RenamePlan plan, File* namedFile, RunObserver& report) override;
    void tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                  RunObserver& report) override;

protected:
    // Makes one change; a front end may hold something off while it is in hand.
    virtual void carryOut(const std::function<void()>& change) { change(); }

private:
    FileSystem& m_fs;
    RenameMemory m_renames;
};

// What the tag writes a sink holds leave at the end of their files, by file, so that a second
// write of the same file is planned as the real run would plan it after the first.
class HeldTagWrites {
public:
    // plan as decided on what an earlier held write of its file leaves there; false where the
    // real run would leave the file alone (it has a block by then and overwriteTag is off).
    bool rebase(TagWritePlan& plan, bool overwriteTag);
    // Takes plan as held.
    void hold(const TagWritePlan& plan);
    bool holds(const FileIdentity& file) const { return m_leaves.count(file) != 0; }
    void clear() { m_leaves.clear(); }

private:
    struct Leaves {
        std::uint64_t size = 0;
        Id3v1Bytes block{};
        std::optional<Id3v2Write> id3v2; // the ID3v2 tag written: its new bytes as oldTag
    };
    std::unordered_map<FileIdentity, Leaves, SameFileHash, SameFileEqual> m_leaves;
};

// The most files a sink holds open at once: far below the open-file limit a process is given
// by default (1024 on Linux), yet enough that a journaled batch commits once in many files.
inline constexpr std::size_t kMaxHeldFiles = 256;

// What a run (or each worker of one) holds open at once besides the sink's files: the file it
// decides, a second one for a link's own identity, and a directory it lists or opens.
inline constexpr std::size_t kRunFiles = 3;

// How many files a sink may hold open in this process: kMaxHeldFiles, or a quarter of the
// process's open-file limit where that is lower (at least 1).
std::size_t filesASinkMayHold(FileSystem& fs);

// Carries out one rename plan; returns 0 or the OS error code. Collisions are not attempted.
// observer, when given, is told of a placeholder before it is made (see
// FileSystem::renameNoReplace) and may raise. memory, when given, is the run's (RenameMemory):
// the rename leaves out a step its volume has refused before.
int applyRename(const RenamePlan& plan, FileSystem& fs, RenameObserver* observer = nullptr,
                RenameMemory* memory = nullptr);

// The run over directories (each with or without a trailing separator), in turn, and with
// settings.recurse their subdirectories, depth first where their entries appear in the listing;
// directories whose names begin with "." and directories already entered in this run (given
// twice, inside one given earlier, reached again through a link) are not entered, so each
// directory's files are visited once. The process's current directory is left at the last
// directory entered. Each entry goes to report before it is decided, each decision to sink, and
// what sink carries out to report. Raises IoError when a directory cannot be made the current
// directory or a conversion fails; the run ends there and no later entry is visited. What the
// sink holds when the run returns or raises is its owner's to flush. With settings.keepGoing,
// such an error of a directory or of a file's decision is the entry's outcome (EntryFailed) and
// the run goes on with the next entry; a failure of the sink, and running out of file
// descriptors (ranOutOfFiles), still end it. The read-ahead stays within the process's open-file
// limit: it counts what the process holds, what the sink may hold and the run's own files, and
// uses fewer threads, or none, where they would not fit. A preview (settings.preview) opens every
// file for reading only, so its sink must carry out nothing.
void ProcessDirectories(const std::vector<std::string>& directories, const RunSettings& settings,
                        FileSystem& fs, RunObserver& report, ChangeSink& sink);

// Whether a run with settings enters the directory that entry names, when it reaches it: only with
// settings.recurse, and never a directory whose name begins with ".".
bool entersSubdirectory(const RunSettings& settings, const DirEntry& entry);

// Told by ProcessListedDirectory of each subdirectory the run would enter, at its place.
class SubdirectoryHandOff {
public:
    virtual ~SubdirectoryHandOff() = default;
    // The sink has been flushed: the changes of the entries before it are done and reported.
    virtual void subdirectory() = 0;
};

// One directory of a run that works on several directories at once (the command line's
// --jobs): its entries, as the caller listed them, decided in order, each told to report first
// and handed to sink, as ProcessDirectories does; but no subdirectory is entered: each one the
// run would enter (entersSubdirectory) goes to handOff at its place. The sink is flushed at each
// of them and at the end, also when an IoError ends the run (not when anything else does, such as
// an interrupt raised by the report). Whether the directory may be entered and was entered before
// is the caller's business; this takes no read-ahead and leaves the current directory alone.
// volume: the directory's (FileIdentity::volume), for the sink's RenameMemory.
// Raises as ProcessDirectories does.
void ProcessListedDirectory(const std::string& directory, std::uint64_t volume,
                            const std::vector<DirEntry>& entries, const RunSettings& settings,
                            FileSystem& fs, RunObserver& report, ChangeSink& sink,
                            SubdirectoryHandOff& handOff);

// The window's run: one directory as ProcessDirectories runs it, every change carried out at
// once (ApplyingSink), by the window's rules where ProcessDirectories has its own: a FIFO, socket
// or device named like music ends the run (specialFileError), as a directory named like music
// ends a run of name to tag, where ProcessDirectories passes it over (EntryPassedOver); a
// directory that can be entered but not listed is taken as empty, where ProcessDirectories takes
// it as an error of that directory (a directory that cannot be entered).
void ProcessDirectory(const std::string& directory, const RunSettings& settings, FileSystem& fs,
                      RunObserver& report);

} // namespace veltrano
