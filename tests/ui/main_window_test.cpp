// The main window: its start with and without a settings file, the direction switch, F1, and
// Start over small fixture directories.

#include "engine/settings_file.h"
#include "platform/test_system.h"
#include "tree_builder.h"
#include "ui/app/message_box.h"
#include "ui/app/volumes.h"
#include "ui/app/window_style.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

using namespace veltrano;
using veltrano::test::ProgramFixture;

namespace {

// Drives the real main window over temporary directories and checks what it shows, stores and does
// to files on disk. The surroundings are replaced for the length of a test: the list of volumes is
// given by hand, message boxes are recorded in boxes.shown, and requests to start a program are
// only noted. The constructor of TForm1 reads the settings file and the volumes, so a test stores
// its record and sets up volumes before it builds a window. The tests of Start put their values
// straight into the global Settings, press the button and then compare file names and recorded
// boxes.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(volume.file("music"));
        installWarningBox();
    }

    // The window as the program shows it, with the focus in it.
    std::unique_ptr<TForm1> shownForm()
    {
        auto form = std::make_unique<TForm1>();
        form->show();
        QApplication::setActiveWindow(form.get());
        // Qt names a focus widget only while a window is active, so key tests depend on this wait.
        // It is an EXPECT because ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    ProgramFixture program;
    test::TempDir volume;
    // Has to stay below volume: members are initialised in the order of declaration, and this one
    // asks volume for its path.
    test::ScopedVolumes volumes{
        {{"/", QStringLiteral("/"), false}, {volume.path(), QStringLiteral("second"), false}}};
    MessageBoxRecorder boxes;
};

TEST_F(MainWindow, StartsInItsDesignedStateWithoutASettingsFile)
{
    // Zero is the opposite of what the ticked direction box means. If the box were ticked through
    // its click handler, TagToName would become 1 and the comparison at the end would fail.
    Settings.TagToName = 0;
    TForm1 form;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Warning);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Программа сконфигурирована поумолчанию!"));

    EXPECT_TRUE(form.JvCheckBox2->isChecked());
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.CheckBox1->text(), QStringLiteral("Тэг >>> Имя"));
    EXPECT_EQ(form.JvDriveCombo1->drive(), 'C');
    EXPECT_EQ(form.JvDirectoryListBox1->directory(), "/");
    EXPECT_EQ(form.JvSpeedButton1->caption(), QStringLiteral("Start"));
    TSettingsRecord zero;
    // memcmp looks at padding bytes too, so the reference is cleared byte by byte instead of by
    // initialising its fields.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&Settings, &zero, sizeof zero), 0) << "Settings stays all zero";
}

TEST_F(MainWindow, IsLaidOutAsDesigned)
{
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Veltrano  v 1.0b"));
    EXPECT_EQ(form.size(), QSize(208, 318));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(78, 64, 170));
    EXPECT_EQ(form.font().pixelSize(), 11);

    // Each rectangle is relative to the control's parent. The three full-width controls fill the
    // window without a gap: 22 + 223 = 245, where the panel starts, and 245 + 73 = 318, the
    // window's height. The others fit within the panel's 73 pixels, the lowest ending at 43 + 22 =
    // 65.
    const struct {
        QWidget* control;
        QRect place;
    } places[] = {
        {form.JvDriveCombo1, {0, 0, 208, 22}},   {form.JvDirectoryListBox1, {0, 22, 208, 223}},
        {form.JvPanel1, {0, 245, 208, 73}},      {form.JvCheckBox2, {8, 8, 169, 17}},
        {form.CheckBox1, {8, 24, 97, 17}},       {form.SpeedButton1, {179, 8, 23, 22}},
        {form.JvSpeedButton1, {8, 43, 193, 22}},
    };
    for (const auto& p : places)
        EXPECT_EQ(p.control->geometry(), p.place) << p.control->metaObject()->className();
    EXPECT_EQ(form.JvCheckBox2->text(), QStringLiteral("Незаходить в подкаталоги"));
    EXPECT_TRUE(form.JvSpeedButton1->font().bold());
    EXPECT_FALSE(form.SpeedButton1->glyph().isNull());
    EXPECT_EQ(form.SpeedButton1->glyph().size(), QSize(16, 16));
    EXPECT_FALSE(form.windowIcon().isNull());
}

