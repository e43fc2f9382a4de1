#include "cli/parallel_run.h"

#include "cli/platform/signals.h"
#include "engine/conversions.h"
#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "path_separator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace veltrano::cli {

namespace {

// How many directories the run decides to enter ahead of the lines it has written, for each
// worker: enough to keep every worker busy, few enough that the lines kept stay small.
constexpr std::size_t kClaimsAheadPerJob = 4;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Raised in a worker that is to stop between two changes: the run has ended elsewhere.
struct WorkerStopped {};

// A directory's listing, shared by every path that reaches the directory.
struct Listing {
    bool ready = false;
    std::vector<DirEntry> entries;
    std::optional<IoError> error; // it cannot be listed
};

// Where the lines of a subdirectory go among its parent's: its index among the parent's
// children.
struct ChildSlot {
    std::size_t child;
};
// A file that may have another name, decided and written by the run's own thread in its place.
struct LinkedFile {
    std::string path;
};
using Item = std::variant<FormattedEvent, ChildSlot, LinkedFile>;

// A directory at its place in the run's order.
struct Node {
    std::string path; // without a trailing separator
    // Set by its look (a worker's): whether it may be entered, which directory it is, its listing.
    bool looked = false;
    std::optional<IoError> enterError;
    FileIdentity identity;
    std::shared_ptr<Listing> listing;
    // Set by the run's thread, in the run's order: entered, left out (entered before), failed.
    enum class Fate { Open, Entered, NotEntered, Failed } fate = Fate::Open;
    std::optional<IoError> failure;              // of a failed one
    std::vector<std::unique_ptr<Node>> children; // the subdirectories it enters, in order
    // Set by its job (a worker's): its lines and counts, what ended the job early.
    bool processed = false;
    std::vector<Item> items;
    RunCounts counts;
    std::exception_ptr ended;
    // Set by the run's thread as it writes the lines.
    bool writing = false;    // its lines are the ones being written
    std::size_t written = 0; // of its items
    bool counted = false;    // its counts are in the run's report
};

// Where a job puts its directory's lines: in its node, as they come, under the run's lock, so
// that the run's thread may write them while the job goes on. The directory whose lines the run
// writes keeps its job at most kHeadLead lines ahead of them, so that a run that stops (its
// output fails) has made few changes past the last line written. Raises WorkerStopped, after
// keeping the line, once the run has ended.
class JobLines final : public KeptLines {
public:
    static constexpr std::size_t kHeadLead = 64;

    JobLines(RunWorker& worker, Node& node, std::mutex& mutex, std::condition_variable& taken,
             std::condition_variable& written, const std::atomic<bool>& stop)
        : m_worker(worker), m_node(node), m_mutex(mutex), m_taken(taken), m_written(written),
          m_stop(stop)
    {
        m_worker.lines.to = this;
    }
    ~JobLines() override { m_worker.lines.to = nullptr; }
    JobLines(const JobLines&) = delete;
    JobLines& operator=(const JobLines&) = delete;

    void keep(FormattedEvent line) override { add(std::move(line)); }
    void add(Item item)
    {
        bool writing = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_node.items.push_back(std::move(item));
            m_written.wait(lock, [&] {
                return !m_node.writing || m_node.items.size() - m_node.written <= kHeadLead ||
                       m_stop.load();
            });
            writing = m_node.writing;
        }
        // Only the lines being written are waited for; the others wait for their job's end.
        if (writing)
            m_taken.notify_one();
        if (m_stop.load())
            throw WorkerStopped{};
    }

private:
    RunWorker& m_worker;
    Node& m_node;
    std::mutex& m_mutex;
    std::condition_variable& m_taken;
    std::condition_variable& m_written;
    const std::atomic<bool>& m_stop;
};

