#pragma once

// What the command line tells of a run and of an undo, as plain values. Each is built once,
// where it happens; the formatter in force (text or JSON) alone decides how it looks and where
// it goes.

#include "engine/directory_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace veltrano::cli {

// A rename carried out (or, in a dry run, to be carried out), left out, or failed.
struct RenameEvent {
    enum class Outcome { Renamed, TargetExists, TakenInRun, Failed };
    std::string directory;
    std::string from;
    std::string to;
    Outcome outcome = Outcome::Renamed;
    int osError = 0; // of a failed one
};

// A tag written; the texts as the tag encoding shows them. An appended tag has no old texts.
struct TagWriteEvent {
    // A field a name format writes besides artist and title: album, year or track (the number
    // in digits; empty where the block holds none).
    struct Field {
        FormatField field = FormatField::Album;
        std::string oldText;
        std::string newText;
    };
    std::string path;
    bool append = false;
    std::string oldArtist;
    std::string oldTitle;
    std::string newArtist;
    std::string newTitle;
    std::string note;        // how text the tag encoding cannot hold was written; empty: none was
    std::vector<Field> more; // in the format's order
    // The ID3v2 tag at the file's start: rewritten in place (written) from the old artist and
    // title to the new ones, or left as it is, which players show before the block.
    struct Id3v2 {
        bool written = false;
        std::string oldArtist;
        std::string oldTitle;
        std::string newArtist; // of a tag written
        std::string newTitle;
        std::vector<Field> more; // of a tag written, as the event's own more
        // Written: the file was written anew beside its name and renamed over it (the tag did
        // not fit in place), and the tag made where there was none (created).
        bool beside = false;
        bool created = false;
    };
    std::optional<Id3v2> id3v2;
    bool id3v1 = true; // the ID3v1 block is written (append or rewrite); false: left as it is
};

// A file the run left alone on purpose.
struct SkipEvent {
    std::string path;
    PassedOverReason reason = PassedOverReason::CannotOpen;
    int osError = 0; // 0 when the OS told none
};

// A file that keeps its name because the name its tag gives is one the run gives no file: the
// name, and the rule it breaks (refusedName).
struct RefusedNameEvent {
    std::string path;
    std::string name;
    std::string rule;
};

// A file that keeps its name because its tag lacks fields the name format names.
struct MissingFieldsEvent {
    std::string path;
    std::vector<FormatField> fields; // in the format's order
};

struct ChangedSincePlanningEvent {
    std::string path;
};

// Text of a file that the tag encoding cannot convert.
struct UnconvertibleEvent {
    std::string path;
    std::string message;
};

// An entry a run with --keep-going could not get through (a file it could not read or open, a
// directory it could not enter), reported in its place; the run went on after it.
struct EntryErrorEvent {
    std::string path;
    std::string message; // the error's text, naming the operation and the file (unescaped)
    int osError = 0;
};

// The error that ended the run, as the error has it (it names files unescaped).
struct RunErrorEvent {
    std::string message;
};

struct RunSummaryEvent {
    bool dryRun = false;
    bool finished = true;
    std::uint64_t renamed = 0;
    std::uint64_t tagged = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t collisions = 0;
    std::uint64_t errors = 0;
    std::uint64_t refusedNames = 0;
    int interrupted = 0; // the signal that ended the run, 0 for none
    // Files tagged whose ID3v2 tag was left as it is: players show its text, not the new one.
    std::uint64_t id3v2NotWritten = 0;
};

// A rename given back; or, with secondNameRemoved, the new name of a file that kept its old
// one too taken away.
struct UndoRenameEvent {
    std::string directory;
    std::string name;
    std::string restored;
    bool secondNameRemoved = false;
};

struct UndoPlaceholderEvent {
    std::string path;
};

struct UndoTagEvent {
    std::string path;
    bool append = false; // the appended tag cut off, else the old one put back
    bool id3v2 = false;  // the old ID3v2 tag put back at the file's start
};

// An entry undo refused, or one it failed at; message names the file.
struct UndoProblemEvent {
    enum class Kind { Refused, Error };
    Kind kind = Kind::Refused;
    std::string path;
    std::string message;
};

struct UndoSummaryEvent {
    bool dryRun = false;
    std::uint64_t undone = 0;
    std::uint64_t notNeeded = 0;
    std::uint64_t refused = 0;
    std::uint64_t errors = 0;
};

using Event = std::variant<RenameEvent, TagWriteEvent, SkipEvent, RefusedNameEvent,
                           MissingFieldsEvent, ChangedSincePlanningEvent, UnconvertibleEvent,
                           EntryErrorEvent, RunErrorEvent, RunSummaryEvent, UndoRenameEvent,
                           UndoPlaceholderEvent, UndoTagEvent, UndoProblemEvent, UndoSummaryEvent>;

// An event as the formatter has it: a line for standard output, or a note for standard error.
struct FormattedEvent {
    enum class Stream { Output, Note };
    Stream stream = Stream::Output;
    std::string text; // without the newline (and, for a note, without the program's name)
};

// Decides how every event looks. format() never fails but for memory.
class Formatter {
public:
    virtual ~Formatter() = default;
    virtual FormattedEvent format(const Event& event) const = 0;
};

// One line of text an event, quoted with quotedText; problems and the summary are notes.
class TextFormatter final : public Formatter {
public:
    FormattedEvent format(const Event& event) const override;
};

// One JSON object an event on standard output, texts not UTF-8 with their bytes beside them
// (addJsonText); the error that ended a run is a note.
class JsonFormatter final : public Formatter {
public:
    FormattedEvent format(const Event& event) const override;
};

} // namespace veltrano::cli
