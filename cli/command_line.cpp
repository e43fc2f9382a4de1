/*
 * Turns an argument vector into a request, carries it out and turns the outcome into an exit
 * status. The arguments are first sorted into command, operands and options by a table, then
 * checked and converted into a typed request, so bad usage is refused before a settings file is
 * read or a journal is created. A conversion merges the settings file with the overrides, sets up
 * report, journal and sink, and runs on one or several workers; an undo goes through a journal
 * instead. UsageError carries bad input up to the entry points, which print it and return the
 * usage status.
 */
#include "cli/command_line.h"

#include "cli/file_reading.h"
#include "cli/journal.h"
#include "cli/output.h"
#include "cli/parallel_run.h"
#include "cli/platform/terminal.h"
#include "cli/progress.h"
#include "cli/run_report.h"
#include "cli/sinks.h"
#include "cli/undo.h"
#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "engine/name_format.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/system_text.h"
#include "engine/platform/text_converter.h"
#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "engine/tag_codec.h"
#include "engine/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef VELTRANO_VERSION
#define VELTRANO_VERSION "unknown"
#endif

namespace veltrano::cli {

namespace {

// An unset value leaves field alone, so an option not given on the command line keeps what the
// settings file says.
void setField(std::uint8_t& field, const std::optional<bool>& value)
{
    if (value)
        field = *value ? 1 : 0;
}

// The options the run goes by: the settings file, then the command line's overrides. The
// windows' Settings is left alone.
TSettingsRecord loadSettings(const ConversionRequest& request, Output& output, FileSystem& fs)
{
    TSettingsRecord settings{};
    try {
        // The command line only reads its settings, whether given or the window's: the file
        // may be read-only or shared, and is never written, created or locked.
        const std::string path = request.settingsFile ? *request.settingsFile : SettingsPath(fs);
        // A file the request names goes to the read without an existence check, so a mistyped path
        // cannot quietly fall back to the first options. Only the default path may be absent.
        if (request.settingsFile || fs.fileExists(path)) {
            settingsFromBytes(path, readFileStart(path, fs, kSettingsRecordSize), settings);
        } else {
            settings = designedSettings();
            if (!request.quiet)
                output.note("no settings file at " + quotedText(path) +
                            "; using the settings window's first options: artist and title in "
                            "names, spaces to '_', separator '-', '_' to spaces, no "
                            "subdirectories, existing tags kept");
        }
    } catch (const IoError& error) {
        throw UsageError("cannot read the settings file: " + escapedText(error.what()));
    }
    const SettingsOverrides& given = request.overrides;
    setField(settings.Recurse, given.recurse);
    setField(settings.SpacesToUnderscores, given.spacesToUnderscores);
    setField(settings.UnderscoresToSpaces, given.underscoresToSpaces);
    setField(settings.AddArtist, given.addArtist);
    setField(settings.AddTitle, given.addTitle);
    setField(settings.OverwriteTag, given.overwriteTag);
    // Tested for presence, not for its value: an empty --separator is stored as the byte 0, which
    // must still replace the file's separator.
    if (given.separator)
        settings.Separator = *given.separator;
    return settings;
}

std::vector<std::string> checkedDirectories(const std::vector<std::string>& given, FileSystem& fs)
{
    // Order and repeats are kept as given. The first directory that cannot be resolved refuses the
    // whole request.
    std::vector<std::string> result;
    for (const std::string& directory : given) {
        // The run changes the current directory as it goes, so it is given absolute paths: the
        // real path, as the OS resolves it.
        try {
            result.push_back(fs.resolvedDirectory(directory));
        } catch (const IoError& error) {
            throw UsageError(quotedText(directory) + ": " + error.osText());
        }
    }
    return result;
}

// The window's tag encoding; one the user set that the converter lacks is bad input.
std::string checkedDefaultEncoding()
{
    // Called both when --separator is parsed and when a run starts, so a bad variable ends as bad
    // usage from either place.
    std::string encoding = defaultTagEncoding();
    if (!isKnownTagEncoding(encoding))
        throw UsageError("VELTRANO_TAG_ENCODING names no tag encoding this system converts "
                         "(raw, utf-8 or a single- or double-byte code page): " +
                         quotedText(encoding));
    return encoding;
}

// The separator given on the command line as the settings record's byte: one character that
// the tag encoding holds in one byte. Raw takes the byte as it stands.
std::uint8_t separatorByte(const std::string& separator, const std::string& encoding,
                           TagTextMode mode)
{
    // None is the byte 0 in the record, whatever the encoding, so no codec is needed to answer.
    if (separator.empty())
        return 0;
    const auto byte = separatorByteOf(makeTagCodec(encoding, mode).get(), separator);
    if (!byte)
        throw UsageError("--separator takes one character that " + encoding +
                         " holds in one byte (or '' for none), not " + quotedText(separator));
    return *byte;
}

// What can be refused is settled before the run starts: settings, encoding, separator and journal
// raise UsageError, which leaves through runRequest. Once the run has started, an interruption, an
// output error or an IoError is caught here instead, so that the summary still follows with the
// changes counted so far.
int runConversion(const ConversionRequest& request, Output& output, FileSystem& fs)
{
    const TSettingsRecord record = loadSettings(request, output, fs);

    const std::string encoding =
        request.tagEncoding ? *request.tagEncoding : checkedDefaultEncoding();
    // An encoding named in the request is taken exactly, the default one in the user's code page
    // mode. parseRequest checks --separator with the same pairing, so the two places must change
    // together.
    const TagTextMode mode = request.tagEncoding ? TagTextMode::Exact : TagTextMode::UserCodePage;
    RunReport report(output, encoding, mode);

    RunSettings settings = runSettingsFrom(record);
    settings.tagToName = request.tagToName;
    settings.preview = request.dryRun;
    settings.keepGoing = request.keepGoing;
    settings.id3v1 = request.id3v1;
    settings.id3v2 = request.id3v2;
    settings.tellId3v2 = true;
    settings.codec = report.codec();
    // Declared outside the if because settings and the reports, the workers' included, are given a
    // pointer to it: it must live until the summary is written.
    std::optional<NameFormat> format;
    if (request.format) {
        format.emplace(*request.format); // checked as it was parsed
        settings.format = &*format;
        report.setFormat(settings.format);
    }
    // A byte of the settings file that stands for no character of the tag encoding would cut a
    // character of a UTF-8 name in two (--separator is checked as it is parsed). A format
    // divides no name at the separator.
    if (settings.codec && !format && !settings.codec->holdsSeparator(record.Separator)) {
        // The text is four characters and a terminating zero, such as 0xE9, so it fits for any
        // byte.
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", record.Separator);
        throw UsageError(std::string("the settings file's separator, the byte ") + byte +
                         ", is no character of " + encoding + "; give one with --separator");
    }

    // Created after the encoding and separator checks, so that a request they refuse leaves no new
    // file behind.
    std::unique_ptr<JournalWriter> journal;
    if (request.journal) {
        try {
            journal = std::make_unique<JournalWriter>(*request.journal, fs);
        } catch (const IoError& error) {
            throw UsageError(escapedText(error.what()));
        }
    }

    // A number given with --jobs goes through jobsThatFit as well, so what follows must go by
    // jobs, not by request.jobs.
    const std::size_t jobs = request.jobs ? jobsThatFit(fs, *request.jobs) : defaultJobs(fs);
    // The workers share the journal; each sink keeps to its share of the files a sink may hold.
    std::optional<SharedJournal> shared;
    // Stays null with one job, where the sink writes to the journal directly, and when no journal
    // was asked for. With more jobs this function's own sink needs a client of the shared journal,
    // just as each worker does.
    std::unique_ptr<JournalBatches> runJournal;
    if (journal && jobs > 1) {
        shared.emplace(*journal);
        runJournal = std::make_unique<SharedJournal::Client>(*shared);
    }
    const std::size_t heldFiles = jobs > 1 ? filesAWorkerMayHold(fs, jobs) : filesASinkMayHold(fs);
    // A dry run is decided first, so it gets a sink that changes nothing whatever else is passed.
    // After that a null batches means that no journal was asked for. The lambda captures by
    // reference and reads heldFiles, so it may be called only while this function runs.
    const auto makeSink = [&](const RunSettings& sinkSettings,
                              JournalBatches* batches) -> std::unique_ptr<ChangeSink> {
        if (request.dryRun)
            return std::make_unique<DryRunSink>(sinkSettings, fs);
        if (batches)
            return std::make_unique<JournalingSink>(*batches, fs, sinkSettings,
                                                    JournalingSink::kMaxWaiting, heldFiles);
        return std::make_unique<PlainRunSink>(fs);
    };
    // Declared after journal, shared and runJournal, so it is destroyed before the journal objects
    // it was given.
    std::unique_ptr<ChangeSink> sink =
        makeSink(settings, runJournal ? runJournal.get() : journal.get());

    ProgressDisplay display(report, output, standardErrorTerminal(), !request.quiet,
                            request.dryRun);
    bool finished = true;
    // Zero means that no signal came. The number is kept instead of returning at once, so that the
    // summary is written first; SIGINT, which is 2, then gives status 130.
    int interrupted = 0;
    try {
        if (jobs > 1) {
            ParallelRun run;
            run.jobs = jobs;
            run.settings = settings;
            run.fs = &fs;
            run.sink = sink.get();
            run.report = &report;
            run.output = &output;
            run.display = &display;
            // Gives each worker a report, a journal client and a sink of its own. The client is
            // made before the sink, which takes it; without a journal it stays null and makeSink
            // answers with a plain sink. The format has to be set on each report, as it was on the
            // main one above.
            run.makeWorker = [&] {
                auto worker = std::make_unique<RunWorker>(request.json, encoding, mode, settings);
                worker->report.setFormat(settings.format);
                if (shared)
                    worker->journal = std::make_unique<SharedJournal::Client>(*shared);
                worker->sink = makeSink(worker->settings, worker->journal.get());
                return worker;
            };
            processInParallel(request.directories, run);
        } else {
            ProcessDirectories(request.directories, settings, fs, display, *sink);
        }
        // Inside the try, because carrying out the held changes can fail in the same ways as the
        // run itself.
        sink->flush(display); // what a sink that holds changes still holds
    } catch (const RunInterrupted& stop) {
        // Between two changes: what a journaled sink still holds is dropped (undo finds what
        // the journal has of it never made), and every change made has had its line.
        display.finish();
        finished = false;
        interrupted = stop.signal();
    } catch (const OutputError& error) {
        // Nothing more is carried out: what waits in a journaled batch is in the journal, whose
        // undo finds it never made.
        display.finish();
        report.runError(error.what());
        finished = false;
    } catch (const IoError& error) {
        display.finish();
        report.runError(error.what());
        finished = false;
        // What the run decided before the error is carried out, as a plain run would have.
        try {
            sink->flush(display);
        } catch (const IoError& late) {
            // Reported beside the first error, not in place of it, so both are counted.
            report.runError(late.what());
        }
    }
    // The handlers above have already called this on their way here, so finish has to bear a
    // second call.
    display.finish();
    report.summary(request.dryRun, finished, interrupted);
    if (interrupted != 0)
        return 128 + interrupted; // as a shell reports a program the signal ended
    // The status says what the summary says: any error counted, with or without --keep-going
    // (a file changed since it was planned, text that cannot be converted), is status 1.
    return finished && report.counts().errors == 0 ? kExitFinished : kExitError;
}

int runUndo(const UndoRequest& request, Output& output, FileSystem& fs)
{
    // Handed to undoJournal by reference and filled as it goes, so the handlers can still sum up
    // what was done before an exception cut it short. A malformed or unreadable journal gets no
    // summary: it is raised again as bad usage.
    UndoCounts counts;
    try {
        undoJournal(request.journal, fs, request.dryRun, output, counts);
    } catch (const MalformedJournal& error) {
        throw UsageError(escapedText(error.what()));
    } catch (const OutputError& error) {
        // What was undone before the output failed is still summed up.
        output.note(error.what());
        output.write(UndoSummaryEvent{request.dryRun, counts.undone, counts.notNeeded,
                                      counts.refused, counts.errors});
        return kExitError;
    } catch (const RunInterrupted& stop) {
        output.write(UndoSummaryEvent{request.dryRun, counts.undone, counts.notNeeded,
                                      counts.refused, counts.errors});
        return 128 + stop.signal();
    } catch (const IoError& error) {
        throw UsageError("cannot read the journal: " + escapedText(error.what()));
    }
    output.write(UndoSummaryEvent{request.dryRun, counts.undone, counts.notNeeded, counts.refused,
                                  counts.errors});
    // Changes that were not needed do not count against the status: 5 undone and 2 not needed
    // finish normally, while a single refused one gives the error status.
    return counts.refused + counts.errors == 0 ? kExitFinished : kExitError;
}

// Output still buffered is written here, so that its loss is said and shows in the status.
int flushed(Output& output, int status)
{
    // The flush comes first in the condition, so it is done whatever the status. Only a status
    // that claims success is replaced: a usage error or a signal's 130 already says that something
    // went wrong.
    if (!output.flush() && status == kExitFinished)
        return kExitError;
    return status;
}

} // namespace

// Asks whether something was given, not whether it is on: --no-recurse alone makes this true, as
// recurse then holds a present false.
bool SettingsOverrides::any() const
{
    return recurse || spacesToUnderscores || underscoresToSpaces || addArtist || addTitle ||
           overwriteTag || separator;
}

namespace {

// An option of the command line. A switch takes no value; any other option takes exactly one,
// as the next argument or after "=".
struct OptionInfo {
    const char* name;      // "--dry-run"
    char letter;           // 'n', or 0 for none
    const char* valueName; // "FILE", or nullptr for a switch
    bool forUndo;          // undo takes it too
    // Owned, since some of these texts are put together at run time; a newline in it starts a new
    // line in the help.
    std::string help;
};

// The names are written out again in helpText, parseRequest and several messages. A command added
// only here would be run as name-to-tag, because parseRequest tests for undo and tag-to-name and
// takes what is left for the third.
constexpr const char* kCommands[] = {"tag-to-name", "name-to-tag", "undo"};
constexpr const char* kTryHelp = "Try 'veltrano-cli --help'.";
constexpr std::size_t kHelpWidth = 80;
// Leaves 80 - 28 = 52 characters a line for the words.
constexpr std::size_t kHelpColumn = 28; // where an option's words start

// The settings fields the command line may set, each with its on and off switch.
struct FieldSwitches {
    const char* on;
    const char* off;
    // A pointer to member, so that one loop in parseRequest can set whichever field a row stands
    // for.
    std::optional<bool> SettingsOverrides::*value;
    const char* onHelp;
    const char* offHelp;
};

// A row here makes both switches known to the parser and to the help. The field takes effect only
// when loadSettings passes it on with setField too.
constexpr FieldSwitches kFields[] = {
    {"--recurse", "--no-recurse", &SettingsOverrides::recurse, "enter subdirectories",
     "stay in the directories given"},
    {"--spaces-to-underscores", "--no-spaces-to-underscores",
     &SettingsOverrides::spacesToUnderscores, "spaces become '_' in names built from tags",
     "spaces stay in names built from tags"},
    {"--underscores-to-spaces", "--no-underscores-to-spaces",
     &SettingsOverrides::underscoresToSpaces, "'_' become spaces in text taken from names",
     "'_' stay in text taken from names"},
    {"--artist", "--no-artist", &SettingsOverrides::addArtist,
     "names built from tags contain the artist", "names built from tags leave the artist out"},
    {"--title", "--no-title", &SettingsOverrides::addTitle,
     "names built from tags contain the title", "names built from tags leave the title out"},
    {"--overwrite-tag", "--no-overwrite-tag", &SettingsOverrides::overwriteTag,
     "rewrite the tag of a file that has one", "leave a file that has a tag alone"},
};

// helpFs: for the help, the file system whose open-file limit the default number of jobs is
// fitted to; without it the help of --jobs leaves that number out (a run does not count its
// open files to parse its arguments).
std::vector<OptionInfo> knownOptions(FileSystem* helpFs)
{
    // The default is shown as this machine's, so that the help says what a run will do.
    const std::string encodingSource = tagEncodingOverride()
                                           ? " (VELTRANO_TAG_ENCODING)"
                                           : " (" + std::string(kSystemTagEncodingSource) + ")";
    // Listed in the order the help shows them. The general help speaks of the options after
    // --journal as belonging to the conversions, so an option that undo takes must stand before
    // that one.
    std::vector<OptionInfo> options = {
        {"--help", 'h', nullptr, true, "print this help and exit"},
        {"--version", 0, nullptr, true, "print the version and exit"},
        {"--dry-run", 'n', nullptr, true, "print what would change and change nothing"},
        {"--json", 0, nullptr, true, "write one JSON object per line on standard output"},
        {"--quiet", 'q', nullptr, true,
         "no progress line and no notes; errors and the summary still come"},
        {"--journal", 0, "FILE", false,
         "record what undoing each change needs in FILE (a new file)"},
        {"--keep-going", 'k', nullptr, false,
         "report a file or directory that would end the run on its line, and go on"},
        {"--settings", 0, "FILE", false,
         "read the options from FILE, not the window's settings file"},
        {"--tag-encoding", 0, "ENC", false,
         "tag text encoding: raw (bytes as they stand), utf-8, or a single- or double-byte code "
         "page " +
             std::string(kEncodingNamesKnownBy) +
             " knows (cp1251, cp1252, cp932, latin1, koi8-r, ...)\ndefault here: " +
             defaultTagEncoding() + encodingSource + ", with text it cannot hold written in UTF-8"},
        {"--tags", 0, "KINDS", false,
         "the tags read and written: v1 (the default: the ID3v1 block alone), v2 (the ID3v2 "
         "tag alone) or v2,v1 (both; names from the ID3v2 tag where it has artist or title)"},
        {"--separator", 0, "C", false,
         "the character between artist and title in names, one byte in the tag encoding; '' "
         "for none"},
        {"--jobs", 'j', "N", false,
         "work on N directories at once (1: one after another; the report is the same for any "
         "N); default: two a processor, at most " +
             std::to_string(kMaxDefaultJobs) + ", as the open-file limit allows" +
             (helpFs ? " (here: " + std::to_string(defaultJobs(*helpFs)) + ")" : "")},
        {"--format", 0, "FORMAT", false,
         "build and parse names by FORMAT, literal text and the fields {artist}, {title}, "
         "{album}, {year} and {track} (two digits), as '{track} {artist} - {title}'; it takes "
         "the place of --separator, --artist and --title"},
    };
    // Each row becomes two plain switches without a letter, neither of them taken by undo.
    for (const FieldSwitches& field : kFields) {
        options.push_back({field.on, 0, nullptr, false, field.onHelp});
        options.push_back({field.off, 0, nullptr, false, field.offHelp});
    }
    return options;
}

// words wrapped at the help's width in the column of an option's words, the first line after
// prefix; a newline in words starts a line of its own.
std::string wrapped(std::string prefix, const std::string& words)
{
    std::string result;
    std::string line = std::move(prefix);
    // Two blanks at least must separate the names from the words. "  --spaces-to-underscores" has
    // 25 characters and shares its line with them; "  --no-spaces-to-underscores" has 28 and gets
    // a line of its own, the words starting on the next.
    if (line.size() + 2 > kHelpColumn) {
        result += line + '\n';
        line.clear();
    }
    line.resize(kHelpColumn, ' ');
    bool lineStart = true;
    std::size_t at = 0;
    // The case at == words.size() comes up only when words is empty or ends in a blank or newline;
    // substr then gives an empty word. After an ordinary last word, at is one past the size and
    // the loop ends.
    while (at <= words.size()) {
        std::size_t end = words.find_first_of(" \n", at);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(at, end - at);
        // The 1 is the blank before the word, and a line of exactly 80 characters still fits. The
        // first word of a line is put down without this test, so one longer than 52 characters
        // runs over the width instead of looping or being cut.
        if (!lineStart && line.size() + 1 + word.size() > kHelpWidth) {
            result += line + '\n';
            line = std::string(kHelpColumn, ' ');
            lineStart = true;
        }
        line += (lineStart ? "" : " ") + word;
        lineStart = false;
        // The line is written out here and a fresh one begun, so the next word is not joined to it
        // with a blank.
        if (end < words.size() && words[end] == '\n') {
            result += line + '\n';
            line = std::string(kHelpColumn, ' ');
            lineStart = true;
        }
        at = end + 1;
    }
    return result + line + '\n';
}

// Gives "  -j, --jobs N" for an option with a letter and "  --settings FILE" for one without.
std::string optionNames(const OptionInfo& option)
{
    std::string names = "  ";
    if (option.letter != 0)
        names += std::string("-") + option.letter + ", ";
    names += option.name;
    if (option.valueName)
        names += std::string(" ") + option.valueName;
    return names;
}

// The help of the program (command empty) or of one command.
std::string helpText(const std::vector<OptionInfo>& options, const std::string& command)
{
    // command is empty or one of kCommands. An empty one counts as a conversion below, which is
    // why the general help lists every option and not just those undo takes.
    std::string text;
    const bool conversion = command != "undo";
    if (command.empty()) {
        text += "Usage: veltrano-cli tag-to-name [OPTION]... DIR...\n"
                "  or:  veltrano-cli name-to-tag [OPTION]... DIR...\n"
                "  or:  veltrano-cli undo [-n] [--json] [-q] FILE\n"
                "Brings the names of MP3 files and their ID3v1 tags into line.\n\n"
                "Commands:\n";
        text += wrapped("  tag-to-name",
                        "rename every MP3 file after the artist and title in its ID3v1 tag");
        text += wrapped("  name-to-tag",
                        "write artist and title, cut out of each MP3 file's name, into its tag");
        text += wrapped("  undo", "reverse the changes the journal FILE records, newest first");
    } else if (conversion) {
        text += "Usage: veltrano-cli " + command + " [OPTION]... DIR...\n";
        text += command == "tag-to-name"
                    ? "Renames every MP3 file in each DIR after the artist and title in its ID3v1 "
                      "tag.\n"
                    : "Writes artist and title, cut out of each MP3 file's name, into its ID3v1 "
                      "tag,\nin each DIR.\n";
        text += "Options not given are as the settings file has them.\n";
    } else {
        text += "Usage: veltrano-cli undo [-n] [--json] [-q] FILE\n"
                "Reverses the changes the journal FILE records, newest first.\n";
    }
    text += "\nOptions:\n";
    for (const OptionInfo& option : options)
        if (conversion || option.forUndo)
            text += wrapped(optionNames(option), option.help);
    if (command.empty())
        text += "\nThe options after --journal belong to tag-to-name and name-to-tag.\n"
                "'veltrano-cli COMMAND --help' shows the options of one command.\n";
    text += "\nExit status: 0 nothing went wrong; 1 an error was counted or ended the run;\n"
            "2 bad usage or bad input, nothing changed.\n";
    return text;
}

// Only the full name matches: "--dry" does not stand for --dry-run. The result points into
// options, so it is valid only as long as that vector is neither changed nor destroyed.
const OptionInfo* findOption(const std::vector<OptionInfo>& options, std::string_view name)
{
    for (const OptionInfo& option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

// A letter of 0 would match the first option that has none. That cannot come from the command
// line, as an argument ends at its first zero byte.
const OptionInfo* findLetter(const std::vector<OptionInfo>& options, char letter)
{
    for (const OptionInfo& option : options)
        if (option.letter == letter)
            return &option;
    return nullptr;
}

// The arguments as given: the command, its operands, each option with the values given to it.
struct ParsedArguments {
    std::string command;
    std::vector<std::string> operands;
    // Keyed by the long name even when the letter was typed, so -n and --dry-run are one entry. A
    // switch adds an empty string each time it is given.
    std::map<std::string, std::vector<std::string>> options; // by long name
    bool given(const char* name) const { return options.count(name) != 0; }
    // To be called only after given(name) was true: for an option that was not given, at raises
    // std::out_of_range.
    const std::string& value(const char* name) const { return options.at(name).back(); }
};

// The first operand is the command and the rest belong to it; options may stand before, between or
// after them. Only the form of each option is checked here. Whether it suits the command, and
// whether its value makes sense, is left to parseRequest.
ParsedArguments parsedArguments(const std::vector<OptionInfo>& options, int argc,
                                const char* const* argv)
{
    ParsedArguments parsed;
    bool optionsEnd = false;
    // An option with a value may come once, under either of its names, so "-j4 --jobs 8" is
    // refused. Repeating a switch does no harm and is let through.
    const auto take = [&](const OptionInfo& option, std::string value) {
        auto& values = parsed.options[option.name];
        if (option.valueName && !values.empty())
            throw UsageError(std::string(option.name) + " is given twice");
        values.push_back(std::move(value));
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" and an empty argument are operands, as is all that follows "--". That is how
        // a directory whose name starts with '-' can be given.
        if (optionsEnd || argument == "-" || argument.empty() || argument[0] != '-') {
            if (!parsed.command.empty()) {
                parsed.operands.push_back(argument);
                continue;
            }
            const bool known = std::find(std::begin(kCommands), std::end(kCommands), argument) !=
                               std::end(kCommands);
            if (!known)
                throw UsageError("unknown subcommand " + quotedText(argument) +
                                 " (tag-to-name, name-to-tag or undo)");
            parsed.command = argument;
        } else if (argument == "--") {
            // Only the first "--" does this; a second one is caught by the branch above and
            // becomes an operand.
            optionsEnd = true;
        } else if (argument.compare(0, 2, "--") == 0) {
            // Only the first '=' divides: "--format=a=b" is --format with the value "a=b". Without
            // one, equals is npos and substr returns the whole argument as the name.
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(0, equals);
            const OptionInfo* option = findOption(options, name);
            if (!option)
                throw UsageError("unknown option " + quotedText(name));
            if (!option->valueName) {
                if (equals != std::string::npos)
                    throw UsageError(name + " is a switch and takes no value, not " +
                                     quotedText(argument.substr(equals + 1)));
                take(*option, {});
            } else if (equals != std::string::npos) {
                // Nothing after the '=' is still a value, so "--separator=" asks for no separator.
                take(*option, argument.substr(equals + 1));
            } else if (i + 1 < argc) {
                // The next argument is taken as it stands, even when it starts with '-', and the
                // increment keeps the loop from reading it again.
                take(*option, argv[++i]);
            } else {
                throw UsageError(name + " needs its " + option->valueName);
            }
        } else {
            // Letters of switches can be joined: "-nq" is -n and -q, and "-nj8" is -n and --jobs
            // with 8. A letter that takes a value uses up the rest of the argument, hence the
            // break after it.
            for (std::size_t k = 1; k < argument.size(); ++k) {
                const OptionInfo* option = findLetter(options, argument[k]);
                if (!option)
                    throw UsageError("unknown option " + quotedText("-" + argument.substr(k, 1)));
                if (!option->valueName) {
                    take(*option, {});
                    continue;
                }
                // A letter that takes a value takes the rest of the argument ("-j8"), or the
                // next one.
                if (k + 1 < argument.size())
                    take(*option, argument.substr(k + 1));
                else if (i + 1 < argc)
                    take(*option, argv[++i]);
                else
                    throw UsageError("-" + argument.substr(k, 1) + " needs its " +
                                     option->valueName);
                break;
            }
        }
    }
    return parsed;
}

} // namespace

// Checks run from the general to the particular, and the first one that fails ends the parsing
// with a UsageError. The file system is needed to resolve the directories and to work out the
// default number of jobs for the help.
Request parseRequest(int argc, const char* const* argv, FileSystem& fs)
{
    const std::vector<OptionInfo> options = knownOptions(nullptr);
    const ParsedArguments parsed = parsedArguments(options, argc, argv);
    // Answered before a command is required, so --help and --version work alone. An unknown option
    // or command on the same line has already been refused by parsedArguments. The options are
    // built again with fs, as this is the one place that shows the number of jobs.
    if (parsed.given("--help"))
        return ParserAnswer{kExitFinished, helpText(knownOptions(&fs), parsed.command), {}};
    if (parsed.given("--version"))
        return ParserAnswer{kExitFinished, std::string(VELTRANO_VERSION) + "\n", {}};
    if (parsed.command.empty())
        throw UsageError("a subcommand is required: tag-to-name, name-to-tag or undo");

    const bool dryRun = parsed.given("--dry-run");
    const bool json = parsed.given("--json");
    const bool quiet = parsed.given("--quiet");
    if (parsed.command == "undo") {
        // Goes by the table, so a new option is refused for undo until its forUndo is set.
        for (const OptionInfo& option : options)
            if (!option.forUndo && parsed.given(option.name))
                throw UsageError(std::string(option.name) +
                                 " belongs to tag-to-name and name-to-tag");
        if (parsed.operands.empty())
            throw UsageError("undo needs the journal FILE to undo");
        if (parsed.operands.size() > 1)
            throw UsageError("undo takes one journal FILE; " + quotedText(parsed.operands[1]) +
                             " is one too many");
        return UndoRequest{parsed.operands.front(), dryRun, json, quiet};
    }

    ConversionRequest request;
    // Only the two conversions are left here: undo has returned above, and parsedArguments lets no
    // other name through.
    request.tagToName = parsed.command == "tag-to-name";
    request.dryRun = dryRun;
    request.json = json;
    request.quiet = quiet;
    request.keepGoing = parsed.given("--keep-going");
    if (parsed.operands.empty())
        throw UsageError(parsed.command + " needs at least one DIR to process");
    if (dryRun && parsed.given("--journal"))
        throw UsageError("--dry-run changes nothing, so it takes no --journal");
    if (parsed.given("--journal"))
        request.journal = parsed.value("--journal");
    if (parsed.given("--tag-encoding")) {
        const std::string& given = parsed.value("--tag-encoding");
        // Lowered before the check, so CP1251 is accepted as cp1251; the message quotes what was
        // typed.
        std::string name = asciiLowered(given);
        if (!isKnownTagEncoding(name))
            throw UsageError("--tag-encoding takes raw, utf-8 or a single- or double-byte code "
                             "page " +
                             std::string(kEncodingNamesKnownBy) +
                             " knows (cp1251, cp932, latin1, ...), not " + quotedText(given));
        request.tagEncoding = name;
    }
    if (parsed.given("--tags")) {
        const std::string& kinds = parsed.value("--tags");
        if (kinds != "v1" && kinds != "v2" && kinds != "v2,v1")
            throw UsageError("--tags takes v1, v2 or v2,v1, not " + quotedText(kinds));
        // With the three spellings checked above, ruling one out is enough: v1 gives true and
        // false, v2 false and true, and v2,v1 gives true for both. Without --tags the request
        // keeps the values it starts with.
        request.id3v1 = kinds != "v2";
        request.id3v2 = kinds != "v1";
    }
    // Resolved while still parsing, so a directory that cannot be used is refused before a journal
    // is created.
    request.directories = checkedDirectories(parsed.operands, fs);
    if (parsed.given("--settings"))
        request.settingsFile = parsed.value("--settings");
    for (const FieldSwitches& field : kFields) {
        if (parsed.given(field.on) && parsed.given(field.off))
            throw UsageError(std::string(field.on) + " and " + field.off +
                             " contradict each other");
        // The on switch serves as the value too: both together were refused above, so when it is
        // absent here the off switch was given. With neither, the override stays unset and the
        // settings file decides.
        if (parsed.given(field.on) || parsed.given(field.off))
            request.overrides.*field.value = parsed.given(field.on);
    }
    if (parsed.given("--jobs")) {
        const std::string& given = parsed.value("--jobs");
        std::size_t jobs = 0;
        // Six digits at most, so stoul can neither overflow nor throw. An empty value, "4x", "0"
        // and the seven digits of "1000000" all leave jobs at 0 and meet the same refusal, while
        // "008" is 8.
        const bool digits = !given.empty() && given.size() <= 6 &&
                            std::all_of(given.begin(), given.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
        if (digits)
            jobs = std::stoul(given);
        if (jobs == 0)
            throw UsageError("--jobs takes a number of directories from 1 up, not " +
                             quotedText(given));
        request.jobs = jobs;
    }
    if (parsed.given("--format")) {
        const std::string& given = parsed.value("--format");
        // The off switches are listed as well, since naming either one of a pair beside a format
        // is refused.
        for (const char* replaced :
             {"--separator", "--artist", "--no-artist", "--title", "--no-title"})
            if (parsed.given(replaced))
                throw UsageError(std::string(replaced) +
                                 " has no place beside --format: the format says what a name "
                                 "holds and what stands between its fields");
        try {
            // Built only to have the text checked, then dropped. runConversion builds its own from
            // the same text and counts on this check, as it catches no NameFormatError.
            const NameFormat checked(given);
        } catch (const NameFormatError& error) {
            throw UsageError("--format " + quotedText(given) + ": " + error.what());
        }
        request.format = given;
    }
    // Has to come after --tag-encoding, because the byte depends on the encoding: é is the one
    // byte 0xE9 in latin1 but takes two in utf-8.
    if (parsed.given("--separator")) {
        const std::string& separator = parsed.value("--separator");
        if (request.tagEncoding)
            request.overrides.separator =
                separatorByte(separator, *request.tagEncoding, TagTextMode::Exact);
        else
            request.overrides.separator =
                separatorByte(separator, checkedDefaultEncoding(), TagTextMode::UserCodePage);
    }
    return request;
}

// Carries out a parsed request and turns the exceptions that leave a run into a status, UsageError
// into the usage one and other standard exceptions into the error one. A ParserAnswer goes
// straight to the streams with the status it carries.
int runRequest(const Request& request, std::ostream& out, std::ostream& err, FileSystem& fs)
{
    if (const auto* answer = std::get_if<ParserAnswer>(&request)) {
        out << answer->out;
        err << answer->err;
        return answer->status;
    }
    const auto* conversion = std::get_if<ConversionRequest>(&request);
    const auto* undo = std::get_if<UndoRequest>(&request);
    // A request that is not an answer has to be one of these two kinds: undo is dereferenced
    // without a test when conversion is null.
    Output output(out, err, conversion ? conversion->json : undo->json);
    int status = kExitFinished;
    try {
        status = conversion ? runConversion(*conversion, output, fs) : runUndo(*undo, output, fs);
    } catch (const UsageError& error) {
        // Printed as it stands, so whoever raises a UsageError must quote or escape the outside
        // text in it. The text of other exceptions is escaped below.
        output.note(error.what());
        status = kExitUsage;
    } catch (const std::exception& error) {
        output.note(escapedText(error.what()));
        status = kExitError;
    }
    return flushed(output, status);
}

// Parsing is caught apart from running, so only bad usage found in the arguments is followed by
// the hint to --help. Both handlers write plain notes, not JSON, because without a finished
// request it is not known whether --json was asked for.
int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, FileSystem& fs)
{
    Request request;
    try {
        request = parseRequest(argc, argv, fs);
    } catch (const UsageError& error) {
        // Bad usage: what is wrong, then where to look.
        Output output(out, err, false);
        output.note(error.what());
        err << kTryHelp << '\n';
        return flushed(output, kExitUsage);
    } catch (const std::exception& error) {
        Output output(out, err, false);
        output.note(escapedText(error.what()));
        return flushed(output, kExitError);
    }
    return runRequest(request, out, err, fs);
}

} // namespace veltrano::cli