// A worker's observer: hands each outcome to the worker's report, counts what it counts, and
// stops the worker between two entries when the run has ended.
class WorkerObserver final : public RunObserver {
public:
    WorkerObserver(const std::atomic<bool>& stop, RunReport& report)
        : m_stop(stop), m_report(report)
    {
    }
    void entryVisited(const std::string&, bool isMusic) override
    {
        if (m_stop.load())
            throw WorkerStopped{};
        endIfInterrupted();
        if (isMusic)
            m_report.mp3Seen();
    }
    void outcome(const EntryOutcome& outcome) override { m_report.outcome(outcome); }

private:
    const std::atomic<bool>& m_stop;
    RunReport& m_report;
};

// Puts a child's slot among a node's lines where the run hands the subdirectory off.
class ChildSlots final : public SubdirectoryHandOff {
public:
    explicit ChildSlots(JobLines& lines) : m_lines(lines) {}
    void subdirectory() override { m_lines.add(ChildSlot{m_next++}); }

private:
    JobLines& m_lines;
    std::size_t m_next = 0;
};

// The worker's sink, but a tag write for a file that may have another name is left to the run's
// own thread: what its other names get depends on which of them the run reaches first.
class LinkedFilesDeferred final : public ChangeSink {
public:
    LinkedFilesDeferred(ChangeSink& sink, JobLines& lines) : m_sink(sink), m_lines(lines) {}
    void rename(RenamePlan plan, File* namedFile, RunObserver& report) override
    {
        m_sink.rename(std::move(plan), namedFile, report);
    }
    void tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                  RunObserver& report) override
    {
        if (!plannedFile->mayHaveOtherNames())
            return m_sink.tagWrite(std::move(plan), std::move(plannedFile), report);
        plannedFile.reset();
        m_sink.flush(report); // the lines before it come first
        m_lines.add(LinkedFile{plan.path});
    }
    void unchanged(const EntryOutcome& outcome, RunObserver& report) override
    {
        m_sink.unchanged(outcome, report);
    }
    void directoryEnd(RunObserver& report) override { m_sink.directoryEnd(report); }
    void flush(RunObserver& report) override { m_sink.flush(report); }

private:
    ChangeSink& m_sink;
    JobLines& m_lines;
};

// The run's thread: decides which directories are entered and writes the lines, both in the
// sequential run's order; the workers look at directories and process them.
class Coordinator {
public:
    Coordinator(const std::vector<std::string>& directories, const ParallelRun& run)
        : m_run(run), m_fs(*run.fs)
    {
        m_root.fate = Node::Fate::Entered;
        m_root.processed = true;
        for (const std::string& directory : directories) {
            m_root.items.emplace_back(ChildSlot{m_root.children.size()});
            m_root.children.push_back(newNode(withoutOneTrailingSeparator(directory)));
        }
        m_claims.push_back({&m_root, 0});
        m_lines.push_back({&m_root, 0, true});
    }

    void run()
    {
        std::vector<std::unique_ptr<RunWorker>> workers;
        for (std::size_t k = 0; k < m_run.jobs; ++k)
            workers.push_back(m_run.makeWorker());
        {
            std::vector<std::thread> threads;
            try {
                for (auto& worker : workers)
                    threads.emplace_back([this, &worker] { work(*worker); });
                coordinate();
            } catch (...) {
                stop(std::current_exception());
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_finished = true;
            }
            m_due.notify_all();
            for (std::thread& thread : threads)
                thread.join();
        }
        // Where the lines could not all be written (the output failed), the summary still
        // counts every change made.
        addCountsNotWritten(m_root);
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_runError)
            throw *m_runError;
    }

