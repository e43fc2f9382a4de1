// How the windows look, measured on Qt's offscreen platform with the font they actually use:
// every caption fits its control, group boxes put their caption into the frame's top line,
// flat controls are flat to their last pixel, and message boxes are laid out for their text.
// The pictures are the windows' own rendering (QWidget::grab), read pixel by pixel.

#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "ui/app/message_box.h"
#include "ui/app/window_style.h"
#include "ui/controls/drive_combo.h"
#include "ui/controls/edit.h"
#include "ui/controls/filename_edit.h"
#include "ui/controls/group_box.h"
#include "ui/controls/speed_button.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

using namespace veltrano;
using namespace veltrano::test;

namespace {

const QColor kSettingsBackground(212, 208, 200);
const QColor kGrey(174, 174, 174);

// Both windows, shown, with the controls as a first start leaves them.
class WindowsFixture : public ::testing::Test {
protected:
    WindowsFixture()
    {
        main = std::make_unique<TForm1>();
        settings = std::make_unique<TForm2>(main.get());
        main->show();
        settings->show();
        QApplication::processEvents();
    }

    ProgramFixture program;
    ScopedVolumes volumes{{{"/", QStringLiteral("/"), false}}};
    MessageBoxRecorder boxes;
    std::unique_ptr<TForm1> main;
    std::unique_ptr<TForm2> settings;
};

QImage picture(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int brightness(QRgb pixel)
{
    return (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
}

// The ink a piece of text leaves: pixels at most this bright.
constexpr int kInk = 70;

struct Fit {
    QString name;
    int spareWidth;
    int spareHeight;
};

// How much room a control's caption has left in the control, with the control's own font.
std::optional<Fit> captionFit(QWidget* widget)
{
    const QFontMetrics metrics(widget->font());
    const QString name = widget->objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.rect = button->rect();
        const bool isCheck = qobject_cast<QCheckBox*>(widget) != nullptr;
        const QRect room = widget->style()->subElementRect(isCheck ? QStyle::SE_CheckBoxContents
                                                                   : QStyle::SE_RadioButtonContents,
                                                           &option, widget);
        const QSize needed = metrics.size(Qt::TextShowMnemonic, button->text());
        return Fit{name, room.width() - needed.width(), room.height() - needed.height()};
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QSize needed = metrics.size(0, label->text());
        const QSize room = label->contentsRect().size();
        return Fit{name, room.width() - needed.width(), room.height() - needed.height()};
    }
    if (auto* button = dynamic_cast<TSpeedButton*>(widget)) {
        if (button->caption().isEmpty())
            return std::nullopt;
        const QSize needed = button->sizeHint();
        return Fit{name, button->width() - needed.width(), button->height() - needed.height()};
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        // The caption runs from its offset at the left to the frame's right corner.
        const int needed = metrics.horizontalAdvance(box->title()) + 2 * TGroupBox::kCaptionOffset;
        return Fit{name, box->width() - needed, box->height() - metrics.height()};
    }
    return std::nullopt;
}

TEST_F(WindowsFixture, EveryCaptionFitsItsControlWithTheFontInUse)
{
    std::vector<Fit> fits;
    for (QWidget* window :
         {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(settings.get())}) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // The settings window is a child of the main window; each control counts once.
            if (widget->window() != window)
                continue;
            auto fit = captionFit(widget);
            if (!fit)
                continue;
            fit->name = window->objectName() + QLatin1Char('.') + fit->name;
            fits.push_back(*fit);
            EXPECT_GE(fit->spareWidth, 0) << fit->name.toStdString() << " is clipped sideways in "
                                          << QFontInfo(widget->font()).family().toStdString();
            EXPECT_GE(fit->spareHeight, 0) << fit->name.toStdString() << " is clipped in height";
        }
    }
    // Both direction captions of the main window's switch, not only the one shown at start.
    main->CheckBox1->setChecked(false);
    const auto other = captionFit(main->CheckBox1);
    ASSERT_TRUE(other);
    EXPECT_GE(other->spareWidth, 0) << "Тэг <<< Имя is clipped";
    EXPECT_EQ(fits.size(), 20u) << "a caption more or less to measure";
    // The room left, tightest first, for whoever changes the font.
    std::sort(fits.begin(), fits.end(),
              [](const Fit& a, const Fit& b) { return a.spareWidth < b.spareWidth; });
    std::cout << "font " << QFontInfo(windowFont()).family().toStdString() << " "
              << QFontInfo(windowFont()).pixelSize() << " px; pixels to spare:";
    for (const Fit& fit : fits)
        std::cout << " " << fit.name.toStdString() << " " << fit.spareWidth;
    std::cout << "\n";
}

