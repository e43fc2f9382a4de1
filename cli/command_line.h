#pragma once

// veltrano-cli's entry point: parses the arguments, checks them into a request, and runs it.
//
// Exit status: 0 when the command finished, 1 when an error ended it (or undo could not
// reverse every entry), 2 for bad usage or bad input, in which case nothing was changed.

#include "engine/platform/filesystem.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace veltrano::cli {

inline constexpr int kExitFinished = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// Bad usage or bad input, found before anything was changed; what() is the message for the
// user, without the program's name.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings fields given on the command line; each one not given is as the settings file
// has it.
struct SettingsOverrides {
    std::optional<bool> recurse;
    std::optional<bool> spacesToUnderscores;
    std::optional<bool> underscoresToSpaces;
    std::optional<bool> addArtist;
    std::optional<bool> addTitle;
    std::optional<bool> overwriteTag;
    std::optional<std::uint8_t> separator; // 0 for none

    bool any() const;
    bool operator==(const SettingsOverrides&) const = default;
};

// tag-to-name or name-to-tag.
struct ConversionRequest {
    bool tagToName = true;
    std::vector<std::string> directories; // real absolute paths, each a directory when checked
    bool dryRun = false;
    std::optional<std::string> journal; // the new file to record the run in
    bool json = false;
    bool quiet = false; // no progress and no notes (--quiet)
    // An error of one entry is reported on its line and the run goes on (--keep-going).
    bool keepGoing = false;
    // The encoding named by --tag-encoding (lower case), converted exactly; nothing: the
    // window's (defaultTagEncoding), with nothing of a name lost.
    std::optional<std::string> tagEncoding;
    std::optional<std::string> settingsFile; // nothing: the window's settings file, if any
    // The tags read and written (--tags): v1 (the default), v2, or v2,v1 (ID3v2 first).
    bool id3v1 = true;
    bool id3v2 = false;
    SettingsOverrides overrides;
    // How many directories are worked on at once (--jobs); nothing: defaultJobs(). 1 is a
    // sequential run.
    std::optional<std::size_t> jobs;
    // The name format of --format, checked (NameFormat); nothing: names as the settings build
    // and divide them.
    std::optional<std::string> format;

    bool operator==(const ConversionRequest&) const = default;
};

struct UndoRequest {
    std::string journal;
    bool dryRun = false;
    bool json = false;
    bool quiet = false;

    bool operator==(const UndoRequest&) const = default;
};

// What the argument parser itself answers: the help or the version (status 0), as it writes
// them to standard output and error.
struct ParserAnswer {
    int status = kExitFinished;
    std::string out;
    std::string err;
};

using Request = std::variant<ConversionRequest, UndoRequest, ParserAnswer>;

// Parses and checks argv (argv[0] is the program) without changing anything: it only asks the
// OS what each directory is and where it really is. On success returns the request. On bad
// usage (an unknown subcommand or option, a value given to a switch or missing after an
// option, no operand) and on arguments that cannot be carried out (options that contradict
// each other or belong to another command, an unknown tag encoding, a separator that is not
// one byte of the tag encoding, a directory that is not one) raises UsageError.
Request parseRequest(int argc, const char* const* argv, FileSystem& fs);

// Runs request, writing events to out and notes to err. Returns the exit status. Input that
// turns out unusable before anything is changed (the settings file, the journal) is status 2.
int runRequest(const Request& request, std::ostream& out, std::ostream& err, FileSystem& fs);

// parseRequest, then runRequest; a UsageError of parseRequest is noted on err, followed by
// "Try 'veltrano-cli --help'.", as status 2. Every file is reached through fs (the program
// passes osFileSystem()).
int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, FileSystem& fs);

} // namespace veltrano::cli
