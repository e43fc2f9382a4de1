#pragma once

// The run's progress display on the main window's Start button. The caption is set for every
// entry, but the window is repainted at most once per screen refresh: a repaint costs several
// times what a file costs, and a screen shows no more anyway. finish() shows whatever the
// throttle held back, so the last state is always on the screen.

#include "engine/directory_run.h"
#include "ui/forms/form_controls.h"

#include <chrono>
#include <functional>

namespace veltrano {

class StartButtonDisplay : public RunDisplay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::microseconds kRepaintInterval{16'667}; // 60 per second

    // button: the Start button's row among controls.
    StartButtonDisplay(FormControls& controls, int button,
                       Clock clock = &std::chrono::steady_clock::now);

    void setStartEnabled(bool enabled) override;
    void setStartCaption(const std::string& caption) override;
    // Repaints the window when the last repaint is at least kRepaintInterval ago; otherwise
    // the change waits for a later request or for finish().
    void requestRepaint() override;

    // Repaints the window when anything set since the last repaint is not shown yet.
    void finish();
    // After a run that an error ended: the button enabled and captioned "Start", shown.
    void restore();

private:
    void repaint();

    FormControls& m_controls;
    int m_button;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastRepaint;
    bool m_painted = false;
    bool m_pending = false;
};

} // namespace veltrano
