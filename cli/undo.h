#pragma once

// Reverses the changes a journal records, newest first: renames back (never replacing a
// file), rewritten blocks restored byte for byte, appended blocks cut off again. An entry whose
// file no longer is as the run left it is refused with a message, and the others go on; an
// entry whose change was never made (the run ended first) or is undone already is passed over.
// An entry that no run writes is refused too, so that a journal made by hand cannot reach other
// files: a rename of anything but an MP3 name to another within its directory, a tag write into
// a file without an MP3 name or through a symbolic link, or of a block that is not one a run
// writes (marker, signature, genre 255), or that would put back a block without the marker.
// A rename cut short after the file got its second name loses the new name; a placeholder the
// run made for a rename that never happened is removed while it is still empty.

#include "cli/output.h"
#include "engine/platform/filesystem.h"

#include <cstdint>
#include <string>

namespace veltrano::cli {

struct UndoCounts {
    std::uint64_t undone = 0;
    std::uint64_t notNeeded = 0; // never made, or undone already
    std::uint64_t refused = 0;
    std::uint64_t errors = 0; // the file could not be opened, read or written
};

// Reads and checks the whole journal first; raises MalformedJournal or IoError (nothing changed)
// when it cannot be used. It holds the journal's text and, beyond it, only what undoing the
// entries one by one needs (each record is read from the text as it is undone). With dryRun the
// undo is only reported. counts tells what was done, also when an error (of the output) or an
// interrupt (RunInterrupted, see catchInterrupts) ends the undo between two entries.
void undoJournal(const std::string& journalPath, FileSystem& fs, bool dryRun, Output& output,
                 UndoCounts& counts);

} // namespace veltrano::cli
