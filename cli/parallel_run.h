#pragma once

// The command line's run over directories in parallel (--jobs N, N above 1). Renames stay in
// their directory and collisions are decided per directory, so directories are independent:
// workers each take one directory at a time, decide its files in the listing's order and carry
// them out through a sink of their own, keeping their report's lines. One thread, the run's own,
// decides which directories are entered, in the order a sequential run enters them (each once,
// also when it is reached again through a link or given twice), and writes every worker's lines
// in that order: the report is the sequential run's, line for line. A file that may have
// another name (a hard link) in name to tag is decided and written by the run's own thread, in
// the sequential run's order, so that the second name finds what the first one wrote.

#include "cli/journal.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/run_report.h"
#include "engine/directory_run.h"
#include "engine/tag_codec.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltrano::cli {

// One worker's part of a run: its report, which keeps its lines (Output's keeping form, into
// lines) until they are written in the run's order, the run's settings with that report's codec,
// and its sink, made as the run's own is.
struct RunWorker {
    RunWorker(bool json, const std::string& encoding, TagTextMode mode,
              const RunSettings& runSettings)
        : output(lines, json), report(output, encoding, mode), settings(runSettings)
    {
        settings.codec = report.codec();
    }
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Hands each line on to the directory the worker is on.
    struct Lines final : KeptLines {
        void keep(FormattedEvent line) override { to->keep(std::move(line)); }
        KeptLines* to = nullptr;
    } lines;
    Output output;
    RunReport report;
    RunSettings settings;
    std::unique_ptr<JournalBatches> journal; // its way into the run's journal, if there is one
    std::unique_ptr<ChangeSink> sink;
};

struct ParallelRun {
    std::size_t jobs = 2;
    RunSettings settings; // the run's, with report's codec
    FileSystem* fs = nullptr;
    // The run's own sink and report, for what the run's own thread decides (files with other
    // names, directories that cannot be entered); report sums up the workers' counts. The
    // workers' sinks and the run's own go through fs, from several threads.
    ChangeSink* sink = nullptr;
    RunReport* report = nullptr;
    Output* output = nullptr;
    ProgressDisplay* display = nullptr;
    std::function<std::unique_ptr<RunWorker>()> makeWorker;
};

// Processes directories as ProcessDirectories does, with run.jobs workers. An error that ends
// the run ends it for every worker, between two changes, once every change that a sequential run
// makes before it is made; the changes the workers had made after it by then have their lines
// too, after those. Raises, once every worker has stopped and every change made has had its
// line: the IoError that ended the run (the first in the sequential order), RunInterrupted,
// OutputError, or whatever else a worker met.
void processInParallel(const std::vector<std::string>& directories, const ParallelRun& run);

// How many workers a run takes unless told: two a processor, at most kMaxDefaultJobs, and no
// more than fit (jobsThatFit).
inline constexpr std::size_t kMaxDefaultJobs = 16;
std::size_t defaultJobs(FileSystem& fs);
// jobs, or fewer where the process's open files would not hold them (at least 1): the workers'
// sinks and the run's own share filesASinkMayHold (each at least two files), and each worker
// holds a few files of its own besides.
std::size_t jobsThatFit(FileSystem& fs, std::size_t jobs);
// The files each sink of a run of jobs workers may hold open.
std::size_t filesAWorkerMayHold(FileSystem& fs, std::size_t jobs);

} // namespace veltrano::cli