TEST(Centring, PutsTheFrameNotTheClientAreaInTheMiddle)
{
    const QRect desktop(0, 0, 1920, 1080);
    const QSize client(208, 318);
    // No frame, a title bar alone, and a title bar with borders: with the last two, centring the
    // client area would put the whole window off the middle.
    for (const QMargins& frame : {QMargins(), QMargins(0, 21, 0, 0), QMargins(4, 23, 4, 4)}) {
        const QPoint corner = centredFramePosition(client, frame, desktop);
        // The position returned is the frame's corner, so the client size is grown by the frame
        // first. With margins 4, 23, 4, 4 the framed size is 216 x 345, and its centre has to be
        // 959, 539 like the desktop's.
        const QRect framed(corner, client.grownBy(frame));
        EXPECT_EQ(framed.center(), desktop.center()) << frame.top();
    }
}

TEST_F(MainWindow, ItsFrameIsCentredOnTheDesktopAndTheSettingsWindowsOnIts)
{
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Without a frame both rectangles are equal, and the next check could not tell a centred frame
    // from a centred client area.
    ASSERT_NE(form.frameGeometry(), form.geometry()) << "the platform frames its windows";
    EXPECT_EQ(form.frameGeometry().center(), form.screen()->availableGeometry().center());

    TForm2 settings(&form);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    const QPoint offset = settings.frameGeometry().center() - form.frameGeometry().center();
    // Centres are whole pixels, and halving an odd difference in size loses half a pixel, so one
    // pixel of rounding is allowed in each direction.
    EXPECT_LE(std::max(std::abs(offset.x()), std::abs(offset.y())), 1)
        << offset.x() << "," << offset.y();
}

