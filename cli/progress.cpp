#include "progress.h"

#include "path_separator.h"

namespace veltrano::cli {

namespace {
constexpr auto kShowInterval = std::chrono::milliseconds(200);
}

ProgressDisplay::ProgressDisplay(RunReport& report, std::ostream& terminal, bool showProgress)
    : m_report(report), m_terminal(terminal), m_showProgress(showProgress),
      m_start(std::chrono::steady_clock::now()), m_lastShown(m_start)
{
}

void ProgressDisplay::setStartCaption(const std::string& caption)
{
    // Entries are shown by their full path; the end of a level shows "Start", which holds no
    // separator.
    const auto slash = caption.rfind(kPathSeparator);
    if (slash == std::string::npos)
        return;
    ++m_entries;
    if (isMp3Name(std::string_view(caption).substr(slash + 1)))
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
