#include "command_line.h"

#include "directory_run.h"
#include "io_error.h"
#include "journal.h"
#include "output.h"
#include "platform/filesystem.h"
#include "platform/read_only_file.h"
#include "platform/terminal.h"
#include "progress.h"
#include "run_report.h"
#include "settings_file.h"
#include "settings_record.h"
#include "sinks.h"
#include "tag_encoding.h"
#include "undo.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef VELTRANO_VERSION
#define VELTRANO_VERSION "unknown"
#endif

namespace veltrano::cli {

namespace {

// Bad usage or bad input, found before anything was changed.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings field that the command line may set, on or off, instead of the settings file.
struct FieldOverride {
    CLI::Option* on = nullptr;
    CLI::Option* off = nullptr;
    std::uint8_t TSettingsRecord::*field = nullptr;
    bool given() const { return on->count() > 0 || off->count() > 0; }
};

struct Arguments {
    std::vector<std::string> directories;
    std::string journalToUndo;
    std::string settingsFile;
    std::string journal;
    std::string tagEncoding = "raw";
    std::string separator;
    bool dryRun = false;
    bool json = false;
    CLI::Option* settingsOption = nullptr;
    CLI::Option* journalOption = nullptr;
    CLI::Option* encodingOption = nullptr;
    CLI::Option* separatorOption = nullptr;
    std::vector<FieldOverride> overrides;

