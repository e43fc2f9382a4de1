#include "cli/progress.h"

namespace veltrano::cli {

namespace {
constexpr auto kShowInterval = std::chrono::milliseconds(200);
}

ProgressDisplay::ProgressDisplay(RunReport& report, std::ostream& terminal, bool showProgress)
    : m_report(report), m_terminal(terminal), m_showProgress(showProgress),
      m_start(std::chrono::steady_clock::now()), m_lastShown(m_start)
{
}

void ProgressDisplay::entryVisited(const std::string&, bool isMusic)
{
    ++m_entries;
    if (isMusic)
        m_report.mp3Seen();
    if (m_showProgress && m_entries % 64 == 0)
        show(false);
}

void ProgressDisplay::show(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastShown < kShowInterval)
        return;
    m_lastShown = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const RunCounts& counts = m_report.counts();
    const auto rate =
        seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(counts.mp3Seen) / seconds) : 0;
    m_terminal << "\r\033[K" << counts.mp3Seen << " files seen, " << counts.changed()
               << " changed, " << rate << " files/s" << std::flush;
    m_shown = true;
}

void ProgressDisplay::finish()
{
    if (m_shown)
        m_terminal << "\r\033[K" << std::flush;
    m_shown = false;
}

} // namespace veltrano::cli