TEST_F(MainWindow, TabOrderRunsThroughListDrivesAndThePanel)
{
    auto form = shownForm();
    EXPECT_EQ(QApplication::focusWidget(), form->JvDirectoryListBox1);
    // The last entry is the control that had the focus at the start, so four Tab presses close the
    // ring. Neither speed button is a stop in it.
    const QWidget* expected[] = {form->JvDriveCombo1, form->JvCheckBox2, form->CheckBox1,
                                 form->JvDirectoryListBox1};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST_F(MainWindow, RestoresDriveDirectionAndRecursionFromTheStoredRecord)
{
    TSettingsRecord record = test::designedRecord();
    // Both flags are set against the state of a start without a file, where both boxes are ticked,
    // so a value that was not restored shows up.
    record.TagToName = 0;
    record.Recurse = 1;
    record.Drive = driveLetterOf(volume.path());
    program.storeSettings(record);

    TForm1 form;
    EXPECT_TRUE(boxes.shown.empty());
    // This box says not to enter subdirectories, so it is the inverse of the record: Recurse 1
    // leaves it without a tick.
    EXPECT_FALSE(form.JvCheckBox2->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.CheckBox1->text(), QStringLiteral("Тэг <<< Имя"));
    EXPECT_EQ(Settings.TagToName, 0);
    EXPECT_EQ(form.JvDriveCombo1->drive(), record.Drive);
    EXPECT_EQ(form.JvDirectoryListBox1->directory(), volume.path());
}

TEST_F(MainWindow, AStoredLetterKeepsItsVolumeWhileOthersAreMountedAndUnmounted)
{
    TSettingsRecord record = test::designedRecord();
    record.Drive = driveLetterOf(volume.path());
    program.storeSettings(record);
    // A mount path of the given start whose own letter is not the stored one.
    const auto otherThan = [&](const std::string& start) {
        // driveLetterOf is given nothing but the path, so appending 0, 1, 2 and so on tries new
        // paths until one has another letter. The loop has no upper bound and relies on the letter
        // varying with the path.
        for (int n = 0;; ++n)
            if (driveLetterOf(start + std::to_string(n)) != record.Drive)
                return start + std::to_string(n);
    };
    const Volume root{"/", QStringLiteral("/"), false};
    const Volume stored{volume.path(), QStringLiteral("second"), false};
    // In ASCII the digit 0 sorts before the letters and the tilde after them, which places these
    // two paths on either side of one such as /tmp/x.
    const Volume earlier{otherThan("/0-first-"), QStringLiteral("first"), false};
    const Volume later{otherThan("/~last-"), QStringLiteral("last"), false};
    // Volumes that sort before and after it by mount path come and go.
    const std::vector<std::vector<Volume>> mounts = {
        {root, earlier, stored}, {root, stored, later}, {root, earlier, stored, later}};
    for (const auto& mounted : mounts) {
        // Takes the place of the fixture's list for one pass. It comes before the window, which
        // reads the volumes while it is being built, and outlives it.
        test::ScopedVolumes scoped(mounted);
        TForm1 form;
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(form.JvDriveCombo1->drive(), record.Drive) << mounted.size();
        EXPECT_EQ(form.JvDirectoryListBox1->directory(), volume.path()) << mounted.size();
    }
}

TEST_F(MainWindow, AStoredLetterThatNoVolumeHasChangesNothing)
{
    TSettingsRecord record = test::designedRecord();
    record.Recurse = 1;
    // A letter no listed volume has: neither the root's nor the second volume's.
    std::uint8_t unused = 'D';
    // The search starts at D because the root has C. If the second volume happens to have D, one
    // step to E is enough.
    while (unused == driveLetterOf(volume.path()))
        ++unused;
    // The casts give the braced list a single element type, which a range-based for needs to
    // deduce it. Each value has to leave the selector at C and the directory at the root, without
    // a message.
    for (std::uint8_t letter : {unused, std::uint8_t(0), std::uint8_t('c'), std::uint8_t('A')}) {
        record.Drive = letter;
        program.storeSettings(record);
        TForm1 form;
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(form.JvDriveCombo1->drive(), 'C');
        EXPECT_EQ(form.JvDirectoryListBox1->directory(), "/");
        // The steps after the drive still ran: recursion and direction as stored.
        EXPECT_FALSE(form.JvCheckBox2->isChecked());
        EXPECT_TRUE(form.CheckBox1->isChecked());
        EXPECT_EQ(Settings.TagToName, 1) << "the explicit click handler ran";
    }
}

TEST_F(MainWindow, AnUnreadableSettingsFileIsReportedAndTheWindowStillAppears)
{
    test::writeBytes(program.settingsPath(), test::Bytes(100, 1));
    TForm1 form;
    // A file that is there but cannot be read gives an Error box, where a missing one gives a
    // Warning. In both cases construction goes on and the window keeps its designed state.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(form.JvCheckBox2->isChecked());
    EXPECT_TRUE(form.CheckBox1->isChecked());
}

TEST_F(MainWindow, AStoredDriveThatCannotBeReachedIsReportedAndTheRestSkipped)
{
    // The second path lies inside the temporary directory but is never created, so the volume is
    // listed and has a letter, yet entering it fails.
    test::ScopedVolumes gone{{{"/", QStringLiteral("/"), false},
                              {volume.file("unplugged"), QStringLiteral("gone"), false}}};
    TSettingsRecord record = test::designedRecord();
    record.Drive = driveLetterOf(volume.file("unplugged"));
    record.TagToName = 0;
    program.storeSettings(record);
    TForm1 form;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
    // The selector already shows the stored letter while the directory is still the root: the
    // failure comes between these two steps. The stored TagToName of 0 would have removed the tick
    // from CheckBox1, so the tick below shows that the direction step was not reached.
    EXPECT_EQ(form.JvDriveCombo1->drive(), record.Drive);
    EXPECT_EQ(form.JvDirectoryListBox1->directory(), "/");
    EXPECT_TRUE(form.CheckBox1->isChecked()) << "the direction step was skipped";
}

TEST_F(MainWindow, TheDirectionSwitchShowsTheDirectionAndSetsTagToName)
{
    auto form = shownForm();
    // A check box reacts to clicks on its indicator and caption, not on its whole area. This point
    // is near the left edge and half way down the 17 pixel height, so it does not depend on the
    // caption's width.
    const QPoint box(5, 8);
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, box);
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->CheckBox1->text(), QStringLiteral("Тэг <<< Имя"));
    EXPECT_EQ(Settings.TagToName, 0);
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, box);
    EXPECT_EQ(form->CheckBox1->text(), QStringLiteral("Тэг >>> Имя"));
    EXPECT_EQ(Settings.TagToName, 1);
    EXPECT_FALSE(std::filesystem::exists(program.settingsPath())) << "memory only";
}

