/*
 * Changes a button's caption and enabled state and paints its window at once, but at a limited
 * rate. The setters only mark a change as pending, requestRepaint() paints once the interval has
 * passed, and finish() paints what was held back.
 */
#include "ui/start_button_display.h"

#include "ui/app/ansi_text.h"

StartButtonDisplay::StartButtonDisplay(veltrano::TJvSpeedButton& button, QWidget& window,
                                       Clock clock)
    : m_button(button), m_window(window), m_clock(std::move(clock))
{
}

void StartButtonDisplay::setStartEnabled(bool enabled)
{
    if (enabled != m_button.isEnabled()) {
        m_button.setEnabled(enabled);
        m_pending = true;
    }
}

void StartButtonDisplay::setStartCaption(const std::string& caption)
{
    m_button.setCaption(veltrano::fromAnsi(caption));
    m_pending = true;
}

void StartButtonDisplay::requestRepaint()
{
    const auto now = m_clock();
    // The first call paints whatever the clock says; a skipped call leaves m_pending set for
    // finish().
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
    m_button.setEnabled(true);
    m_button.setCaption(QStringLiteral("Start"));
    repaint();
}

void StartButtonDisplay::repaint()
{
    m_window.repaint();
    m_painted = true;
    m_pending = false;
}