    bool anyFieldOverride() const
    {
        if (separatorOption->count() > 0)
            return true;
        for (const auto& o : overrides)
            if (o.given())
                return true;
        return false;
    }
};

void addOverride(CLI::App& app, Arguments& args, const std::string& name,
                 std::uint8_t TSettingsRecord::*field, const std::string& onHelp,
                 const std::string& offHelp)
{
    FieldOverride o;
    o.on = app.add_flag("--" + name, onHelp);
    o.off = app.add_flag("--no-" + name, offHelp);
    o.field = field;
    args.overrides.push_back(o);
}

// Settings as the run uses them: the settings file, then the command line's overrides.
void loadSettings(const Arguments& args, Output& output)
{
    std::memset(&Settings, 0, sizeof Settings);
    try {
        // The command line only reads its settings, whether given or the window's: the file
        // may be read-only or shared, and is never written, created or locked.
        const bool given = args.settingsOption->count() > 0;
        const std::string path = given ? args.settingsFile : SettingsPath();
        if (given || fileSystem().fileExists(path))
            settingsFromBytes(path, readFileStart(path, kSettingsRecordSize), Settings);
        else if (!args.anyFieldOverride())
            output.note("no settings file at " + quotedText(path) +
                        "; every option is off, as in the window before it is configured");
    } catch (const IoError& error) {
        throw UsageError(std::string("cannot read the settings file: ") + error.what());
    }
    for (const auto& o : args.overrides) {
        if (o.on->count() > 0 && o.off->count() > 0)
            throw UsageError(o.on->get_name() + " and " + o.off->get_name() +
                             " contradict each other");
        if (o.given())
            Settings.*o.field = o.on->count() > 0 ? 1 : 0;
    }
    if (args.separatorOption->count() > 0) {
        if (args.separator.size() > 1)
            throw UsageError("--separator takes one byte (or '' for none), not " +
                             quotedText(args.separator));
        Settings.Separator =
            args.separator.empty() ? 0 : static_cast<std::uint8_t>(args.separator[0]);
    }
}

std::vector<std::string> checkedDirectories(const std::vector<std::string>& given)
{
    std::vector<std::string> result;
    for (const std::string& directory : given) {
        std::error_code error;
        const auto status = std::filesystem::status(directory, error);
        if (error)
            throw UsageError(quotedText(directory) + ": " + osErrorText(error.value()));
        if (!std::filesystem::is_directory(status))
            throw UsageError(quotedText(directory) + ": " + osErrorText(ENOTDIR));
        // The run changes the current directory as it goes, so it is given absolute paths: the
        // real path, as the OS resolves it. A textual simplification would take "link/.." for
        // the directory holding the link, not for the parent of the link's target.
        const auto real = std::filesystem::canonical(directory, error);
        if (error)
            throw UsageError(quotedText(directory) + ": " + osErrorText(error.value()));
        result.push_back(real.string());
    }
    return result;
}

int runConversion(const Arguments& args, bool tagToName, Output& output)
{
    if (args.dryRun && args.journalOption->count() > 0)
        throw UsageError("--dry-run changes nothing, so it takes no --journal");
    const auto encoding = parseTagEncoding(args.tagEncoding);
    if (!encoding)
        throw UsageError("--tag-encoding is one of raw, cp1251, latin1, utf-8, not " +
                         quotedText(args.tagEncoding));
    const std::vector<std::string> directories = checkedDirectories(args.directories);
    loadSettings(args, output);

    std::unique_ptr<IconvCodec> codec;
    RunReport* reportForCodec = nullptr;
    if (*encoding != TagEncoding::Raw)
        codec = std::make_unique<IconvCodec>(
            *encoding, [&reportForCodec](const std::string& path, const std::string& message) {
                reportForCodec->unconvertible(path, message);
            });
    RunReport report(output, codec.get());
    reportForCodec = &report;

    RunSettings settings = runSettingsFrom(Settings);
    settings.tagToName = tagToName;
    settings.preview = args.dryRun;
    settings.codec = codec.get();

    std::unique_ptr<JournalWriter> journal;
    if (args.journalOption->count() > 0) {
        try {
            journal = std::make_unique<JournalWriter>(args.journal);
        } catch (const IoError& error) {
            throw UsageError(error.what());
        }
    }

    std::unique_ptr<ChangeSink> sink;
    JournalingSink* journaling = nullptr;
    if (args.dryRun) {
        sink = std::make_unique<DryRunSink>(settings, report);
    } else if (journal) {
        auto owned = std::make_unique<JournalingSink>(*journal, report);
        journaling = owned.get();
        sink = std::move(owned);
    } else {
        sink = std::make_unique<ReportingSink>(report);
    }

    ProgressDisplay display(report, output.err(), standardErrorIsTerminal());
    bool finished = true;
    try {
        ProcessDirectories(directories, settings, display, *sink);
        if (journaling)
            journaling->commit();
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
        if (journaling) {
            try {
                journaling->commit();
            } catch (const IoError& late) {
                report.runError(late.what());
            }
        }
    }
    display.finish();
    report.summary(args.dryRun, finished);
    return finished ? kExitFinished : kExitError;
}

int runUndo(const Arguments& args, Output& output)
{
    for (CLI::Option* option :
         {args.settingsOption, args.journalOption, args.encodingOption, args.separatorOption})
        if (option->count() > 0)
            throw UsageError(option->get_name() + " belongs to tag-to-name and name-to-tag");
    for (const auto& o : args.overrides)
        if (o.given())
            throw UsageError((o.on->count() > 0 ? o.on : o.off)->get_name() +
                             " belongs to tag-to-name and name-to-tag");

    UndoCounts counts;
    try {
        counts = undoJournal(args.journalToUndo, args.dryRun, output);
    } catch (const MalformedJournal& error) {
        throw UsageError(error.what());
    } catch (const OutputError& error) {
        output.note(error.what());
        return kExitError;
    } catch (const IoError& error) {
        throw UsageError(std::string("cannot read the journal: ") + error.what());
    }
    if (output.json()) {
        output.event({}, {{"summary",
                           {{"dry_run", args.dryRun},
                            {"undone", counts.undone},
                            {"not_needed", counts.notNeeded},
                            {"refused", counts.refused},
                            {"errors", counts.errors}}}});
    } else {
        output.note(std::string(args.dryRun ? "dry run, nothing changed: would undo " : "undone ") +
                    std::to_string(counts.undone) + ", not needed " +
                    std::to_string(counts.notNeeded) + ", refused " +
                    std::to_string(counts.refused) + ", errors " + std::to_string(counts.errors));
    }
    return counts.refused + counts.errors == 0 ? kExitFinished : kExitError;
}

} // namespace

int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Brings the names of MP3 files and their ID3v1 tags into line.", "veltrano-cli"};
    app.set_version_flag("--version", VELTRANO_VERSION, "print the version and exit");
    app.set_help_flag("-h,--help", "print this help and exit");
    app.require_subcommand(1, 1);
    app.option_defaults()->always_capture_default(false);