// The frame's top line of a group box: the first row, at the right end of the box (where
// neither caption nor control lies), that is not the background.
int frameLine(const QImage& image)
{
    const int x = image.width() - 3;
    const QRgb background = image.pixel(x, 0);
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != background)
            return y;
    return -1;
}

TEST_F(WindowsFixture, GroupBoxCaptionsInterruptTheFrameLineWithTheirSpacesAsGaps)
{
    settings->GroupBox2->setEnabled(true);
    QApplication::processEvents();
    const struct {
        TGroupBox* box;
        QWidget* firstControl;
    } cases[] = {
        {settings->GroupBox1, settings->CheckBox3},
        {settings->GroupBox2, settings->CheckBox1},
        {settings->GroupBox3, settings->CheckBox6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        const QImage image = picture(c.box);
        const int line = frameLine(image);
        ASSERT_GE(line, 0);
        const QRgb lineColour = image.pixel(image.width() - 3, line);

        // The caption's ink, above the first control.
        int top = image.height(), bottom = -1, left = image.width(), right = -1;
        for (int y = 0; y < c.firstControl->y(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (brightness(image.pixel(x, y)) <= kInk) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0) << "no caption above the first control";
        const QFontMetrics metrics(c.box->font());
        // The caption's letters stand on the line: its centre, taken from the font's ascent
        // down to the baseline, is the line within a pixel.
        const int textTop = top;
        EXPECT_LE(std::abs((textTop + bottom) / 2 - line), 2)
            << "caption rows " << textTop << "-" << bottom << ", frame line " << line;

        // The leading and trailing spaces of the caption leave the line open beside it.
        const int space = metrics.horizontalAdvance(QLatin1Char(' '));
        for (int x = left - space + 1; x <= right + space - 1; ++x)
            EXPECT_NE(image.pixel(x, line), lineColour) << "line under the caption at x=" << x;
        EXPECT_EQ(image.pixel(std::max(1, left - space - 2), line), lineColour)
            << "no line left of the caption";
        EXPECT_EQ(image.pixel(right + space + 2, line), lineColour) << "no line right of it";

        // The first control sits inside the frame, clear of its line.
        EXPECT_GT(c.firstControl->y(), line + 2);

        // The geometry the box reports is the one it draws.
        EXPECT_EQ(c.box->frameTop(), line);
        EXPECT_EQ(c.box->frameTop(), metrics.height() / 2);
        EXPECT_LE(std::abs(c.box->captionRect().center().y() - line), 1);
        EXPECT_EQ(c.box->captionRect().width(), metrics.horizontalAdvance(c.box->title()));
    }
}

TEST_F(WindowsFixture, TheDriveSelectorIsAFlatGreyFieldWithBlackText)
{
    const QImage image = picture(main->JvDriveCombo1);
    const QRgb grey = kGrey.rgb();
    // Its edges and corners are the field's grey: no outline, no rounded corner.
    for (int x = 0; x < image.width(); ++x) {
        EXPECT_EQ(image.pixel(x, 0), grey) << "top edge at x=" << x;
        EXPECT_EQ(image.pixel(x, image.height() - 1), grey) << "bottom edge at x=" << x;
    }
    for (int y = 0; y < image.height(); ++y) {
        EXPECT_EQ(image.pixel(0, y), grey) << "left edge at y=" << y;
        EXPECT_EQ(image.pixel(image.width() - 1, y), grey) << "right edge at y=" << y;
    }
    // No gradient: the field between text and arrow is one grey from top to bottom.
    for (int y = 1; y < image.height() - 1; ++y)
        EXPECT_EQ(image.pixel(image.width() / 2 + 40, y), grey) << "y=" << y;
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 20; x < image.width() / 2; ++x)
            if (brightness(image.pixel(x, y)) <= kInk)
                ++ink;
    EXPECT_GT(ink, 0) << "the volume's name is not black";
}

TEST(DriveList, DropsDownBelowTheSelectorWithGreyItems16PixelsHigh)
{
    ProgramFixture program;
    TempDir second, third;
    ScopedVolumes volumes{{{"/", QStringLiteral("/"), false},
                           {second.path(), QStringLiteral("second"), false},
                           {third.path(), QStringLiteral("third"), false}}};
    MessageBoxRecorder boxes;
    TForm1 form;
    form.move(150, 120);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TJvDriveCombo* combo = form.JvDriveCombo1;
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->geometry().topLeft(), combo->mapToGlobal(QPoint(0, combo->height())))
        << "the list opens at the selector's lower edge";
    QAbstractItemView* list = combo->view();
    for (int row = 0; row < combo->count(); ++row)
        EXPECT_EQ(list->visualRect(list->model()->index(row, 0)).height(), 16) << "row " << row;

    const QImage image = picture(list->viewport());
    const QRect unchosen = list->visualRect(list->model()->index(2, 0));
    // Right of the name, where only the item's background shows.
    EXPECT_EQ(image.pixel(unchosen.right() - 4, unchosen.center().y()), kGrey.rgb());
    combo->hidePopup();
}

