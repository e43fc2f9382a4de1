// The application object and the controls: the title rule, the general error handler and its
// box, the message-box seam, and the check boxes and buttons whose handlers the windows rely on.

#include "engine/io_error.h"
#include "engine/user_notice.h"
#include "fixture.h"
#include "ui/app/application.h"
#include "ui/app/message_box.h"
#include "ui/controls/check_box.h"
#include "ui/controls/radio_button.h"
#include "ui/controls/speed_button.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>

using namespace veltrano;

namespace {

// The rule the cases pin down: drop the directories, cut at the first dot, keep the first
// character's case and lower the rest. "VELTRANO.tar.gz" thus gives "Veltrano" and "mIxEd" gives
// "mixed", while ".hidden" has nothing before its dot and gives an empty title. The Cyrillic case
// shows that lowering is not limited to ASCII.
TEST(ApplicationTitle, FollowsTheProgramFileName)
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/veltrano", "veltrano"},
        {"/opt/Project1.exe", "Project1"},
        {"/opt/VELTRANO.tar.gz", "Veltrano"},
        {"/opt/mIxEd", "mixed"},
        {"/opt/.hidden", ""},
        {"relative/ПРОГРАММА.bin", "Программа"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applicationTitleFor(c.path), QString::fromUtf8(c.title)) << c.path;
}

TEST(ApplicationTitle, IsTakenFromTheFileSystemInForce)
{
    test::TempDir dir;
    test::ProgramInDirectory program(dir.path());
    // The title has to be asked for while this scope lives, since it is worked out from the file
    // system in force at that moment.
    ScopedFileSystem scope(program);
    EXPECT_EQ(applicationTitle(), QStringLiteral("veltrano"));
}

TEST(MessageBoxes, CarryTheCaptionOfTheirType)
{
    MessageBoxRecorder boxes;
    showWarningBox(QStringLiteral("w"));
    showInformationBox(QStringLiteral("i"));
    showPlainBox(QStringLiteral("p"));
    // ASSERT rather than EXPECT, because the lines below index the list and must not run when it
    // is shorter.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Warning);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(boxes.shown[1].type, MessageBoxType::Information);
    EXPECT_EQ(boxes.shown[1].caption, QStringLiteral("Information"));
    EXPECT_EQ(boxes.shown[2].type, MessageBoxType::Plain);
    // A plain box has no caption of its own and falls back on the program's title.
    EXPECT_EQ(boxes.shown[2].caption, applicationTitle());
    EXPECT_EQ(boxes.shown[2].text, QStringLiteral("p"));
}

TEST(MessageBoxes, RecordersNestAndRestore)
{
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner;
        showPlainBox(QStringLiteral("inner"));
        EXPECT_EQ(inner.shown.size(), 1u);
    }
    showPlainBox(QStringLiteral("outer"));
    // Exactly one box here proves two things: the inner recorder kept its box to itself, and its
    // end put the outer one back in force.
    ASSERT_EQ(outer.shown.size(), 1u);
    EXPECT_EQ(outer.shown[0].text, QStringLiteral("outer"));
}

TEST(MessageBoxes, EngineWarningsBecomeWarningBoxes)
{
    test::EngineStateGuard engine;
    // Installed after the guard, so that it takes the place of the guard's own collecting of
    // warnings; the empty engine.warnings at the end confirms that the warning went to the box
    // alone.
    installWarningBox();
    MessageBoxRecorder boxes;
    showWarning("Программа сконфигурирована поумолчанию!");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Warning);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Программа сконфигурирована поумолчанию!"));
    EXPECT_TRUE(engine.warnings.empty());
}

// A full stop is added only when the message lacks one: "ends already." stays as it is, and an
// empty message becomes a lone ".". An IoError is shown as a translated sentence with the system's
// text for its code.
TEST(GeneralErrorHandler, ShowsTheErrorWithAFullStopAndSkipsTheRest)
{
    const struct {
        std::function<void()> raise;
        QString shown;
    } cases[] = {
        {[] { throw IoError(EACCES, "open '/m/a.mp3'"); },
         QStringLiteral("Не удалось открыть '/m/a.mp3': ") +
             QString::fromStdString(osErrorText(EACCES)) + QLatin1Char('.')},
        {[] { throw std::runtime_error("ends already."); }, QStringLiteral("ends already.")},
        {[] { throw std::runtime_error(""); }, QStringLiteral(".")},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case keeps the count at one.
        MessageBoxRecorder boxes;
        bool rest = false;
        // runGuarded tells by its result whether the handler ran to its end: false here, as the
        // exception cut it short before rest was set.
        EXPECT_FALSE(runGuarded([&] {
            c.raise();
            rest = true;
        }));
        EXPECT_FALSE(rest);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
        EXPECT_EQ(boxes.shown[0].caption, applicationTitle());
        EXPECT_EQ(boxes.shown[0].text, c.shown);
    }
}

