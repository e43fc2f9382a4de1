#include "cli/progress.h"

namespace veltrano::cli {

namespace {
constexpr auto kShowInterval = std::chrono::milliseconds(200);
}

ProgressDisplay::ProgressDisplay(RunReport& report, Output& output, const TerminalInfo& terminal,
                                 bool show, bool preview)
    : m_report(report), m_output(output), m_terminal(terminal),
      m_showProgress(show && terminal.isTerminal), m_preview(preview),
      m_start(std::chrono::steady_clock::now()), m_lastShown(m_start)
{
    if (m_showProgress)
        m_output.setStatusLine(this);
}

ProgressDisplay::~ProgressDisplay()
{
    if (m_showProgress)
        m_output.setStatusLine(nullptr);
}

void ProgressDisplay::entryVisited(const std::string&, bool isMusic)
{
    endIfInterrupted(); // between two entries, so between two changes
    ++m_entries;
    if (isMusic)
        m_report.mp3Seen();
    if (m_showProgress && m_entries % 64 == 0)
        show();
}

void ProgressDisplay::show()
{
    const auto now = std::chrono::steady_clock::now();
    // The first time at once, so that even a short run shows where it is.
    if (m_everShown && now - m_lastShown < kShowInterval)
        return;
    m_lastShown = now;
    m_everShown = true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const RunCounts& counts = m_report.counts();
    const auto rate =
        seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(counts.mp3Seen) / seconds) : 0;
    std::string text =
        std::to_string(counts.mp3Seen) + " files seen, " + std::to_string(counts.changed()) +
        (m_preview ? " would change, " : " changed, ") + std::to_string(rate) + " files/s";
    // One column short of the width: a line that fills it would wrap on many terminals.
    const std::size_t width = m_terminal.columns > 1 ? m_terminal.columns - 1 : 1;
    if (text.size() > width)
        text.resize(width);
    // What standard output holds goes first, so that the line is drawn after it.
    m_output.flushOutput();
    std::ostream& err = m_output.err();
    if (m_terminal.erasesLines) {
        err << "\r\033[K" << text;
    } else {
        const std::size_t shown = text.size();
        if (m_shownWidth > shown)
            text.append(m_shownWidth - shown, ' ');
        err << '\r' << text;
        text.resize(shown);
    }
    err.flush();
    m_shownWidth = text.size();
}

void ProgressDisplay::clear()
{
    if (m_shownWidth == 0)
        return;
    std::ostream& err = m_output.err();
    if (m_terminal.erasesLines)
        err << "\r\033[K";
    else
        err << '\r' << std::string(m_shownWidth, ' ') << '\r';
    err.flush();
    m_shownWidth = 0;
}

} // namespace veltrano::cli
