#pragma once

// The run's progress display on the command line: the run tells it each entry it visits; this
// counts the MP3 entries and, when standard error is a terminal, keeps one status line there
// (files seen, files changed, rate). Nothing of it reaches a pipe or a file. The line is cleared
// before anything else is written to standard output or error (the Output's status line), so
// that no report line or note is ever glued to it, and it never grows wider than the terminal.

#include "cli/output.h"
#include "cli/platform/terminal.h"
#include "cli/run_report.h"
#include "engine/directory_run.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace veltrano::cli {

class ProgressDisplay final : public RunObserver, public StatusLine {
public:
    // With show false (not a terminal, --quiet) nothing is ever shown. preview: a dry run, whose
    // files "would change".
    ProgressDisplay(RunReport& report, Output& output, const TerminalInfo& terminal, bool show,
                    bool preview);
    ~ProgressDisplay() override;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Raises RunInterrupted when the run has been asked to end.
    void entryVisited(const std::string& path, bool isMusic) override;
    // Goes to the report.
    void outcome(const EntryOutcome& outcome) override { m_report.outcome(outcome); }
    void clear() override;

    // Shows the report's counts as they stand, when it is time to (a run over directories in
    // parallel, whose workers count on their own, calls it as their counts come in).
    void refresh()
    {
        if (m_showProgress)
            show();
    }
    // Clears the status line before the summary.
    void finish() { clear(); }

private:
    void show();

    RunReport& m_report;
    Output& m_output;
    const TerminalInfo m_terminal;
    const bool m_showProgress;
    const bool m_preview;
    std::uint64_t m_entries = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastShown;
    std::size_t m_shownWidth = 0; // of the line on the terminal; 0: none is
    bool m_everShown = false;
};

} // namespace veltrano::cli