TEST_F(MainWindow, F1ShowsAboutWhicheverControlHasTheFocus)
{
    auto form = shownForm();
    // Building the window without a settings file has already recorded a warning, which would make
    // the first count below 2 instead of 1.
    boxes.shown.clear();
    QWidget* const controls[] = {form->JvDirectoryListBox1, form->JvDriveCombo1, form->JvCheckBox2,
                                 form->CheckBox1, form.get()};
    for (QWidget* control : controls) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_F1);
        ASSERT_EQ(boxes.shown.size(), 1u) << control->metaObject()->className();
        EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Information);
        EXPECT_EQ(boxes.shown[0].text, aboutText());
        boxes.shown.clear();
    }
    QTest::keyClick(form->CheckBox1, Qt::Key_F1, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(boxes.shown.size(), 1u) << "modifiers do not matter";
    boxes.shown.clear();

    for (Qt::Key other : {Qt::Key_F2, Qt::Key_F12, Qt::Key_Escape, Qt::Key_A, Qt::Key_Space})
        QTest::keyClick(form->JvDirectoryListBox1, other);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainWindow, TheAboutTextBeginsAsWritten)
{
    const QStringList lines = aboutText().split(QStringLiteral("\r\n"));
    // Ends the test on a shorter text, because the indexes 0 to 8 are read below without a check
    // of their own.
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("Veltrano, что это?!"));
    // Double and trailing spaces are part of the text and are compared exactly.
    EXPECT_EQ(lines[1], QStringLiteral("Это программа которая может переименовывать  MP3 "));
    EXPECT_EQ(lines[2], QStringLiteral("файлы по содержанию их тэгов или изменять тэги в "));
    EXPECT_EQ(lines[3], QStringLiteral("зависимости от имени файла. Программа разработана "));
    EXPECT_EQ(lines[4], QStringLiteral("для работы с группами MP3 файлов и работает как "));
    EXPECT_EQ(lines[5], QStringLiteral("сканер."));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("ВНИМАНИЕ !!!!"));
    EXPECT_EQ(lines[8], QString());
    EXPECT_EQ(aboutText().count(QStringLiteral("\r\n")), aboutText().count(QLatin1Char('\n')))
        << "every line break is CR LF";
}

// Gives Start something to convert: one file at the top of music and one in sub, the least that
// tells a recursive run from a flat one.
class StartCommand : public MainWindow {
protected:
    // A run moves into the directory it converts; the next test must not start there.
    test::WorkingDirectoryGuard workingDirectory;

    void SetUp() override
    {
        // The override replaces the base version, which has to be called by hand and first, as it
        // creates the music directory filled below.
        MainWindow::SetUp();
        // No file is stored here. A window built without one leaves Settings as it finds it, so
        // these values, and changes a test makes before shownForm, are still there when Start is
        // pressed.
        Settings = test::designedRecord();
        test::TreeBuilder(music())
            .mp3("01 track.mp3", 200, test::makeBlock("Song", "Band"))
            .directory("sub")
            .mp3("sub/deep.mp3", 200, test::makeBlock("Deep", "Band"));
    }
    std::string music(const std::string& name = {}) const
    {
        // Without a name this is the directory itself, with no slash at its end, so it can be
        // compared with paths the window reports.
        return volume.file("music") + (name.empty() ? "" : "/" + name);
    }
    void start(TForm1& form)
    {
        form.JvDirectoryListBox1->setDirectory(music());
        // Drops the warning that building the window recorded, so that boxes.shown afterwards
        // holds the messages of this run alone.
        boxes.shown.clear();
        QTest::mouseClick(form.JvSpeedButton1, Qt::LeftButton);
    }
    test::RecordingLauncher launcher;
};

