#pragma once

// The run's progress display on the command line: the run tells it each entry it visits; this
// counts the MP3 entries and, when standard error is a terminal, keeps one status line there
// (files seen, files changed, rate). Nothing of it reaches a pipe or a file.

#include "cli/run_report.h"
#include "engine/directory_run.h"

#include <chrono>
#include <cstdint>
#include <ostream>

namespace veltrano::cli {

class ProgressDisplay final : public RunObserver {
public:
    ProgressDisplay(RunReport& report, std::ostream& terminal, bool showProgress);

    void entryVisited(const std::string& path, bool isMusic) override;

    // Clears the status line before the summary.
    void finish();

private:
    void show(bool force);

    RunReport& m_report;
    std::ostream& m_terminal;
    bool m_showProgress;
    std::uint64_t m_entries = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastShown;
    bool m_shown = false;
};

} // namespace veltrano::cli
