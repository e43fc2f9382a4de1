#pragma once

// The directory run: one conversion applied to every MP3 file of a directory and, when asked,
// of its subdirectories, with progress shown on the caller's start control.

#include "engine/conversions.h"
#include "engine/io_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

// The run's progress display, in the shape of the main window's Start button, implemented by
// the caller.
class RunDisplay {
public:
    virtual ~RunDisplay() = default;
    virtual void setStartEnabled(bool enabled) = 0;
    virtual void setStartCaption(const std::string& caption) = 0;
    // Asks for what was set to be shown; the run processes no events of its own, so this is
    // its one chance. A display may throttle it and show the latest state a little later.
    virtual void requestRepaint() = 0;
};

// Told what the run visits, for a front end that counts or follows it rather than showing a
// caption (the command line). The changes the run decides go to the ChangeSink.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // An entry of a directory, with its full path, before the run decides anything about it;
    // isMusic: its name is one the run converts (isMp3Name), whatever kind of entry it is.
    virtual void entryVisited(const std::string& path, bool isMusic) = 0;
};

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

// Receives the changes of a run as they are decided, and carries them out. flush() carries out
// everything the sink was given and still holds; when it returns, all of it is done. A failing
// change raises IoError; the changes the sink still holds are dropped then.
//
// How long a sink may hold changes is a property it declares, and the run honours it:
// - A sink that does not defer across directories (the default) is flushed by the run before
//   it enters a subdirectory, at the end of each directory and when an error ends the run, so
//   it may hold back one directory's changes (to show or journal them) and no more.
// - A sink whose defersAcrossDirectories() is true may hold changes until its owner flushes it,
//   which the owner does once the run has returned or raised. The run flushes it only where a
//   later decision would depend on a change it holds, and before that decision is made: a tag
//   write for a file that a held tag write is already for, under another name (hard links),
//   is decided on the block that earlier write leaves. Nothing else the run decides depends on
//   an earlier change of another directory. Such a sink must be given a run over absolute
//   directories, so that every plan's paths are absolute and stay valid wherever the process's
//   current directory is when they are carried out.
//
// Each change comes with the file it was decided on, still open (for reading only in a
// preview). rename is lent it for the call only, to take its identity without opening it again;
// it is null when the name is a symbolic link (the file read is the one the link points to, the
// link is what is renamed). tagWrite is handed it: a sink that carries the plan out at once
// writes through it (applyTagWrite), one that holds the plan holds the file with it and carries
// the plan out later with applyHeldTagWrite, which checks that the file is still as planned. A
// sink holds at most filesASinkMayHold() files and directories open at a time; it carries out
// what it holds rather than take one more.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void rename(RenamePlan& plan, File* namedFile) = 0;
    virtual void tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile) = 0;
    virtual void flush() {}
    virtual bool defersAcrossDirectories() const { return false; }
    // A file the run leaves alone without an error (see PassedOverReason); osError is the OS
    // error code where one was given, else 0. Nothing is to be carried out.
    virtual void passedOver(const std::string& path, PassedOverReason reason, int osError)
    {
        static_cast<void>(path);
        static_cast<void>(reason);
        static_cast<void>(osError);
    }
    // An entry a run with RunSettings::keepGoing could not get through: a music entry that
    // could not be read or opened (isMusic), or a directory that could not be entered, which
    // the run passes over with everything below it. The run goes on after it. By default the
    // error is raised again, so the run ends as without keepGoing.
    virtual void entryFailed(const std::string& path, bool isMusic, const IoError& error);
    // The run has entered directory but cannot list it (error: a directory that may be entered
    // but not read, mode 0311, or one whose listing fails). By default the error is raised
    // again, so the run takes it as a directory that cannot be entered: it ends there, or with
    // RunSettings::keepGoing the directory goes to entryFailed. A sink that returns has the
    // directory taken as empty.
    virtual void listingFailed(const std::string& directory, const IoError& error);
};

// Carries out every change at once: renames that never replace (a failed rename is no error,
// the file keeps its name), tag writes as applyTagWrite (a file changed since planning is left
// alone, without an error). A FIFO, socket or device named like music ends the run
// (specialFileError), as a directory named like music ends a run of name to tag; any other file
// passed over is passed over without a word. A directory that cannot be listed is taken as
// empty, as the window has it.
class ApplyingSink : public ChangeSink {
public:
    void rename(RenamePlan& plan, File* namedFile) override;
    void tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile) override;
    void listingFailed(const std::string& directory, const IoError& error) override;
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;

private:
    RenameMemory m_renames;
};

// The most files a sink holds open at once: far below the open-file limit a process is given
// by default (1024 on Linux), yet enough that a journaled batch commits once in many files.
inline constexpr std::size_t kMaxHeldFiles = 256;

// How many files a sink may hold open in this process: kMaxHeldFiles, or a quarter of the
// process's open-file limit where that is lower (at least 1).
std::size_t filesASinkMayHold();

// Carries out one rename plan; returns 0 or the OS error code. Collisions are not attempted.
// observer, when given, is told of a placeholder before it is made (see
// FileSystem::renameNoReplace) and may raise. memory, when given, is the run's (RenameMemory):
// the rename leaves out a step its volume has refused before.
int applyRename(const RenamePlan& plan, RenameObserver* observer = nullptr,
                RenameMemory* memory = nullptr);

// Processes directory (with or without a trailing separator) and, with settings.recurse, its
// subdirectories, depth first where their entries appear in the listing; directories whose
// names begin with "." and directories already entered in this run are not entered. The
// process's current directory is left at the last directory entered. The display is disabled
// at the start of every level and enabled and captioned "Start" at its end; each entry's full
// path is shown while it is processed (in a run without a display: told to the observer). A
// file left alone on purpose (in name to tag a symbolic link, which is never written through;
// in tag to name a file that cannot be opened; in a preview a file the real run would stop at)
// goes to the sink's passedOver and the run goes on. Directories reached through links are
// entered.
// Raises IoError when a directory cannot be made the current directory or a conversion fails;
// the run ends there and no later entry is visited. With settings.keepGoing, such an error of a
// directory or of a file's decision goes to the sink's entryFailed instead and the run goes on
// with the next entry; a failure of the sink, and running out of file descriptors
// (ranOutOfFiles), still end it. The read-ahead stays within the process's open-file limit:
// it counts what the process holds, what the sink may hold and the run's own files, and uses
// fewer threads, or none, where they would not fit. A preview (settings.preview) opens
// every file for reading only, so its sink must carry out nothing (the command line's dry run
// lists the changes); the form without a sink carries them out and takes no preview.
void ProcessDirectory(const std::string& directory, const RunSettings& settings,
                      RunDisplay& display, ChangeSink& sink);
void ProcessDirectory(const std::string& directory, const RunSettings& settings,
                      RunDisplay& display);

// One run over several directories, each processed in turn as ProcessDirectory does: a
// directory entered earlier in the run (a directory given twice, one inside another given
// earlier, one reached again through a link) is not entered again, so each directory's files
// are visited once. Raises as ProcessDirectory; the run ends there and no later directory is
// visited.
void ProcessDirectories(const std::vector<std::string>& directories, const RunSettings& settings,
                        RunDisplay& display, ChangeSink& sink);
// The same run without a display: each entry is told to observer instead.
void ProcessDirectories(const std::vector<std::string>& directories, const RunSettings& settings,
                        RunObserver& observer, ChangeSink& sink);

} // namespace veltrano