TEST_F(StartCommand, RunsOverTheDirectoryShownAndReportsCompletion)
{
    auto form = shownForm();
    form->JvCheckBox2->setChecked(false);
    start(*form);
    // The new name is artist, hyphen, title: the block with title Song and artist Band turns 01
    // track.mp3 into Band-Song.mp3. A directory keeps its name.
    EXPECT_EQ(test::namesIn(music()), (std::vector<std::string>{"Band-Song.mp3", "sub"}));
    EXPECT_EQ(test::namesIn(music("sub")), (std::vector<std::string>{"Band-Deep.mp3"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Plain);
    EXPECT_EQ(boxes.shown[0].caption, applicationTitle());
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Обработка завершена."));
    EXPECT_TRUE(form->JvSpeedButton1->isEnabled());
    EXPECT_EQ(form->JvSpeedButton1->caption(), QStringLiteral("Start"));
    EXPECT_TRUE(launcher.started.empty() && launcher.opened.empty()) << "no program stored";
}

// Each way of moving the directory list's highlight onto a subdirectory: what the list then
// shows as chosen is the directory Start runs over.
TEST_F(StartCommand, RunsOverTheDirectoryTheListHighlightsWhateverMovedTheHighlight)
{
    using Act = std::function<void(TJvDirectoryListBox&, const QPoint&)>;
    const auto click = [](Qt::MouseButton button) {
        // The button is captured by value because the parameter is gone by the time the returned
        // function is called.
        return [button](TJvDirectoryListBox& list, const QPoint& at) {
            // An item view receives its mouse events in the viewport, and item rectangles are in
            // the viewport's coordinates. Keys, below, go to the list itself.
            QTest::mouseClick(list.viewport(), button, {}, at);
        };
    };
    const auto key = [](Qt::Key pressed) {
        return [pressed](TJvDirectoryListBox& list, const QPoint&) {
            QTest::keyClick(&list, pressed);
        };
    };
    const struct {
        const char* name;
        Act act;
        // True where the act has to make sub the current directory; false where highlight and
        // directory both have to stay at the top of the tree.
        bool chooses;
    } ways[] = {
        {"left click", click(Qt::LeftButton), true},
        {"right click", click(Qt::RightButton), false},
        {"middle click", click(Qt::MiddleButton), false},
        {"right double-click",
         [](TJvDirectoryListBox& list, const QPoint& at) {
             QTest::mouseDClick(list.viewport(), Qt::RightButton, {}, at);
         },
         false},
        {"typing its first letter", key(Qt::Key_S), true},
        {"down arrow", key(Qt::Key_Down), true},
        {"space", key(Qt::Key_Space), false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A run renames files, so each way gets a tree and a window of its own.
        test::TempDir tree;
        test::TreeBuilder(tree.path())
            .mp3("top.mp3", 200, test::makeBlock("Top", "Band"))
            .directory("sub")
            .mp3("sub/deep.mp3", 200, test::makeBlock("Deep", "Band"));
        auto form = shownForm();
        TJvDirectoryListBox& list = *form->JvDirectoryListBox1;
        list.setDirectory(tree.path());
        list.setFocus();
        const auto found = list.findItems(QStringLiteral("sub"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // An entry outside the visible part has a rectangle outside the viewport, and the click
        // would miss it.
        list.scrollToItem(found[0]);
        way.act(list, list.visualItemRect(found[0]).center());

        ASSERT_NE(list.currentItem(), nullptr);
        // Each entry carries its path under UserRole, so this compares the highlighted entry's
        // path with the directory Start will use, not just its label.
        EXPECT_EQ(list.currentItem()->data(Qt::UserRole).toByteArray().toStdString(),
                  list.directory())
            << "the entry highlighted is not the current directory";
        // Qt keeps the current item and the selection apart, and an act could move one without the
        // other. Exactly one entry may be selected, and it has to be the current one.
        EXPECT_EQ(list.selectedItems(), QList<QListWidgetItem*>{list.currentItem()});
        EXPECT_EQ(list.directory(), way.chooses ? tree.file("sub") : tree.path());

        boxes.shown.clear();
        QTest::mouseClick(form->JvSpeedButton1, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), (std::vector<QString>{QStringLiteral("Обработка завершена.")}));
        // Recursion is off, so just one of the two files is renamed, and which one tells where the
        // run took place: deep.mp3 if sub was chosen, top.mp3 otherwise.
        EXPECT_EQ(test::namesIn(tree.path()),
                  way.chooses ? (std::vector<std::string>{"sub", "top.mp3"})
                              : (std::vector<std::string>{"Band-Top.mp3", "sub"}));
        EXPECT_EQ(test::namesIn(tree.file("sub")),
                  std::vector<std::string>{way.chooses ? "Band-Deep.mp3" : "deep.mp3"});
    }
}

// The first time the run lists a directory, clicks the window's control and asks for the window
// to be closed, the desktop's way: through the window system's queue.
class CloseRequestDuringRun : public ForwardingFileSystem {
public:
    // Forwards to the file system in force at this moment, so the object is built before
    // ScopedFileSystem installs it. It keeps references to both widgets, which have to outlive it.
    CloseRequestDuringRun(QWidget& window, QWidget& clicked)
        : ForwardingFileSystem(fileSystem()), m_window(window), m_clicked(clicked)
    {
    }
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        // A recursive run lists more than one directory; the flag keeps the click and the close
        // request to a single occurrence.
        if (!m_asked) {
            m_asked = true;
            QWindow* window = m_window.windowHandle();
            const QPointF at = m_clicked.mapTo(&m_window, QPointF(5, 8));
            const QPointF global = m_window.mapToGlobal(at);
            // A click needs a press and a release. The first button argument is what is held after
            // the event, left for the press and none for the release; the second is the button
            // that changed.
            QWindowSystemInterface::handleMouseEvent(window, at, global, Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent(window, at, global, Qt::NoButton,
                                                     Qt::LeftButton, QEvent::MouseButtonRelease);
            QWindowSystemInterface::handleCloseEvent(window);
        }
        return ForwardingFileSystem::listDirectory(path);
    }

private:
    QWidget& m_window;
    QWidget& m_clicked;
    bool m_asked = false;
};

TEST_F(StartCommand, AWindowClosedDuringTheRunClosesAfterTheRunAndItsMessage)
{
    auto form = shownForm();
    CloseRequestDuringRun closing(*form, *form->CheckBox1);
    ScopedFileSystem scope(closing);
    // Stays empty if no box is shown at all, which the comparison below tells apart from a window
    // that was already closed.
    std::optional<bool> openUnderTheBox;
    boxes.onShow = [&](const MessageBoxShown&) {
        // As the real box does: a modal window's loop, in which the window below is blocked.
        QDialog box(form.get());
        box.setModal(true);
        box.show();
        // Delivers what is still waiting in the queue, so a close request let through too early
        // would hide the window before the next line looks.
        QCoreApplication::processEvents();
        openUnderTheBox = form->isVisible();
    };
    start(*form);
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{QStringLiteral("Обработка завершена.")}));
    EXPECT_EQ(openUnderTheBox, std::optional<bool>(true));
    EXPECT_FALSE(form->isVisible()) << "the close request was lost";
    EXPECT_TRUE(form->CheckBox1->isChecked()) << "a click given during the run took effect";
}

TEST_F(StartCommand, StaysInTheDirectoryWhenRecursionIsOff)
{
    // Nothing is switched off here: without a settings file JvCheckBox2 starts ticked, and that
    // keeps the run out of sub.
    auto form = shownForm();
    start(*form);
    EXPECT_EQ(test::namesIn(music("sub")), (std::vector<std::string>{"deep.mp3"}));
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{QStringLiteral("Обработка завершена.")}));
}