TEST_F(WindowsFixture, PanelBevelAndHoverFrameReachTheLastPixel)
{
    const QImage window = picture(settings->Panel1);
    const QRgb background = kSettingsBackground.rgb();
    const int right = window.width() - 1, bottom = window.height() - 1;
    for (int y : {1, window.height() / 2, bottom - 1})
        EXPECT_NE(window.pixel(right, y), background) << "no bevel at x=" << right << " y=" << y;
    for (int x : {1, window.width() / 2, right - 1})
        EXPECT_NE(window.pixel(x, bottom), background) << "no bevel at y=" << bottom << " x=" << x;

    TSpeedButton* button = settings->SpeedButton2;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    const QImage hovered = picture(button);
    const QRgb face = hovered.pixel(hovered.width() / 2, 1);
    const QRgb shadow = hovered.pixel(hovered.width() - 1, hovered.height() / 2);
    EXPECT_NE(shadow, face) << "no hover frame on the right edge";
    EXPECT_EQ(hovered.pixel(hovered.width() / 2, hovered.height() - 1), shadow)
        << "the hover frame's bottom edge is missing";
    EXPECT_EQ(hovered.pixel(hovered.width() - 1, hovered.height() - 1), shadow);
}

// The well of a check box: its indicator's rectangle, inset by its border.
QRect wellOf(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.rect = box->rect();
    return box->style()
        ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
        .adjusted(2, 2, -2, -2);
}

TEST_F(WindowsFixture, CheckBoxesOnThePurpleWindowHaveWhiteWellsWithDarkTicks)
{
    for (QCheckBox* box :
         {static_cast<QCheckBox*>(main->JvCheckBox2), static_cast<QCheckBox*>(main->CheckBox1)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(box->isChecked());
        const QImage image = picture(box);
        const QRect well = wellOf(box);
        int white = 0, dark = 0;
        for (int y = well.top(); y <= well.bottom(); ++y)
            for (int x = well.left(); x <= well.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (brightness(pixel) >= 240)
                    ++white;
                if (brightness(pixel) <= kInk)
                    ++dark;
            }
        const int area = well.width() * well.height();
        EXPECT_GE(white * 3, area) << "the well is not white";
        EXPECT_GT(dark, 0) << "no dark tick";
    }
}

TEST_F(WindowsFixture, TheFocusOnThePurpleWindowsCheckBoxesIsADottedYellowFrame)
{
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    const QRgb yellow = QColor(Qt::yellow).rgb();
    for (QCheckBox* box :
         {static_cast<QCheckBox*>(main->JvCheckBox2), static_cast<QCheckBox*>(main->CheckBox1)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(box->hasFocus());
        const QImage image = picture(box);
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        option.rect = box->rect();
        const QRect frame =
            box->style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, box);
        // Every other pixel of the frame's top and bottom lines in the caption's yellow.
        int dots = 0;
        for (int x = frame.left(); x <= frame.right(); ++x)
            for (int y : {frame.top(), frame.bottom()})
                if (image.pixel(x, y) == yellow)
                    ++dots;
        EXPECT_GE(dots, frame.width() - 2) << "no dotted yellow frame around the caption";

        box->clearFocus();
        const QImage unfocused = picture(box);
        for (int x = frame.left(); x <= frame.right(); ++x)
            EXPECT_NE(unfocused.pixel(x, frame.top()), yellow) << "a frame without the focus";
    }
}

TEST(Edits, HaveALeftPaddingAndShowTheStartOfATextSetFromCode)
{
    TEdit edit;
    edit.resize(100, 19);
    setColours(&edit, kGrey, Qt::black);
    edit.setText(QStringLiteral("Wide text that is far longer than the edit it is shown in"));
    edit.show();
    QApplication::processEvents();
    EXPECT_EQ(edit.cursorPosition(), 0) << "the edit shows the end of its text";
    const QImage image = picture(&edit);
    int leftmostInk = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (brightness(image.pixel(x, y)) <= kInk)
                leftmostInk = std::min(leftmostInk, x);
    EXPECT_GE(leftmostInk, 2) << "the text touches the edit's left edge";
    EXPECT_LT(leftmostInk, 8) << "the text does not start at the left";

    // What is typed goes where the cursor is, not back to the start.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
}

TEST_F(WindowsFixture, LongTextsOfTheSettingsWindowShowTheirStart)
{
    TSettingsRecord record = designedRecord();
    record.RunProgram.assign("/opt/a/rather/long/path/to/the/program/to/start/after/a/run");
    record.RunParams.assign("--first-parameter --second-parameter --third-parameter");
    program.storeSettings(record);
    ASSERT_TRUE(LoadSettings());
    TForm2 window(main.get());
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.JvFilenameEdit1->cursorPosition(), 0);
    EXPECT_EQ(window.Edit2->cursorPosition(), 0);
}

