#pragma once

// How the command line writes what it does: each event as the formatter in force has it, text
// or (with --json) one JSON object per line, on standard output or as a note on standard
// error; notes and errors on standard error.

#include "cli/events.h"
#include "engine/io_error.h"
#include "engine/text.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace veltrano::cli {

// text in single quotes, so that one event always stays on one line and nothing in a name can
// drive the terminal: the backslash becomes \\, and every byte of the C0 controls, DEL, the C1
// controls (raw 0x80-0x9F, and U+0080-U+009F in UTF-8) and of whatever is not well-formed
// UTF-8 becomes \xNN. Well-formed UTF-8 other than that is copied as it stands.
std::string quotedText(std::string_view text);

// text escaped as quotedText escapes it, without the quotes: for a message that names files
// itself, such as an exception's what() ("open '/music/a.mp3': Permission denied"), before it
// is written anywhere. Every message of the command line escapes the names in it through one
// of the two.
std::string escapedText(std::string_view text);

// A JSON string value for bytes that should be UTF-8; bytes that are not become U+FFFD when
// the object is written.
inline nlohmann::ordered_json jsonText(std::string_view text)
{
    return nlohmann::ordered_json(std::string(text));
}

// Sets object[key] to jsonText(text). When text is not UTF-8 throughout, object[key + "_bytes"]
// also gets its exact bytes in lowercase hex, right after it, so that two different names never
// print the same.
void addJsonText(nlohmann::ordered_json& object, const std::string& key, std::string_view text);

// object with each (key, text) added by addJsonText, in order.
nlohmann::ordered_json
withJsonTexts(nlohmann::ordered_json object,
              std::initializer_list<std::pair<const char*, std::string_view>> texts);

// A write of the output that failed: the reader went away, the disk is full. It ends the run
// where it stands; what() reads "cannot write the output: <OS text>".
class OutputError : public IoError {
public:
    using IoError::IoError;
};

// A line kept on the terminal under the output (the run's progress), which must go before
// anything else is written to standard output or error.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Takes the line off the terminal (leaving the cursor at the start of its row). Never fails.
    virtual void clear() = 0;
};

// Where an output that keeps its events (see Output) puts them, formatted, one at a time.
class KeptLines {
public:
    virtual ~KeptLines() = default;
    // May raise, to end the run that reported the event (after keeping it).
    virtual void keep(FormattedEvent line) = 0;
};

class Output {
public:
    // With json, events are formatted by a JsonFormatter, else by a TextFormatter.
    Output(std::ostream& out, std::ostream& err, bool json);
    // An output that hands each event and note, formatted, to kept instead of writing it (a
    // worker's part of a run over directories in parallel); replay writes them out later, in
    // the run's order. It fails only as kept does.
    Output(KeptLines& kept, bool json);

    // What an output that keeps its events kept, written as write() or note() would have.
    void replay(const FormattedEvent& formatted);

    // An event, as the formatter has it: a line on standard output, or a note. Raises
    // OutputError when standard output reports a failed write (the stream is buffered, so the
    // failing write may hold earlier events); it raises once, and later lines are dropped. A
    // summary that standard output loses also comes as a note, in text.
    void write(const Event& event);
    // A note or an error for the user, always text on standard error, after "veltrano-cli: ".
    void note(const std::string& text);

    // Writes out what standard output still buffers. On success returns true. On failure
    // notes the error (unless an OutputError said it already) and returns false, as it does
    // whenever a write of standard output has failed before.
    bool flush();

    std::ostream& err() { return m_err; }

    // The status line to clear before each line and note; null for none.
    void setStatusLine(StatusLine* line) { m_statusLine = line; }
    // Writes out what standard output buffers (a failure is said by the next event or flush).
    void flushOutput();

private:
    // Notes a failure of standard output, with the OS error errno holds (EIO when none).
    void checkState();
    // Raises OutputError, once, when standard output has failed.
    void raiseIfFailed();
    // text and a newline on standard output, raising as write() does.
    void line(const std::string& text);
    // The summary last written to standard output, as a note, once, when standard output has
    // lost it.
    void noteLostSummary();

    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<Formatter> m_formatter;
    KeptLines* m_kept = nullptr;              // null: events are written
    bool m_failed = false;                    // a write of standard output failed
    bool m_reported = false;                  // and that has been raised or noted
    int m_code = 0;                           // its OS error
    std::optional<std::string> m_summaryNote; // the text form of the summary written last
    StatusLine* m_statusLine = nullptr;
};

} // namespace veltrano::cli