TEST_F(StartCommand, ReportsCompletionAlsoWithoutAnyMp3File)
{
    auto form = shownForm();
    // The volume's top holds just the music directory, and recursion is off, so the run finds no
    // file to convert. start() is not used because it would choose music.
    form->JvDirectoryListBox1->setDirectory(volume.path());
    boxes.shown.clear();
    QTest::mouseClick(form->JvSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{QStringLiteral("Обработка завершена.")}));
}

TEST_F(StartCommand, StartsTheStoredProgramInTheDirectoryTheRunLeftBeforeTheMessage)
{
    const std::string tool = volume.file("tool");
    test::writeBytes(tool, test::toBytes("#!/bin/sh\n"));
    // Adding keeps the file's read and write permissions; the default option would replace them
    // with execute alone.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    Settings.RunProgram.assign("\"" + tool + "\"");
    // The quotes group words and are not passed on: the program is recorded without them, and this
    // text becomes two arguments, --list and a b.
    Settings.RunParams.assign("--list \"a b\"");
    auto form = shownForm();
    form->JvCheckBox2->setChecked(false);
    bool startedBeforeMessage = false;
    boxes.onShow = [&](const MessageBoxShown&) {
        // Notes whether the launch had already been recorded when the box appeared, since looking
        // after the run could not tell the order.
        startedBeforeMessage = !launcher.started.empty();
    };
    start(*form);
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].program, QString::fromStdString(tool));
    EXPECT_EQ(launcher.started[0].arguments, (QStringList{"--list", "a b"}));
    // With recursion on, the run goes from music into sub and ends there, so the program starts in
    // sub and not in the directory chosen in the window.
    EXPECT_EQ(launcher.started[0].directory, QString::fromStdString(music("sub")));
    EXPECT_TRUE(startedBeforeMessage);
}