TEST_F(WindowsFixture, DisabledCaptionsStayReadable)
{
    ASSERT_FALSE(settings->Label5->isEnabled());
    ASSERT_FALSE(settings->Label3->isEnabled());
    for (QWidget* caption :
         {static_cast<QWidget*>(settings->Label5), static_cast<QWidget*>(settings->Label3),
          static_cast<QWidget*>(settings->CheckBox1)}) {
        const QImage image = picture(caption);
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, brightness(image.pixel(x, y)));
        EXPECT_LE(darkest, 140) << caption->objectName().toStdString()
                                << " is drawn too faint to read";
    }
}

TEST_F(WindowsFixture, TheBrowseButtonIsASmallSquareButton)
{
    settings->CheckBox6->setChecked(true);
    QApplication::processEvents();
    auto* button =
        settings->JvFilenameEdit1->findChild<QToolButton*>(QStringLiteral("BrowseButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), TJvFilenameEdit::kButtonWidth);
    EXPECT_EQ(button->height(), settings->JvFilenameEdit1->height());
    const QImage image = picture(button);
    const int right = image.width() - 1, bottom = image.height() - 1;
    // Square corners: each corner has the colour of the edges that meet there.
    EXPECT_EQ(image.pixel(0, 0), image.pixel(0, bottom / 2));
    EXPECT_EQ(image.pixel(0, 0), image.pixel(right / 2, 0));
    EXPECT_EQ(image.pixel(right, bottom), image.pixel(right, bottom / 2));
    EXPECT_EQ(image.pixel(right, bottom), image.pixel(right / 2, bottom));
    EXPECT_NE(image.pixel(0, 0), image.pixel(right, bottom)) << "no raised edge";
    // No gradient across its face.
    EXPECT_EQ(image.pixel(3, 3), image.pixel(3, bottom - 3));
}

std::unique_ptr<QMessageBox> laidOut(MessageBoxType type, const QString& text)
{
    auto box = makeMessageBox({type, messageBoxCaption(type), text}, nullptr);
    box->show();
    QApplication::processEvents();
    return box;
}

// A style that puts icons on dialog buttons, as some desktops' styles do, in force while it
// lives; the windows' own style comes back afterwards.
class ButtonIconStyle : public QProxyStyle {
public:
    ButtonIconStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

class ScopedButtonIcons {
public:
    ScopedButtonIcons() { QApplication::setStyle(new ButtonIconStyle); }
    ~ScopedButtonIcons()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
};

TEST(MessageBoxLook, OkCarriesNoIcon)
{
    ScopedButtonIcons icons;
    ASSERT_FALSE(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).isNull());
    for (const auto type : {MessageBoxType::Warning, MessageBoxType::Information,
                            MessageBoxType::Plain, MessageBoxType::Error}) {
        const auto box = laidOut(type, QStringLiteral("Текст."));
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        EXPECT_TRUE(box->button(QMessageBox::Ok)->icon().isNull());
    }
}

TEST(MessageBoxLook, ABoxWithoutIconStartsItsTextAtTheMargin)
{
    const auto plain = laidOut(MessageBoxType::Plain, QStringLiteral("Обработка завершена."));
    const auto* label = plain->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const int margin = plain->layout()->contentsMargins().left();
    EXPECT_LE(label->x(), margin + 2) << "room is left for an icon that is not there";
}

TEST(MessageBoxLook, TheAboutTextBreaksOnlyAtItsLineEnds)
{
    const auto about = laidOut(MessageBoxType::Information, aboutText());
    const auto* label = about->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    const QStringList lines = aboutText().split(QStringLiteral("\r\n"));
    // Laid out without any width limit, the text breaks only where its lines end; at the
    // label's width it must take no more height than that.
    if (label->wordWrap()) {
        EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(100000))
            << "the text is broken inside its lines";
    }
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), label->contentsRect().width())
            << line.toStdString();
}

} // namespace