    Arguments args;
    auto* tagToName = app.add_subcommand(
        "tag-to-name", "rename every MP3 file after the artist and title in its ID3v1 tag");
    tagToName->add_option("DIR", args.directories, "directories to process")->required();
    auto* nameToTag = app.add_subcommand(
        "name-to-tag", "write artist and title, cut out of each MP3 file's name, into its tag");
    nameToTag->add_option("DIR", args.directories, "directories to process")->required();
    auto* undo = app.add_subcommand("undo", "reverse the changes a journal records, newest first");
    undo->add_option("FILE", args.journalToUndo, "the journal of the run to undo")->required();
    for (CLI::App* command : {tagToName, nameToTag, undo})
        command->fallthrough();

    app.add_flag("-n,--dry-run", args.dryRun, "print what would change and change nothing");
    args.journalOption = app.add_option(
        "--journal", args.journal, "record what undoing each change needs in FILE (a new file)");
    args.journalOption->type_name("FILE");
    app.add_flag("--json", args.json, "write one JSON object per line on standard output");
    args.settingsOption =
        app.add_option("--settings", args.settingsFile,
                       "read the options from FILE, not the window's settings file");
    args.settingsOption->type_name("FILE");
    args.encodingOption = app.add_option("--tag-encoding", args.tagEncoding,
                                         "tag text encoding: raw (default), cp1251, latin1, utf-8");
    args.encodingOption->type_name("ENC");
    args.separatorOption = app.add_option(
        "--separator", args.separator, "the byte between artist and title in names; '' for none");
    args.separatorOption->type_name("C");
    addOverride(app, args, "recurse", &TSettingsRecord::Recurse, "enter subdirectories",
                "stay in the directories given");
    addOverride(app, args, "spaces-to-underscores", &TSettingsRecord::SpacesToUnderscores,
                "spaces become '_' in names built from tags",
                "spaces stay in names built from tags");
    addOverride(app, args, "underscores-to-spaces", &TSettingsRecord::UnderscoresToSpaces,
                "'_' become spaces in text taken from names", "'_' stay in text taken from names");
    addOverride(app, args, "artist", &TSettingsRecord::AddArtist,
                "names built from tags contain the artist",
                "names built from tags leave the artist out");
    addOverride(app, args, "title", &TSettingsRecord::AddTitle,
                "names built from tags contain the title",
                "names built from tags leave the title out");
    addOverride(app, args, "overwrite-tag", &TSettingsRecord::OverwriteTag,
                "rewrite the tag of a file that has one", "leave a file that has a tag alone");
    app.get_formatter()->column_width(30);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, out, err);
        return code == 0 ? kExitFinished : kExitUsage;
    }

    Output output(out, err, args.json);
    int status = kExitFinished;
    try {
        status = undo->parsed() ? runUndo(args, output)
                                : runConversion(args, tagToName->parsed(), output);
    } catch (const UsageError& error) {
        output.note(error.what());
        status = kExitUsage;
    } catch (const std::exception& error) {
        output.note(error.what());
        status = kExitError;
    }
    // Output still buffered is written here, so that its loss is said and shows in the status.
    if (!output.flush() && status == kExitFinished)
        status = kExitError;
    return status;
}

} // namespace veltrano::cli