// A FIFO named like music is never opened; it ends the run in either direction, as a directory
// named like music ends a run of name to tag, with a message that says what it is.
TEST_F(StartCommand, AFifoNamedLikeMusicEndsTheRunSayingWhatItIs)
{
    const std::string fifo = music("pipe.mp3");
    if (std::string whyNot; !test::makeFifo(fifo, &whyNot))
        GTEST_SKIP() << whyNot;
    for (const bool tagToName : {true, false}) {
        SCOPED_TRACE(tagToName ? "tag to name" : "name to tag");
        auto form = shownForm();
        // Each pass builds a new window, whose switch starts at tag to name, so one click is
        // enough to turn it round.
        if (!tagToName)
            QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, QPoint(5, 8));
        ASSERT_EQ(form->CheckBox1->isChecked(), tagToName);
        start(*form);
        // This is the complete list of boxes: the error takes the place of the completion message.
        EXPECT_EQ(boxes.texts(),
                  (std::vector<QString>{"Не удалось открыть '" + QString::fromStdString(fifo) +
                                        "': не обычный файл (именованный канал)."}));
        EXPECT_TRUE(launcher.started.empty() && launcher.opened.empty());
    }
}

TEST_F(StartCommand, ARunThatAnErrorEndsRestoresTheButtonAndReportsOnlyTheError)
{
    // With a program stored, an empty launcher at the end shows that the error prevented the
    // start, not that there was nothing to start.
    Settings.RunProgram.assign("/bin/true");
    // Writing a tag needs write access to the file, which is why the switch is turned to name to
    // tag before the run.
    test::makeReadOnly(music("01 track.mp3"));
    auto form = shownForm();
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, QPoint(5, 8)); // name to tag
    ASSERT_FALSE(form->CheckBox1->isChecked());
    start(*form);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
    EXPECT_EQ(boxes.shown[0].caption, applicationTitle());
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("01 track.mp3")));
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(form->JvSpeedButton1->isEnabled());
    EXPECT_EQ(form->JvSpeedButton1->caption(), QStringLiteral("Start"));
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(launcher.opened.empty());

    // The window goes on: the next run, on a directory without the faulty file, completes.
    form->JvDirectoryListBox1->setDirectory(music("sub"));
    // start() would go back to music and the read-only file, so its remaining steps are repeated
    // here for sub.
    boxes.shown.clear();
    QTest::mouseClick(form->JvSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{QStringLiteral("Обработка завершена.")}));
}

