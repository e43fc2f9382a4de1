#include "cli/command_line.h"

#include "cli/file_reading.h"
#include "cli/journal.h"
#include "cli/output.h"
#include "cli/platform/terminal.h"
#include "cli/progress.h"
#include "cli/run_report.h"
#include "cli/sinks.h"
#include "cli/undo.h"
#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/system_text.h"
#include "engine/platform/text_converter.h"
#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "engine/tag_codec.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstring>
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

// A settings field the command line may set, on or off, instead of the settings file.
struct FieldFlags {
    CLI::Option* on = nullptr;
    CLI::Option* off = nullptr;
    std::optional<bool> SettingsOverrides::*value = nullptr;

    bool given() const { return on->count() > 0 || off->count() > 0; }
    CLI::Option* givenOne() const { return on->count() > 0 ? on : off; }
};

void setField(std::uint8_t& field, const std::optional<bool>& value)
{
    if (value)
        field = *value ? 1 : 0;
}

// Settings as the run uses them: the settings file, then the command line's overrides.
void loadSettings(const ConversionRequest& request, Output& output)
{
    std::memset(&Settings, 0, sizeof Settings);
    try {
        // The command line only reads its settings, whether given or the window's: the file
        // may be read-only or shared, and is never written, created or locked.
        const std::string path = request.settingsFile ? *request.settingsFile : SettingsPath();
        if (request.settingsFile || fileSystem().fileExists(path))
            settingsFromBytes(path, readFileStart(path, kSettingsRecordSize), Settings);
        else if (!request.overrides.any())
            output.note("no settings file at " + quotedText(path) +
                        "; every option is off, as in the window before it is configured");
    } catch (const IoError& error) {
        throw UsageError(std::string("cannot read the settings file: ") + error.what());
    }
    const SettingsOverrides& given = request.overrides;
    setField(Settings.Recurse, given.recurse);
    setField(Settings.SpacesToUnderscores, given.spacesToUnderscores);
    setField(Settings.UnderscoresToSpaces, given.underscoresToSpaces);
    setField(Settings.AddArtist, given.addArtist);
    setField(Settings.AddTitle, given.addTitle);
    setField(Settings.OverwriteTag, given.overwriteTag);
    if (given.separator)
        Settings.Separator = *given.separator;
}

std::vector<std::string> checkedDirectories(const std::vector<std::string>& given)
{
    std::vector<std::string> result;
    for (const std::string& directory : given) {
        // The run changes the current directory as it goes, so it is given absolute paths: the
        // real path, as the OS resolves it.
        try {
            result.push_back(fileSystem().resolvedDirectory(directory));
        } catch (const IoError& error) {
            throw UsageError(quotedText(directory) + ": " + error.osText());
        }
    }
    return result;
}

// The window's tag encoding; one the user set that the converter lacks is bad input.
std::string checkedDefaultEncoding()
{
    std::string encoding = defaultTagEncoding();
    if (!isKnownTagEncoding(encoding))
        throw UsageError("VELTRANO_TAG_ENCODING names an encoding this system cannot convert: " +
                         quotedText(encoding));
    return encoding;
}

// The separator given on the command line as the settings record's byte: one character that
// the tag encoding holds in one byte. Raw takes the byte as it stands.
std::uint8_t separatorByte(const std::string& separator, const std::string& encoding,
                           TagTextMode mode)
{
    if (separator.empty())
        return 0;
    const auto codec = makeTagCodec(encoding, mode);
    std::optional<std::uint8_t> byte;
    if (!codec) {
        if (separator.size() == 1)
            byte = static_cast<std::uint8_t>(separator[0]);
    } else {
        byte = codec->singleByte(separator);
    }
    if (!byte)
        throw UsageError("--separator takes one character that " + encoding +
                         " holds in one byte (or '' for none), not " + quotedText(separator));
    return *byte;
}

