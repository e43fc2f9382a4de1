#pragma once

// What a run reports: a line for every change (or, in a dry run, every change it would make),
// the files whose text the tag encoding cannot convert, and the summary at the end.

#include "cli/output.h"
#include "engine/directory_run.h"
#include "engine/tag_codec.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

namespace veltrano::cli {

// The run was asked to end (SIGINT, SIGTERM: see catchInterrupts) and stops here, between two
// changes; signal() is the signal's number.
class RunInterrupted : public std::exception {
public:
    explicit RunInterrupted(int signal) : m_signal(signal) {}
    int signal() const { return m_signal; }
    const char* what() const noexcept override { return "the run was interrupted"; }

private:
    int m_signal;
};

// Raises RunInterrupted when the run has been asked to end.
void endIfInterrupted();

struct RunCounts {
    std::uint64_t mp3Seen = 0; // MP3 entries visited
    std::uint64_t renamed = 0;
    std::uint64_t tagged = 0;
    std::uint64_t collisions = 0;   // renames left out because the name is taken
    std::uint64_t refusedNames = 0; // renames left out because the name is refused
    std::uint64_t errors = 0;    // failed renames, unconvertible text, the error that ended the run
    std::uint64_t runErrors = 0; // of errors, those that ended the run (they concern no one file)
    std::uint64_t directoryErrors = 0; // of errors, directories a run kept going past
    std::uint64_t id3v2NotWritten = 0; // of tagged, files whose ID3v2 tag was left as it is
    std::uint64_t changed() const { return renamed + tagged; }
    // Files seen that were neither changed nor left out by a collision or an error of their own.
    std::uint64_t unchanged() const;
};

// Each report of a file (a change made, left out or failed, a file passed over) ends with
// endIfInterrupted, so that an interrupted run ends right after the change in hand.
class RunReport : public RunObserver {
public:
    // Tag text is converted in encoding ("raw": not at all), in mode, by a codec this report
    // owns and hears the problems of. Throws std::runtime_error when the platform's converter
    // lacks the encoding.
    explicit RunReport(Output& output, const std::string& encoding = kRawTagEncoding,
                       TagTextMode mode = TagTextMode::Exact);
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // The codec for the run's settings: null for raw bytes.
    const TagTextCodec* codec() const { return m_codec.get(); }
    // The run's name format, whose album, year and track each tag line shows too; null: none.
    // The caller keeps it alive.
    void setFormat(const NameFormat* format) { m_format = format; }

    // An MP3 entry has been visited.
    void mp3Seen() { ++m_counts.mp3Seen; }
    // A rename plan: carried out when osError is 0 (or, in a dry run, to be carried out), left
    // out when it collides, its name is refused or its tag lacks fields the name format names
    // (the file counts as unchanged), failed with osError otherwise.
    void rename(const RenamePlan& plan, int osError);
    void tagWrite(const TagWritePlan& plan);
    // A tag write left out because the file changed after it was planned (another program
    // wrote to it, or put another file under its name): a problem of that file, an error.
    void changedSincePlanning(const std::string& path);
    // A file the run left alone on purpose (see PassedOverReason): one line, and the file
    // counts as unchanged; a file a dry run finds the real run would stop at counts as an error.
    void passedOver(const std::string& path, PassedOverReason reason, int osError);
    // A file whose text the tag encoding cannot convert; it is left alone.
    void unconvertible(const std::string& path, const std::string& message);
    // What the codec says about a file's text: a problem that leaves the file alone
    // (unconvertible), or text written in UTF-8, which the file's tag line says.
    void textProblem(const std::string& path, const TagTextProblem& problem);
    // An entry that a run with --keep-going could not get through: a music entry (isMusic),
    // which counts as an error of that file, or a directory it could not enter, an error that
    // takes no file out of unchanged.
    void entryFailed(const std::string& path, bool isMusic, const IoError& error);
    // An entry's outcome, as the method of its kind above reports it.
    void outcome(const EntryOutcome& outcome) override;
    // The error that ended the run. It counts as an error and takes no file out of unchanged.
    void runError(const std::string& message);

    // The summary, on standard error (with --json, as the last object on standard output).
    // interrupted: the run was ended by the signal of that number.
    void summary(bool dryRun, bool finished, int interrupted = 0);

    const RunCounts& counts() const { return m_counts; }
    // For a run over directories in parallel: what a worker's report has counted since the last
    // call, its counts begun again; and those counts added to the run's report.
    RunCounts takeCounts();
    void addCounts(const RunCounts& counts);

private:
    std::string tagText(const std::string& bytes) const;

    Output& m_output;
    std::unique_ptr<CodePageCodec> m_codec;
    const NameFormat* m_format = nullptr;
    RunCounts m_counts;
    std::string m_lastUnconvertible;
    // Files whose tag is planned with text in UTF-8, by path, until their tag line is written.
    std::map<std::string, std::string> m_writtenInUtf8;
};

} // namespace veltrano::cli