// Tags in the user's code page: a Russian desktop's CP1251 tags give Cyrillic UTF-8 names,
// a Linux program's UTF-8 tags keep theirs, and a name the code page cannot hold goes into the
// tag in UTF-8 and comes back unchanged.
TEST_F(StartCommand, ReadsAndWritesTagsInTheLocalesCodePage)
{
    // LC_ALL outranks the other locale variables. It is set before the window is built and stays
    // in force for all three runs of the test.
    const test::ScopedEnvironment locale("LC_ALL", std::string("ru_RU.UTF-8"));
    // The first block holds single CP1251 bytes and becomes Кино-Звезда.mp3, while the second is
    // already UTF-8 and is used as it stands. The byte 98 has no character in CP1251 and is not
    // valid UTF-8 on its own, so bad.mp3 keeps its name.
    test::TreeBuilder(music())
        .mp3("cp1251.mp3", 200, test::makeBlock("\xC7\xE2\xE5\xE7\xE4\xE0", "\xCA\xE8\xED\xEE"))
        .mp3("utf8.mp3", 200, test::makeBlock("Романс", "Сплин"))
        .mp3("bad.mp3", 200, test::makeBlock("\x98", "A"));
    auto form = shownForm();
    start(*form);
    EXPECT_EQ(test::namesIn(music()),
              (std::vector<std::string>{"Band-Song.mp3", "bad.mp3", "sub", "Кино-Звезда.mp3",
                                        "Сплин-Романс.mp3"}));
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{QStringLiteral("Обработка завершена.")}));

    std::filesystem::remove_all(music());
    // Built from the volume's path because music has just been removed. The new file is the only
    // one left for the two runs that follow.
    test::TreeBuilder(volume.path()).directory("music").mp3("music/ハイ-ファイ.mp3", 200);
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, QPoint(5, 8)); // name to tag
    ASSERT_FALSE(form->CheckBox1->isChecked());
    start(*form);
    // The part before the hyphen goes into the artist field: ハイ is 6 bytes in UTF-8. The whole
    // width of the field is compared, including the bytes after the text.
    EXPECT_EQ(test::slice(test::lastBlock(music("ハイ-ファイ.mp3")), id3v1::kArtistOffset,
                          id3v1::kTextWidth),
              test::field("ハイ", id3v1::kTextWidth));
    // With the name gone from the directory, the last run can get it back only from the tag.
    std::filesystem::rename(music("ハイ-ファイ.mp3"), music("x.mp3"));
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, QPoint(5, 8)); // tag to name
    start(*form);
    EXPECT_EQ(test::namesIn(music()), std::vector<std::string>{"ハイ-ファイ.mp3"});
}

TEST_F(MainWindow, TheSettingsButtonOpensAModalSettingsWindowAndDestroysIt)
{
    auto form = shownForm();
    bool sawSettings = false;
    // Queued before the click, because the click does not return while the modal window is open.
    // The timer fires inside that window's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The cast gives null when no modal window is open, so the parent is asked for only when
        // there is one.
        sawSettings =
            dynamic_cast<TForm2*>(modal) != nullptr && modal->parentWidget() == form.get();
        // Closes whatever modal window is found, even a wrong one; otherwise the click below would
        // never return and the test would hang.
        if (modal)
            modal->close();
    });
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(sawSettings);
    // The settings window is a child of the main window, so one that was merely hidden would still
    // be found here.
    EXPECT_TRUE(form->findChildren<QDialog*>().isEmpty());
}

} // namespace
