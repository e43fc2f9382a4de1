/*
 * Turns the events of a run into changes of one button in two steps: the setters write to the
 * control and mark a repaint as owed, and repaint() settles that debt. A visited entry asks for
 * its repaint through requestRepaint, which may put it off; a level's start or end asks for none,
 * so it shows with a later repaint or at finish(). restore() repaints whether or not anything is
 * owed.
 */
#include "ui/forms/start_button_display.h"

#include "ui/forms/texts.h"

namespace veltrano {

StartButtonDisplay::StartButtonDisplay(FormControls& controls, int button, Clock clock)
    : m_controls(controls), m_button(button), m_clock(std::move(clock))
{
}

void StartButtonDisplay::levelStarted()
{
    setStartEnabled(false);
}

void StartButtonDisplay::levelFinished()
{
    setStartEnabled(true);
    setStartCaption(kStartCaption);
}

void StartButtonDisplay::entryVisited(const std::string& path, bool)
{
    setStartCaption(path);
    requestRepaint();
}

void StartButtonDisplay::setStartEnabled(bool enabled)
{
    if (enabled != m_controls.enabled(m_button)) {
        m_controls.setEnabled(m_button, enabled);
        m_pending = true;
    }
}

void StartButtonDisplay::setStartCaption(const std::string& caption)
{
    // The engine's paths are the text shown: UTF-8.
    m_controls.setText(m_button, caption);
    m_pending = true;
}

void StartButtonDisplay::requestRepaint()
{
    const auto now = m_clock();
    // m_painted lets the first request through, when there is no earlier repaint to measure from.
    // Requests at 0, 10 and 20 ms repaint at 0 and 20.
    if (m_painted && now - m_lastRepaint < kRepaintInterval)
        return;
    m_lastRepaint = now;
    repaint();
}

void StartButtonDisplay::finish()
{
    if (m_pending)
        repaint();
}

void StartButtonDisplay::restore()
{
    m_controls.setEnabled(m_button, true);
    m_controls.setText(m_button, kStartCaption);
    repaint();
}

void StartButtonDisplay::repaint()
{
    m_controls.repaint();
    m_painted = true;
    m_pending = false;
}

} // namespace veltrano