TEST(GeneralErrorHandler, ShowsNothingWhenTheHandlerFinishes)
{
    MessageBoxRecorder boxes;
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(CheckBoxes, RunTheirHandlerWhenTheStateChangesFromCode)
{
    TCheckBox box;
    int clicks = 0;
    box.setOnClick([&] { ++clicks; });
    // The box starts unchecked, so this changes nothing and runs no handler. Only real changes
    // count, which takes the counter through 0, 1, 1, 2.
    box.setChecked(false);
    EXPECT_EQ(clicks, 0);
    box.setChecked(true);
    EXPECT_EQ(clicks, 1);
    box.setChecked(true);
    EXPECT_EQ(clicks, 1);
    box.setChecked(false);
    EXPECT_EQ(clicks, 2);
}

TEST(CheckBoxes, HandlerSeesTheNewStateAndRaisesIntoTheSetter)
{
    TCheckBox box;
    bool seen = false;
    // The state is already the new one when the handler runs, so a handler may read it from the
    // box.
    box.setOnClick([&] {
        seen = box.isChecked();
        throw IoError(EIO, "x");
    });
    MessageBoxRecorder boxes;
    // A change made from code lets the exception through to the caller, who decides what to do
    // with it. The recorder is there to show that no error box appears on this path.
    EXPECT_THROW(box.setChecked(true), IoError);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(CheckBoxes, AUserClickRunsTheHandlerThroughTheErrorHandler)
{
    QWidget window;
    auto* box = new TCheckBox(&window);
    box->setGeometry(0, 0, 100, 17);
    window.show();
    int clicks = 0;
    box->setOnClick([&] {
        ++clicks;
        throw IoError(EIO, "click");
    });
    MessageBoxRecorder boxes;
    // The point lies near the left edge, halfway down the 17-pixel height; without a position the
    // click would land in the middle of the 100-pixel width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
    // The handler's exception ends in a box and does not undo the click: the check box stays
    // checked.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
}

TEST(RadioButtons, RunTheirHandlerWhenTheyBecomeChecked)
{
    // Sharing a parent is what makes the two buttons exclude each other. It is declared first so
    // that the buttons are destroyed before it; otherwise it would try to delete children that
    // live on the stack.
    QWidget parent;
    TRadioButton first(&parent);
    TRadioButton second(&parent);
    int firstClicks = 0;
    int secondClicks = 0;
    first.setOnClick([&] { ++firstClicks; });
    second.setOnClick([&] { ++secondClicks; });

    first.setChecked(true);
    EXPECT_EQ(firstClicks, 1);
    second.setChecked(true);
    EXPECT_EQ(secondClicks, 1);
    EXPECT_FALSE(first.isChecked()) << "siblings exclude each other";
    EXPECT_EQ(firstClicks, 1) << "being unchecked by a sibling is no click";

    // Unchecking from code is allowed, runs no handler and checks no sibling.
    second.setChecked(false);
    EXPECT_FALSE(second.isChecked());
    EXPECT_FALSE(first.isChecked());
    EXPECT_EQ(secondClicks, 1);
    // A change from unchecked again, so the handler runs a second time.
    first.setChecked(true);
    EXPECT_EQ(firstClicks, 2);
}

TEST(RadioButtons, AUserClickOnTheCheckedOneRunsNoHandler)
{
    QWidget window;
    auto* first = new TRadioButton(&window);
    first->setGeometry(0, 0, 100, 17);
    auto* second = new TRadioButton(&window);
    second->setGeometry(0, 20, 100, 17);
    window.show();
    int firstClicks = 0;
    first->setOnClick([&] { ++firstClicks; });
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 8));
    // The second click finds the button checked already, so the count stays at 1.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(firstClicks, 1);
}

TEST(SpeedButtons, TakeNoFocusAndRunTheirHandlerThroughTheErrorHandler)
{
    QWidget window;
    auto* button = new TSpeedButton(&window);
    button->setGeometry(0, 0, 50, 22);
    // Qt reads "&" in a button's text as a shortcut mark, so the caption has to come back exactly
    // as it was set.
    button->setCaption(QStringLiteral("Simon & Garfunkel"));
    window.show();
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->caption(), QStringLiteral("Simon & Garfunkel"));
    int clicks = 0;
    button->setOnClick([&] {
        ++clicks;
        throw std::runtime_error("failed");
    });
    MessageBoxRecorder boxes;
    // The exception must not leave the click, as Qt does not support exceptions thrown through its
    // event handling; it becomes a box whose text gains a full stop.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("failed."));
    // Disabled: no click.
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