int runConversion(const ConversionRequest& request, Output& output)
{
    loadSettings(request, output);

    std::optional<RunReport> reportHolder;
    if (request.tagEncoding) {
        reportHolder.emplace(output, *request.tagEncoding, TagTextMode::Exact);
    } else {
        const std::string encoding = checkedDefaultEncoding();
        reportHolder.emplace(output, encoding, TagTextMode::UserCodePage);
    }
    RunReport& report = *reportHolder;

    RunSettings settings = runSettingsFrom(Settings);
    settings.tagToName = request.tagToName;
    settings.preview = request.dryRun;
    settings.keepGoing = request.keepGoing;
    settings.codec = report.codec();

    std::unique_ptr<JournalWriter> journal;
    if (request.journal) {
        try {
            journal = std::make_unique<JournalWriter>(*request.journal);
        } catch (const IoError& error) {
            throw UsageError(error.what());
        }
    }

    std::unique_ptr<ChangeSink> sink;
    if (request.dryRun) {
        sink = std::make_unique<DryRunSink>(settings, report);
    } else if (journal) {
        sink = std::make_unique<JournalingSink>(*journal, report);
    } else {
        sink = std::make_unique<ReportingSink>(report);
    }

    ProgressDisplay display(report, output.err(), standardErrorIsTerminal());
    bool finished = true;
    try {
        ProcessDirectories(request.directories, settings, display, *sink);
        sink->flush(); // what a sink that defers still holds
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
            sink->flush();
        } catch (const IoError& late) {
            report.runError(late.what());
        }
    }
    display.finish();
    report.summary(request.dryRun, finished);
    // A run that went on past its errors still owes them to a script that checks the status.
    if (request.keepGoing && report.counts().errors > 0)
        return kExitError;
    return finished ? kExitFinished : kExitError;
}

int runUndo(const UndoRequest& request, Output& output)
{
    UndoCounts counts;
    try {
        counts = undoJournal(request.journal, request.dryRun, output);
    } catch (const MalformedJournal& error) {
        throw UsageError(error.what());
    } catch (const OutputError& error) {
        output.note(error.what());
        return kExitError;
    } catch (const IoError& error) {
        throw UsageError(std::string("cannot read the journal: ") + error.what());
    }
    output.write(UndoSummaryEvent{request.dryRun, counts.undone, counts.notNeeded, counts.refused,
                                  counts.errors});
    return counts.refused + counts.errors == 0 ? kExitFinished : kExitError;
}

// Output still buffered is written here, so that its loss is said and shows in the status.
int flushed(Output& output, int status)
{
    if (!output.flush() && status == kExitFinished)
        return kExitError;
    return status;
}

} // namespace

bool SettingsOverrides::any() const
{
    return recurse || spacesToUnderscores || underscoresToSpaces || addArtist || addTitle ||
           overwriteTag || separator;
}

