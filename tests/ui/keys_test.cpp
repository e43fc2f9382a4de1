// The windows' keys as a user presses them: F1 over the open drive list, Esc that closes a box
// opened from the settings window, Tab over the direction pair, and the drive selector's focus.

#include "ui/app/message_box.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace veltrano;
using namespace veltrano::test;

namespace {

// Makes window the active one, as a user's click would, so that keys and focus reach it.
void activate(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

class Keys : public ::testing::Test {
protected:
    std::unique_ptr<TForm1> shownMainWindow()
    {
        auto form = std::make_unique<TForm1>();
        activate(*form);
        boxes.shown.clear();
        return form;
    }

    ProgramFixture program;
    TempDir volume;
    ScopedVolumes volumes{
        {{"/", QStringLiteral("/"), false}, {volume.path(), QStringLiteral("second"), false}}};
    MessageBoxRecorder boxes;
};

TEST_F(Keys, F1ShowsAboutWhileTheDriveListIsOpenAndTheBoxOpensOverNoDropDown)
{
    auto form = shownMainWindow();
    form->JvDriveCombo1->setFocus();
    form->JvDriveCombo1->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "the drive list is open";
    std::optional<bool> dropDownOpenUnderBox;
    boxes.onShow = [&](const MessageBoxShown&) {
        dropDownOpenUnderBox = QApplication::activePopupWidget() != nullptr;
    };

    // While the list is open the keys go to it, not to the window's controls.
    QTest::keyClick(form->JvDriveCombo1->view(), Qt::Key_F1);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Information);
    EXPECT_EQ(boxes.shown[0].text, aboutText());
    EXPECT_EQ(dropDownOpenUnderBox, std::optional<bool>(false));
}

TEST_F(Keys, OtherKeysInTheOpenDriveListShowNothingAndKeepItOpen)
{
    auto form = shownMainWindow();
    form->JvDriveCombo1->setFocus();
    form->JvDriveCombo1->showPopup();
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Down, Qt::Key_Up, Qt::Key_A})
        QTest::keyClick(form->JvDriveCombo1->view(), key);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    form->JvDriveCombo1->hidePopup();
}

// The box takes Esc's press and closes on it; the release then reaches the window below.
void escClosesTheBox(const MessageBoxShown&)
{
    QMessageBox box;
    box.show();
    QTest::keyPress(&box, Qt::Key_Escape);
}

TEST_F(Keys, EscThatClosesTheAboutBoxOfTheSettingsWindowLeavesTheWindowOpen)
{
    TForm1 main;
    TForm2 form(&main);
    activate(form);
    form.CheckBox3->setFocus();
    boxes.onShow = escClosesTheBox;

    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    QTest::keyRelease(form.CheckBox3, Qt::Key_Escape);

    EXPECT_TRUE(form.isVisible()) << "unsaved changes would be lost";
    boxes.onShow = nullptr;
    QTest::keyClick(form.CheckBox3, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible()) << "Esc pressed and released in the window still closes it";
}

TEST_F(Keys, AKeyPressedInTheWindowAndReleasedThereStillCounts)
{
    auto form = shownMainWindow();
    form->CheckBox1->setFocus();
    QTest::keyPress(form->CheckBox1, Qt::Key_F1);
    QTest::keyRelease(form->JvDirectoryListBox1, Qt::Key_F1);
    EXPECT_EQ(boxes.shown.size(), 1u) << "the press and the release may reach different controls";
    boxes.shown.clear();
    QTest::keyRelease(form->CheckBox1, Qt::Key_F1);
    EXPECT_EQ(boxes.shown.size(), 1u) << "a release whose press went to no window of ours counts";
}

// The controls Tab visits, from the one with the focus, once round the window.
std::vector<QWidget*> tabCycle(QWidget& window)
{
    std::vector<QWidget*> visited;
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now->window() != &window)
            break;
        visited.push_back(now);
        if (now == first)
            break;
    }
    return visited;
}

TEST_F(Keys, TabReachesTheCheckedRadioButtonOfThePairOnly)
{
    TSettingsRecord stored = designedRecord();
    stored.TagToName = 0;
    program.storeSettings(stored);
    TForm1 main;
    // The stored direction checks RadioButton2 from code, before either button had the focus.
    TForm2 form(&main);
    activate(form);
    ASSERT_TRUE(form.RadioButton2->isChecked());
    form.CheckBox1->setFocus();
    EXPECT_EQ(tabCycle(form), (std::vector<QWidget*>{form.CheckBox2, form.Edit1, form.RadioButton2,
                                                     form.CheckBox6, form.CheckBox1}));

    // The other direction from the keyboard: the pair's Tab stop follows the check.
    form.RadioButton2->setFocus();
    QTest::keyClick(form.RadioButton2, Qt::Key_Up);
    ASSERT_TRUE(form.RadioButton1->isChecked());
    form.CheckBox3->setFocus();
    EXPECT_EQ(tabCycle(form),
              (std::vector<QWidget*>{form.CheckBox4, form.CheckBox5, form.RadioButton1,
                                     form.CheckBox6, form.CheckBox3}));

    // And by a click that leaves the focus where it was.
    form.CheckBox1->setFocus();
    form.RadioButton2->setChecked(true);
    form.CheckBox6->setFocus();
    QTest::keyClick(form.CheckBox6, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form.RadioButton2);
}

// Whether image holds a pixel of colour.
bool holds(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

TEST_F(Keys, TheDriveSelectorShowsTheFocus)
{
    auto form = shownMainWindow();
    const QColor highlight = form->JvDriveCombo1->palette().color(QPalette::Highlight);
    form->JvDirectoryListBox1->setFocus();
    const QImage without = form->JvDriveCombo1->grab().toImage();
    form->JvDriveCombo1->setFocus();
    ASSERT_TRUE(form->JvDriveCombo1->hasFocus());
    const QImage with = form->JvDriveCombo1->grab().toImage();
    EXPECT_TRUE(holds(with, highlight)) << "the chosen drive's name is highlighted";
    EXPECT_FALSE(holds(without, highlight));
}

} // namespace
