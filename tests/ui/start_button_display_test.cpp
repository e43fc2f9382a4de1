// The Start button as the run's display: every caption is set, the window is repainted at most
// once per screen refresh, and what the throttle held back is shown at the end.

#include "ui/forms/start_button_display.h"

#include "engine/directory_run.h"
#include "fixture.h"
#include "tree_builder.h"
#include "ui/controls/speed_button.h"
#include "ui/qt_controls.h"

#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrano;
using namespace std::chrono_literals;

namespace {

// Installed as an event filter on the button, it sees each paint event before the button does and
// notes the caption the button holds then. The event passes on, so the button still paints itself.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QString captionPainted;
    const TJvSpeedButton* button = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            captionPainted = button->caption();
        }
        return false;
    }
};

// Gives StartButtonDisplay a clock that stands still until a test adds to now, so how many
// repaints are due does not depend on the machine's speed.
class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 40);
        button = new TJvSpeedButton(&window);
        button->setGeometry(0, 0, 200, 22);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Paints caused by showing the window are worked off before the filter goes in, so the
        // count starts at 0 with the test's first entry.
        QCoreApplication::processEvents();
        paints.button = button;
        button->installEventFilter(&paints);
        controls = std::make_unique<QtControls>(window);
        controls->add(0, button);
        display = std::make_unique<StartButtonDisplay>(*controls, 0, [this] { return now; });
    }

    void entry(const std::string& caption)
    {
        display->setStartCaption(caption);
        display->requestRepaint();
    }

    // Members go in reverse order: the display before the controls it refers to, and the window,
    // which owns the button, after both.
    std::chrono::steady_clock::time_point now{};
    QWidget window;
    TJvSpeedButton* button = nullptr;
    PaintCounter paints;
    std::unique_ptr<QtControls> controls;
    std::unique_ptr<StartButtonDisplay> display;
};

TEST_F(Display, SetsEveryCaptionButRepaintsOncePerRefresh)
{
    entry("/m/1");
    EXPECT_EQ(paints.paints, 1) << "the first entry is shown at once";
    EXPECT_EQ(paints.captionPainted, QStringLiteral("/m/1"));
    for (int i = 2; i <= 500; ++i) {
        // 499 steps of 10 us put entry 500 at 4.99 ms after the first repaint.
        now += 10us;
        entry("/m/" + std::to_string(i));
        EXPECT_EQ(button->caption(), QString::fromStdString("/m/" + std::to_string(i)));
    }
    EXPECT_EQ(paints.paints, 1) << "500 entries within 5 ms need no second repaint";

    // Counted from entry 500, so more than a whole interval has passed since the only repaint and
    // the next entry must paint.
    now += StartButtonDisplay::kRepaintInterval;
    entry("/m/501");
    EXPECT_EQ(paints.paints, 2);
    EXPECT_EQ(paints.captionPainted, QStringLiteral("/m/501"));
}

TEST_F(Display, FinishShowsWhatTheThrottleHeldBack)
{
    entry("/m/1");
    // The clock has not moved since the first entry, so this caption is set but its repaint is
    // held back.
    entry("/m/2");
    display->setStartEnabled(true);
    display->setStartCaption("Start");
    ASSERT_EQ(paints.paints, 1);
    display->finish();
    EXPECT_EQ(paints.paints, 2);
    EXPECT_EQ(paints.captionPainted, QStringLiteral("Start"));
    display->finish();
    EXPECT_EQ(paints.paints, 2) << "nothing left to show";
}

TEST_F(Display, RestoreEnablesAndCaptionsTheButton)
{
    display->setStartEnabled(false);
    entry("/m/broken.mp3");
    display->restore();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->caption(), QStringLiteral("Start"));
    // Passes without finish() and without the clock moving: restore() has to repaint past the
    // throttle.
    EXPECT_EQ(paints.captionPainted, QStringLiteral("Start"));
}

TEST_F(Display, ARunEndsWithTheButtonEnabledAndCaptionedStart)
{
    const test::WorkingDirectoryGuard workingDirectory; // the run moves into the directory
    test::TempDir dir;
    test::EngineStateGuard engine;
    test::TreeBuilder tree(dir.path());
    for (int i = 0; i < 20; ++i)
        tree.file("f" + std::to_string(i) + ".txt", test::toBytes("text"));
    ProcessDirectory(dir.path(), test::settingsFor({true, false}), fileSystem(), *display);
    display->finish();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(paints.captionPainted, QStringLiteral("Start"));
    // 20 files are processed with now unchanged, so a repaint for each entry would far exceed this
    // bound.
    EXPECT_LE(paints.paints, 3) << "a clock that stands still allows one repaint per refresh";
}

} // namespace