Request parseRequest(int argc, const char* const* argv)
{
    CLI::App app{"Brings the names of MP3 files and their ID3v1 tags into line.", "veltrano-cli"};
    app.set_version_flag("--version", VELTRANO_VERSION, "print the version and exit");
    app.set_help_flag("-h,--help", "print this help and exit");
    app.require_subcommand(1, 1);
    app.option_defaults()->always_capture_default(false);

    std::vector<std::string> directories;
    std::string journalToUndo;
    std::string settingsFile;
    std::string journal;
    std::string tagEncoding;
    std::string separator;
    bool dryRun = false;
    bool json = false;
    bool keepGoing = false;

    auto* tagToName = app.add_subcommand(
        "tag-to-name", "rename every MP3 file after the artist and title in its ID3v1 tag");
    tagToName->add_option("DIR", directories, "directories to process")->required();
    auto* nameToTag = app.add_subcommand(
        "name-to-tag", "write artist and title, cut out of each MP3 file's name, into its tag");
    nameToTag->add_option("DIR", directories, "directories to process")->required();
    auto* undo = app.add_subcommand("undo", "reverse the changes a journal records, newest first");
    undo->add_option("FILE", journalToUndo, "the journal of the run to undo")->required();
    for (CLI::App* command : {tagToName, nameToTag, undo})
        command->fallthrough();

    app.add_flag("-n,--dry-run", dryRun, "print what would change and change nothing");
    auto* journalOption = app.add_option(
        "--journal", journal, "record what undoing each change needs in FILE (a new file)");
    journalOption->type_name("FILE");
    auto* keepGoingOption = app.add_flag(
        "-k,--keep-going", keepGoing,
        "report a file or directory that would end the run on its line, and go on; exit status "
        "1 when any error was reported");
    app.add_flag("--json", json, "write one JSON object per line on standard output");
    auto* settingsOption = app.add_option(
        "--settings", settingsFile, "read the options from FILE, not the window's settings file");
    settingsOption->type_name("FILE");
    // The default is shown as this machine's, so that the help says what a run will do.
    const std::string defaultEncoding = defaultTagEncoding();
    auto* encodingOption = app.add_option(
        "--tag-encoding", tagEncoding,
        "tag text encoding: raw (bytes as they stand), utf-8, or any name " +
            std::string(kEncodingNamesKnownBy) +
            " knows (cp1251, cp1252, latin1, latin2, koi8-r, ...); default here: " +
            defaultEncoding +
            (tagEncodingOverride() ? " (VELTRANO_TAG_ENCODING)" : " (from the locale)") +
            ", with text it cannot hold written in UTF-8");
    encodingOption->type_name("ENC");
    auto* separatorOption = app.add_option(
        "--separator", separator,
        "the character between artist and title in names, one byte in the tag encoding; '' for "
        "none");
    separatorOption->type_name("C");

    std::vector<FieldFlags> fields;
    const auto addFlags = [&](const std::string& name,
                              std::optional<bool> SettingsOverrides::*value,
                              const std::string& onHelp, const std::string& offHelp) {
        FieldFlags flags;
        flags.on = app.add_flag("--" + name, onHelp);
        flags.off = app.add_flag("--no-" + name, offHelp);
        flags.value = value;
        fields.push_back(flags);
    };
    addFlags("recurse", &SettingsOverrides::recurse, "enter subdirectories",
             "stay in the directories given");
    addFlags("spaces-to-underscores", &SettingsOverrides::spacesToUnderscores,
             "spaces become '_' in names built from tags", "spaces stay in names built from tags");
    addFlags("underscores-to-spaces", &SettingsOverrides::underscoresToSpaces,
             "'_' become spaces in text taken from names", "'_' stay in text taken from names");
    addFlags("artist", &SettingsOverrides::addArtist, "names built from tags contain the artist",
             "names built from tags leave the artist out");
    addFlags("title", &SettingsOverrides::addTitle, "names built from tags contain the title",
             "names built from tags leave the title out");
    addFlags("overwrite-tag", &SettingsOverrides::overwriteTag,
             "rewrite the tag of a file that has one", "leave a file that has a tag alone");
    app.get_formatter()->column_width(30);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        return ParserAnswer{code == 0 ? kExitFinished : kExitUsage, out.str(), err.str()};
    }

    if (undo->parsed()) {
        for (CLI::Option* option :
             {settingsOption, journalOption, encodingOption, separatorOption, keepGoingOption})
            if (option->count() > 0)
                throw UsageError(option->get_name() + " belongs to tag-to-name and name-to-tag");
        for (const FieldFlags& flags : fields)
            if (flags.given())
                throw UsageError(flags.givenOne()->get_name() +
                                 " belongs to tag-to-name and name-to-tag");
        return UndoRequest{journalToUndo, dryRun, json};
    }

    ConversionRequest request;
    request.tagToName = tagToName->parsed();
    request.dryRun = dryRun;
    request.json = json;
    request.keepGoing = keepGoing;
    if (dryRun && journalOption->count() > 0)
        throw UsageError("--dry-run changes nothing, so it takes no --journal");
    if (journalOption->count() > 0)
        request.journal = journal;
    if (encodingOption->count() > 0) {
        std::string name = tagEncoding;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!isKnownTagEncoding(name))
            throw UsageError("--tag-encoding takes raw, utf-8 or an encoding " +
                             std::string(kEncodingNamesKnownBy) +
                             " knows (cp1251, latin1, ...), not " + quotedText(tagEncoding));
        request.tagEncoding = name;
    }
    request.directories = checkedDirectories(directories);
    if (settingsOption->count() > 0)
        request.settingsFile = settingsFile;
    for (const FieldFlags& flags : fields) {
        if (flags.on->count() > 0 && flags.off->count() > 0)
            throw UsageError(flags.on->get_name() + " and " + flags.off->get_name() +
                             " contradict each other");
        if (flags.given())
            request.overrides.*flags.value = flags.on->count() > 0;
    }
    if (separatorOption->count() > 0) {
        if (request.tagEncoding)
            request.overrides.separator =
                separatorByte(separator, *request.tagEncoding, TagTextMode::Exact);
        else
            request.overrides.separator =
                separatorByte(separator, checkedDefaultEncoding(), TagTextMode::UserCodePage);
    }
    return request;
}

int runRequest(const Request& request, std::ostream& out, std::ostream& err)
{
    if (const auto* answer = std::get_if<ParserAnswer>(&request)) {
        out << answer->out;
        err << answer->err;
        return answer->status;
    }
    const auto* conversion = std::get_if<ConversionRequest>(&request);
    const auto* undo = std::get_if<UndoRequest>(&request);
    Output output(out, err, conversion ? conversion->json : undo->json);
    int status = kExitFinished;
    try {
        status = conversion ? runConversion(*conversion, output) : runUndo(*undo, output);
    } catch (const UsageError& error) {
        output.note(error.what());
        status = kExitUsage;
    } catch (const std::exception& error) {
        output.note(error.what());
        status = kExitError;
    }
    return flushed(output, status);
}

int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    try {
        return runRequest(parseRequest(argc, argv), out, err);
    } catch (const UsageError& error) {
        Output output(out, err, false);
        output.note(error.what());
        return flushed(output, kExitUsage);
    } catch (const std::exception& error) {
        Output output(out, err, false);
        output.note(error.what());
        return flushed(output, kExitError);
    }
}

} // namespace veltrano::cli
