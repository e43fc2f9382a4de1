#pragma once

// The run's progress display on the main window's Start button, built from what the run visits:
// the button is disabled at the start of every level and enabled and captioned "Start" at its
// end, and shows each entry's path while it is processed. The caption is set for every entry,
// but the window is repainted at most once per screen refresh: a repaint costs several times
// what a file costs, and a screen shows no more anyway. finish() shows whatever the throttle
// held back, so the last state is always on the screen.

#include "engine/directory_run.h"
#include "ui/forms/form_controls.h"

#include <chrono>
#include <functional>

namespace veltrano {

class StartButtonDisplay : public RunObserver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::microseconds kRepaintInterval{16'667}; // 60 per second

    // button: the Start button's row among controls.
    StartButtonDisplay(FormControls& controls, int button,
                       Clock clock = &std::chrono::steady_clock::now);

    void levelStarted() override;
    void levelFinished() override;
    // The path as the caption, then requestRepaint.
    void entryVisited(const std::string& path, bool isMusic) override;

    void setStartEnabled(bool enabled);
    void setStartCaption(const std::string& caption);
    // Repaints the window when the last repaint is at least kRepaintInterval ago; otherwise
    // the change waits for a later request or for finish().
    void requestRepaint();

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
