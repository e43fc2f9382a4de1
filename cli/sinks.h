#pragma once

// The three ways the command line carries out what a run decides: not at all (a dry run, which
// only reports), at once (a plain run), or journaled (a batch of changes recorded and synced
// to the journal before any of them is made).

#include "directory_run.h"
#include "journal.h"
#include "run_report.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace veltrano::cli {

// Reports every change as the run decides it and makes none. The plans' collision marks come
// from the run itself, so the report is what a real run on the same tree does. The run is
// given RunOptions::preview, so that no file is opened for writing.
class DryRunSink final : public ChangeSink {
public:
    explicit DryRunSink(RunReport& report) : m_report(report) {}
    void rename(RenamePlan& plan) override;
    void tagWrite(TagWritePlan& plan) override;
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;

private:
    RunReport& m_report;
};

// Makes every change at once and reports it.
class ReportingSink final : public ChangeSink {
public:
    explicit ReportingSink(RunReport& report) : m_report(report) {}
    void rename(RenamePlan& plan) override;
    void tagWrite(TagWritePlan& plan) override;
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;

private:
    RunReport& m_report;
};

// Holds changes back, writes their undo records to the journal as one synced batch, then makes
// and reports them in the run's order. The run's paths are absolute (the command line makes
// them so), so a batch may span directories (see ChangeSink): the run's flushes are passed
// over and a batch is committed when openFileLimit tag writes wait with their files open, when
// kMaxWaiting changes wait, and when the owner calls commit() after the run. A failed change
// raises and the ones after it in its batch are dropped.
class JournalingSink final : public ChangeSink {
public:
    static constexpr std::size_t kMaxWaiting = 32768;

    JournalingSink(JournalWriter& journal, RunReport& report, std::size_t openFileLimit)
        : m_journal(journal), m_report(report), m_openFileLimit(openFileLimit)
    {
    }
    void rename(RenamePlan& plan) override;
    void tagWrite(TagWritePlan& plan) override;
    void flush() override {}
    // Reported in its place among the changes that wait.
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;
    // Journals and carries out every change that waits.
    void commit();

private:
    struct PassedOverFile {
        std::string path;
        PassedOverReason reason;
        int osError;
    };
    using Change = std::variant<RenamePlan, TagWritePlan, PassedOverFile>;

    JournalWriter& m_journal;
    RunReport& m_report;
    std::size_t m_openFileLimit;
    std::vector<Change> m_pending;
    std::size_t m_openFiles = 0;
};

} // namespace veltrano::cli