private:
    struct Cursor {
        Node* node;
        std::size_t next;     // claims: its next child; lines: its next item
        bool started = false; // lines: its fate has been looked at
    };
    struct Job {
        bool look = false; // else process
        Node* node = nullptr;
    };

    void addCountsNotWritten(Node& node)
    {
        if (node.processed && !node.counted && &node != &m_root) {
            node.counted = true;
            m_run.report->addCounts(node.counts);
        }
        for (auto& child : node.children)
            addCountsNotWritten(*child);
    }

    std::unique_ptr<Node> newNode(std::string path)
    {
        auto node = std::make_unique<Node>();
        node->path = std::move(path);
        m_looks.push_back({true, node.get()});
        return node;
    }

    // Ends the run for every worker, with failure (when not null) raised once they have stopped.
    // Called with m_mutex held or by the run's thread.
    void stopWith(const std::exception_ptr& failure)
    {
        if (failure && !m_failure)
            m_failure = failure;
        m_stop.store(true);
        m_due.notify_all();
        m_progress.notify_one();
        m_written.notify_all();
    }
    void stop(const std::exception_ptr& failure)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        stopWith(failure);
    }

    void coordinate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            if (interruptSignal() != 0 && !m_stop.load())
                stopWith(nullptr); // the run's lines say what was made; the interrupt is raised
            claim();
            if (writeLines(lock))
                break;
            m_progress.wait_for(lock, kPollInterval);
            if (m_run.display) {
                lock.unlock();
                m_run.display->refresh();
                lock.lock();
            }
        }
        endIfInterrupted();
    }

    // Decides, in the run's order, which directories are entered, as far as their looks allow and
    // no further than a few ahead of the lines written. Called with m_mutex held.
    void claim()
    {
        while (!m_claims.empty() && !m_stop.load() &&
               m_claimedAhead < kClaimsAheadPerJob * m_run.jobs) {
            Cursor& at = m_claims.back();
            if (at.next == at.node->children.size()) {
                m_claims.pop_back();
                continue;
            }
            Node& node = *at.node->children[at.next];
            if (!node.looked)
                return;
            if (node.enterError) {
                fail(node, *node.enterError);
            } else if (m_entered.count(node.identity) != 0) {
                node.fate = Node::Fate::NotEntered;
            } else if (!node.listing->ready) {
                return;
            } else if (node.listing->error) {
                m_entered.insert(node.identity);
                fail(node, *node.listing->error);
            } else {
                m_entered.insert(node.identity);
                enter(node);
            }
            ++at.next;
            if (node.fate == Node::Fate::Entered && !node.children.empty())
                m_claims.push_back({&node, 0});
        }
    }

    void fail(Node& node, const IoError& error)
    {
        node.fate = Node::Fate::Failed;
        node.failure = error;
    }

    void enter(Node& node)
    {
        node.fate = Node::Fate::Entered;
        for (const DirEntry& entry : node.listing->entries)
            if (entersSubdirectory(m_run.settings, entry))
                node.children.push_back(newNode(node.path + kPathSeparator + entry.name));
        m_processes.push_back({false, &node});
        ++m_claimedAhead;
        m_due.notify_all();
    }

    // Writes the lines that are due, in the run's order. Returns true when every line is
    // written. Called with m_mutex held; unlocks it while it writes or decides.
    bool writeLines(std::unique_lock<std::mutex>& lock)
    {
        while (!m_lines.empty()) {
            Cursor& at = m_lines.back();
            Node& node = *at.node;
            if (!at.started) {
                // The node's fate and its job decide whether it has lines to write yet.
                if (node.fate == Node::Fate::Open) {
                    if (!m_stop.load())
                        return false;
                    node.fate = Node::Fate::NotEntered; // never claimed: the run ended before
                }
                if (node.fate == Node::Fate::NotEntered) {
                    m_lines.pop_back();
                    continue;
                }
                if (node.fate == Node::Fate::Failed) {
                    m_lines.pop_back();
                    lock.unlock();
                    directoryFailed(node);
                    lock.lock();
                    continue;
                }
                at.started = true;
                --m_claimedAhead;
            }
            // Only the lines being written hold their job back: a parent whose subdirectory's
            // lines come first holds back nothing, or its job could wait for that subdirectory's.
            node.writing = true;
            if (at.next == node.items.size()) {
                if (!node.processed)
                    return false; // its job goes on
                m_lines.pop_back();
                node.writing = false;
                node.counted = true;
                m_run.report->addCounts(node.counts);
                if (node.ended)
                    jobEnded(node.ended);
                continue;
            }
            // Taken out: the job may add lines meanwhile.
            Item item = std::move(node.items[at.next++]);
            node.written = at.next;
            if (node.items.size() - node.written >= JobLines::kHeadLead)
                m_written.notify_all();
            if (const auto* slot = std::get_if<ChildSlot>(&item)) {
                node.writing = false;
                m_written.notify_all();
                m_lines.push_back({node.children[slot->child].get(), 0});
                continue;
            }
            lock.unlock();
            if (const auto* line = std::get_if<FormattedEvent>(&item))
                m_run.output->replay(*line);
            else if (!m_stop.load())
                linkedFile(std::get<LinkedFile>(item).path);
            lock.lock();
        }
        return true;
    }

    // What a job raised, met in the run's order: an error of the run ends it here.
    void jobEnded(const std::exception_ptr& ended)
    {
        try {
            std::rethrow_exception(ended);
        } catch (const WorkerStopped&) {
            // It stopped because the run had ended.
        } catch (const IoError& error) {
            if (!m_stop.load()) // else the run ended before it, in the run's order
                runEnded(error);
        } catch (...) {
            stopWith(std::current_exception());
        }
    }

    // The error that ends the run, met in the run's order: every change before it is made.
    // Called with m_mutex held.
    void runEnded(const IoError& error)
    {
        if (!m_runError)
            m_runError = error;
        stopWith(nullptr);
    }

    // A directory that cannot be entered or listed, in its place: an error of its own with
    // --keep-going, else the end of the run.
    void directoryFailed(Node& node)
    {
        const IoError& error = *node.failure;
        if (m_run.settings.keepGoing && !ranOutOfFiles(error.code()) && !m_stop.load()) {
            m_run.sink->unchanged(EntryFailed{node.path, false, error}, *m_run.report);
            m_run.sink->flush(*m_run.report);
            return;
        }
        const std::lock_guard<std::mutex> relock(m_mutex);
        if (!m_stop.load())
            runEnded(error);
    }

    // A file that may have another name, decided and carried out here, in its place, as the
    // sequential run does.
    void linkedFile(const std::string& path)
    {
        ChangeSink& sink = *m_run.sink;
        RunObserver& report = *m_run.report;
        TagWriteDecision decision;
        try {
            decision = decideTagWrite(path, m_run.settings, m_fs);
        } catch (const IoError& error) {
            if (!m_run.settings.keepGoing || ranOutOfFiles(error.code())) {
                const std::lock_guard<std::mutex> relock(m_mutex);
                runEnded(error);
                return;
            }
            sink.unchanged(EntryFailed{path, true, error}, report);
            sink.flush(report);
            return;
        }
        try {
            if (decision.plan)
                sink.tagWrite(std::move(*decision.plan), std::move(decision.file), report);
            else if (decision.passedOver)
                sink.unchanged(EntryPassedOver{path, *decision.passedOver}, report);
            sink.flush(report);
        } catch (const IoError& error) {
            const std::lock_guard<std::mutex> relock(m_mutex);
            runEnded(error);
        }
    }

    void work(RunWorker& worker)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            Job job;
            if (!m_looks.empty()) {
                job = m_looks.front();
                m_looks.pop_front();
            } else if (!m_processes.empty()) {
                job = m_processes.front();
                m_processes.pop_front();
            } else if (m_finished) {
                return;
            } else {
                m_due.wait(lock);
                continue;
            }
            lock.unlock();
            if (job.look)
                look(*job.node);
            else
                process(*job.node, worker);
            lock.lock();
            if (job.look)
                job.node->looked = true;
            else
                job.node->processed = true;
            m_progress.notify_one();
        }
    }

    // Whether the directory may be entered, which one it is and what it lists, as a sequential
    // run finds out on entering it. A directory reached again is listed once.
    void look(Node& node)
    {
        if (m_stop.load())
            return; // the run ended: it is claimed no more
        const std::string prefix = node.path + kPathSeparator;
        try {
            m_fs.setCurrentDirectory(prefix);
            node.identity = m_fs.directoryIdentity(prefix);
        } catch (const IoError& error) {
            node.enterError = error;
            return;
        }
        std::shared_ptr<Listing> listing;
        bool mine = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            auto& known = m_listings[node.identity];
            if (!known) {
                known = std::make_shared<Listing>();
                mine = true;
            }
            listing = known;
        }
        node.listing = listing;
        if (!mine)
            return;
        std::vector<DirEntry> entries;
        std::optional<IoError> error;
        try {
            entries = m_fs.listDirectory(prefix);
        } catch (const IoError& failed) {
            error = failed;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        listing->entries = std::move(entries);
        listing->error = std::move(error);
        listing->ready = true;
    }

    void process(Node& node, RunWorker& worker)
    {
        JobLines lines(worker, node, m_mutex, m_progress, m_written, m_stop);
        try {
            if (m_stop.load())
                throw WorkerStopped{};
            WorkerObserver observer(m_stop, worker.report);
            ChildSlots slots(lines);
            LinkedFilesDeferred sink(*worker.sink, lines);
            ProcessListedDirectory(node.path, node.identity.volume, node.listing->entries,
                                   worker.settings, m_fs, observer, sink, slots);
        } catch (const WorkerStopped&) {
            node.ended = std::current_exception();
        } catch (const IoError&) {
            // Ends the run once the lines before it are written (jobEnded).
            node.ended = std::current_exception();
        } catch (...) {
            node.ended = std::current_exception();
            stop(node.ended); // an interrupt, or what no run survives: every worker stops now
        }
        node.counts = worker.report.takeCounts();
    }

    const ParallelRun& m_run;
    FileSystem& m_fs;
    Node m_root; // stands for the run: its children are the directories given
    std::mutex m_mutex;
    std::condition_variable m_due;      // for the workers: a job is due, or the run ends
    std::condition_variable m_progress; // for the run's thread: a job has done something
    std::condition_variable m_written;  // for the workers: lines have been written
    std::deque<Job> m_looks;            // taken first: the claims wait for them
    std::deque<Job> m_processes;
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    std::vector<Cursor> m_claims;
    std::vector<Cursor> m_lines;
    std::size_t m_claimedAhead = 0; // directories entered whose lines are not written yet
    std::unordered_set<FileIdentity, SameFileHash, SameFileEqual> m_entered;
    std::unordered_map<FileIdentity, std::shared_ptr<Listing>, SameFileHash, SameFileEqual>
        m_listings;
    std::optional<IoError> m_runError;
    std::exception_ptr m_failure;
};

} // namespace

void processInParallel(const std::vector<std::string>& directories, const ParallelRun& run)
{
    Coordinator(directories, run).run();
}

std::size_t filesAWorkerMayHold(FileSystem& fs, std::size_t jobs)
{
    return std::max<std::size_t>(filesASinkMayHold(fs) / (jobs + 1), 2);
}

std::size_t jobsThatFit(FileSystem& fs, std::size_t jobs)
{
    const std::size_t limit = fs.openFileLimit();
    const std::size_t sinks = filesASinkMayHold(fs);
    const std::size_t taken = fs.openFileCount() + sinks + kRunFiles;
    for (; jobs > 1; --jobs) {
        const bool sinksFit = sinks / (jobs + 1) >= 2;
        if (sinksFit && (limit == 0 || taken + jobs * kRunFiles <= limit))
            break;
    }
    return std::max<std::size_t>(jobs, 1);
}

std::size_t defaultJobs(FileSystem& fs)
{
    // The workers mostly wait for the disk or the network, so two a processor keep it busy.
    const std::size_t processors = std::thread::hardware_concurrency();
    return jobsThatFit(fs, std::clamp<std::size_t>(2 * processors, 2, kMaxDefaultJobs));
}

} // namespace veltrano::cli
