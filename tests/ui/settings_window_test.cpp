// The settings window on Qt's offscreen platform: what it shows, what Apply stores in Settings
// and in the settings file, and what Esc and a failed save leave behind. Message boxes and the
// open-file dialog are answered through their seams; nothing waits for a person.

#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "settings_image.h"
#include "ui/app/ansi_text.h"
#include "ui/app/message_box.h"
#include "ui/app/volumes.h"
#include "ui/controls/filename_edit.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace veltrano;
using namespace veltrano::test;

namespace {

// Apply's success message. ApplyStoresEveryFieldConfirmsAndCloses compares it with the whole list
// of recorded texts, so a second box or a changed wording fails there.
const QString kConfirmation = QStringLiteral("Программа настроена!!!");

// The window's state in one line, so that a difference shows which control is off.
QString describe(const TForm2& form)
{
    // These lambdas feed a format with sixteen places. The first arg() call fills %1 to %9 with
    // fixed words; the second fills %10 to %16 and is the one that brings in texts from the edits.
    // Qt replaces all arguments of one call in a single pass, so a typed "%1" is shown as it is
    // and not taken for a place to fill.
    auto checked = [](const QAbstractButton* button) { return button->isChecked() ? "1" : "0"; };
    auto enabled = [](const QWidget* widget) { return widget->isEnabled() ? "on" : "off"; };
    return QStringLiteral("RadioButton1=%1 RadioButton2=%2 GroupBox1=%3 CheckBox3=%4 CheckBox4=%5 "
                          "CheckBox5=%6 GroupBox2=%7 CheckBox1=%8 CheckBox2=%9 Edit1='%10' "
                          "CheckBox6=%11 JvFilenameEdit1=%12'%13' Label5=%14 Edit2=%15'%16'")
        .arg(checked(form.RadioButton1), checked(form.RadioButton2), enabled(form.GroupBox1),
             checked(form.CheckBox3), checked(form.CheckBox4), checked(form.CheckBox5),
             enabled(form.GroupBox2), checked(form.CheckBox1), checked(form.CheckBox2))
        .arg(form.Edit1->text(), checked(form.CheckBox6), enabled(form.JvFilenameEdit1),
             form.JvFilenameEdit1->text(), enabled(form.Label5), enabled(form.Edit2),
             form.Edit2->text());
}

// Finds the button by its object name, as TJvFilenameEdit offers it to these tests in no other way
// here. The result is null if that name changes, and the callers use it without a check.
QToolButton* browseButton(const TForm2& form)
{
    return form.JvFilenameEdit1->findChild<QToolButton*>(QStringLiteral("BrowseButton"));
}

// What describe() gives for a window opened while there is no settings file. CheckBox2 and Edit1
// carry values although GroupBox2 is off: a disabled group keeps its contents.
const QString kDesignedState = QStringLiteral(
    "RadioButton1=1 RadioButton2=0 GroupBox1=on CheckBox3=1 CheckBox4=1 CheckBox5=1 "
    "GroupBox2=off CheckBox1=0 CheckBox2=1 Edit1='-' CheckBox6=0 JvFilenameEdit1=off'' "
    "Label5=off Edit2=off''");

// Builds a record with one value in all six on/off fields; a test that needs them uneven sets
// single fields afterwards. The record starts value-initialised, so the bytes behind a short text
// do not differ by chance and whole images can be compared.
TSettingsRecord recordOf(std::uint8_t tagToName, std::uint8_t flags, char separator,
                         const std::string& program, const std::string& params)
{
    TSettingsRecord record{};
    record.TagToName = tagToName;
    record.SpacesToUnderscores = flags;
    record.UnderscoresToSpaces = flags;
    record.Recurse = flags;
    record.AddArtist = flags;
    record.AddTitle = flags;
    record.OverwriteTag = flags;
    record.Drive = 'C'; // the root's letter, which the main window's selector starts on
    // Through uint8_t a byte above 0x7F keeps its value even where char is signed: '\xE2' becomes
    // 226, not a negative number.
    record.Separator = static_cast<std::uint8_t>(separator);
    record.RunProgram.assign(program);
    record.RunParams.assign(params);
    return record;
}

// Order matters in these tests. A settings file that start-up should find is written before the
// first mainWindow(), and Settings is assigned after it, because start-up loads the file into
// Settings. open() then builds the window from that state, and apply() clicks the real button.
class SettingsWindow : public ::testing::Test {
protected:
    std::string settingsPath() const { return program.settingsPath(); }
    bool settingsFileExists() const { return std::filesystem::exists(settingsPath()); }
    void writeSettingsFile(const TSettingsRecord& record)
    {
        writeBytes(settingsPath(), recordImage(record));
    }

    // The main window, created once per test (its start-up loads the settings file, if any).
    TForm1& mainWindow()
    {
        // Created on first use and not in SetUp(), so that a test can first write the settings
        // file that start-up reads. Later calls return the same window, with whatever the test has
        // set on it.
        if (!m_main)
            m_main = std::make_unique<TForm1>();
        return *m_main;
    }

    // A settings window as the main window's settings button opens it, shown without the
    // modal loop so that the test can go on.
    std::unique_ptr<TForm2> open()
    {
        // The form has both a Qt parent and a unique_ptr. That is sound as long as the form goes
        // first, since a deleted child takes itself off its parent's list. Here the pointer is a
        // local of the test body and the main window a fixture member, so it does.
        auto form = std::make_unique<TForm2>(&mainWindow());
        form->show();
        return form;
    }

    // Clicks the button with mouse events instead of calling a handler, so the wiring from button
    // to handler is tested too.
    void apply(TForm2& form) { QTest::mouseClick(form.SpeedButton1, Qt::LeftButton); }

    // Opens, applies and returns what the file then holds.
    TSettingsRecord applyAndRead(TForm2& form)
    {
        // The result is read back from the file and not taken from Settings, so a value that only
        // reached memory fails the comparison. After a refused Apply the file still holds what an
        // earlier save put there.
        apply(form);
        TSettingsRecord stored{};
        readSettingsFile(settingsPath(), stored);
        return stored;
    }

    // Picks the recorded boxes of one kind, so that a test can state that no confirmation came up
    // even though an error did.
    std::vector<QString> shownOf(MessageBoxType type) const
    {
        std::vector<QString> texts;
        for (const auto& box : m_boxes.shown)
            if (box.type == type)
                texts.push_back(box.text);
        return texts;
    }

    ProgramFixture program; // the start-up warning is recorded in program.engine
    TempDir volume;
    // Declared after volume, whose path it uses, and before m_main, so the main window is created
    // with both volumes in place. Members are destroyed in reverse order, so the window also goes
    // before the recorder, the volumes and the program fixture.
    ScopedVolumes volumes{
        {{"/", QStringLiteral("/"), false}, {volume.path(), QStringLiteral("second"), false}}};
    MessageBoxRecorder m_boxes;
    std::unique_ptr<TForm1> m_main;
};

// --- What the window shows on opening ---

TEST_F(SettingsWindow, WithoutSettingsFileShowsDesignedStateWhateverSettingsHolds)
{
    // Start-up runs first, and then Settings gets values that differ from the design in direction,
    // separator and program. The window must ignore them as long as no settings file exists.
    mainWindow();
    Settings = recordOf(0, 0, 'x', "/usr/bin/player", "--all");
    Settings.AddArtist = 0;

    const auto form = open();

    EXPECT_EQ(describe(*form), kDesignedState);
    // Opening the window must not create the file, since its existence decides what the next
    // window shows.
    EXPECT_FALSE(settingsFileExists());
}

// The command line runs with designedSettings() where there is no settings file: the options
// a user who opens the windows for the first time and applies at once would store.
TEST_F(SettingsWindow, WithoutSettingsFileApplyStoresTheDesignedSettings)
{
    mainWindow();
    // Memory holds the opposite direction and another separator, so a stored record that equals
    // the design cannot have come from Settings.
    Settings = recordOf(0, 0, 'x', "", "");
    const auto form = open();

    TSettingsRecord stored = applyAndRead(*form);
    TSettingsRecord designed = designedSettings();
    designed.Drive = stored.Drive; // the main window's drive selector, not an option
    EXPECT_EQ(recordImage(stored), recordImage(designed));
}

TEST_F(SettingsWindow, WithSettingsFileShowsSettingsInMemoryNotTheFile)
{
    struct Case {
        TSettingsRecord inMemory;
        QString shown;
    };
    // The cases cover both directions. TagToName 0 checks RadioButton2 and enables GroupBox2,
    // TagToName 1 does the reverse. Separator 0 gives an empty Edit1. CheckBox6 follows the
    // program text: "/usr/bin/player" checks it, an empty program leaves it off and disables both
    // edits.
    const Case cases[] = {
        {recordOf(0, 1, '_', "/usr/bin/player", "-q --all"),
         QStringLiteral("RadioButton1=0 RadioButton2=1 GroupBox1=off CheckBox3=1 CheckBox4=1 "
                        "CheckBox5=1 GroupBox2=on CheckBox1=1 CheckBox2=1 Edit1='_' CheckBox6=1 "
                        "JvFilenameEdit1=on'/usr/bin/player' Label5=on Edit2=on'-q --all'")},
        {recordOf(1, 0, 0, "", ""),
         QStringLiteral("RadioButton1=1 RadioButton2=0 GroupBox1=on CheckBox3=0 CheckBox4=0 "
                        "CheckBox5=0 GroupBox2=off CheckBox1=0 CheckBox2=0 Edit1='' CheckBox6=0 "
                        "JvFilenameEdit1=off'' Label5=off Edit2=off''")},
        // Parameters without a program: shown, but not editable.
        {recordOf(1, 1, '-', "", "kept"),
         QStringLiteral("RadioButton1=1 RadioButton2=0 GroupBox1=on CheckBox3=1 CheckBox4=1 "
                        "CheckBox5=1 GroupBox2=off CheckBox1=1 CheckBox2=1 Edit1='-' CheckBox6=0 "
                        "JvFilenameEdit1=off'' Label5=off Edit2=off'kept'")},
    };
    // Only the presence of this file should matter. Its '+' and "/from/the/file" occur in none of
    // the expected lines, so a window that read the file would fail every case.
    writeSettingsFile(recordOf(1, 1, '+', "/from/the/file", "file"));
    mainWindow();
    for (const Case& c : cases) {
        Settings = c.inMemory;
        const auto form = open();
        EXPECT_EQ(describe(*form), c.shown);
    }
}

TEST_F(SettingsWindow, MultiByteTextsComeBackAsTyped)
{
    // An empty record is enough here: the file has to exist so that the window shows Settings and
    // not the designed state.
    writeSettingsFile(TSettingsRecord{});
    mainWindow();
    Settings = recordOf(1, 1, '-', toAnsi(QStringLiteral("/музыка/плеер")), "");
    const auto form = open();
    EXPECT_EQ(form->JvFilenameEdit1->text(), QStringLiteral("/музыка/плеер"));
}

// The bytes FF, FE and C0 are not valid UTF-8, so the edits show U+FFFD for them. Converting the
// shown text back would store EF BF BD instead, which is why a field the user did not touch has to
// keep its original bytes.
TEST_F(SettingsWindow, UntouchedTextsKeepBytesTheLocaleCannotShow)
{
    writeSettingsFile(TSettingsRecord{});
    mainWindow();
    Settings = recordOf(0, 1, '\xE2', "/opt/\xFF\xFEplayer", "-t \xC0");
    Settings.Recurse = 0; // as the main window's "do not enter subdirectories" gives it
    // Copied before Apply, because Apply writes to Settings and would change the value to compare
    // with.
    const TSettingsRecord stored = Settings;
    {
        const auto form = open();
        ASSERT_TRUE(form->JvFilenameEdit1->text().contains(QChar::ReplacementCharacter));
        EXPECT_EQ(recordImage(applyAndRead(*form)), recordImage(stored));
    }
    // The rule holds for each field by itself: only Edit2 is changed here. "ж" is D0 B6 in UTF-8
    // and replaces the old C0, while the program and the separator keep bytes that the edits
    // cannot show.
    const auto form = open();
    form->Edit2->setText(QStringLiteral("-t ж"));
    const TSettingsRecord changed = applyAndRead(*form);
    EXPECT_EQ(changed.RunParams.value(), "-t \xD0\xB6");
    EXPECT_EQ(changed.RunProgram.value(), "/opt/\xFF\xFEplayer");
    EXPECT_EQ(changed.Separator, 0xE2);
}

// --- Enabled states ---

TEST_F(SettingsWindow, DirectionRadioButtonsEnableOnlyTheirGroupBox)
{
    // With no settings file the window starts in the designed state, RadioButton1 checked. The
    // first click therefore really changes the direction, and the second one changes it back.
    const auto form = open();

    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_FALSE(form->RadioButton1->isChecked());
    EXPECT_FALSE(form->GroupBox1->isEnabled());
    // isEnabled() is false for a child of a disabled parent, so the checks on single controls show
    // that they belong to the group box and follow it.
    EXPECT_FALSE(form->CheckBox3->isEnabled());
    EXPECT_TRUE(form->GroupBox2->isEnabled());
    EXPECT_TRUE(form->CheckBox1->isEnabled());
    EXPECT_TRUE(form->Edit1->isEnabled());

    QTest::mouseClick(form->RadioButton1, Qt::LeftButton);
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_FALSE(form->RadioButton2->isChecked());
    EXPECT_TRUE(form->GroupBox1->isEnabled());
    EXPECT_TRUE(form->CheckBox3->isEnabled());
    EXPECT_FALSE(form->GroupBox2->isEnabled());
    EXPECT_FALSE(form->Edit1->isEnabled());
}

TEST_F(SettingsWindow, StartAfterProcessingEnablesProgramAndParametersKeepingTheirTexts)
{
    const auto form = open();

    QTest::mouseClick(form->CheckBox6, Qt::LeftButton);
    EXPECT_TRUE(form->JvFilenameEdit1->isEnabled());
    // The browse button is a child of the edit and must go on and off with it; otherwise a file
    // could be chosen for a field that is switched off.
    EXPECT_TRUE(browseButton(*form)->isEnabled());
    EXPECT_TRUE(form->Label5->isEnabled());
    EXPECT_TRUE(form->Edit2->isEnabled());
    form->JvFilenameEdit1->setText(QStringLiteral("/usr/bin/player"));
    form->Edit2->setText(QStringLiteral("-q"));

    QTest::mouseClick(form->CheckBox6, Qt::LeftButton);
    EXPECT_FALSE(form->JvFilenameEdit1->isEnabled());
    EXPECT_FALSE(browseButton(*form)->isEnabled());
    EXPECT_FALSE(form->Label5->isEnabled());
    EXPECT_FALSE(form->Edit2->isEnabled());
    // Switching the option off disables the fields but must not clear them, so a click by mistake
    // loses nothing. StoredProgramShowsStartAfterProcessingCheckedAgain checks that such a text is
    // also still saved.
    EXPECT_EQ(form->JvFilenameEdit1->text(), QStringLiteral("/usr/bin/player"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("-q"));
}

// --- Apply ---

TEST_F(SettingsWindow, ApplyStoresEveryFieldConfirmsAndCloses)
{
    TForm1& main = mainWindow();
    main.JvCheckBox2->setChecked(false); // "do not enter subdirectories" off: Recurse 1
    // Settings.Drive comes from the main window's selector. Choosing the second volume makes it
    // differ from the letter the selector starts on, so a drive that was not taken over shows.
    main.JvDriveCombo1->setDrive(driveLetterOf(volume.path()));
    const auto form = open();
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    form->CheckBox1->setChecked(true);
    form->CheckBox2->setChecked(false);
    form->CheckBox5->setChecked(false);
    form->Edit1->setText(QStringLiteral("~"));
    form->CheckBox6->setChecked(true);
    // The path has a space and is stored with its quotes: the record keeps the text as typed, not
    // a cleaned path.
    form->JvFilenameEdit1->setText(QStringLiteral("\"/opt/my player/run\""));
    form->Edit2->setText(QStringLiteral("--queue %1"));

    const TSettingsRecord stored = applyAndRead(*form);

    // Starts from zeros and sets the expected ones. Boxes 2 and 5 are off, so UnderscoresToSpaces
    // and AddTitle stay 0, while the other flags are 1. The uneven pattern is there so that a flag
    // stored in the wrong field can show.
    TSettingsRecord expected = recordOf(0, 0, '~', "\"/opt/my player/run\"", "--queue %1");
    expected.SpacesToUnderscores = 1;
    expected.Recurse = 1;
    expected.AddArtist = 1;
    expected.OverwriteTag = 1;
    expected.Drive = driveLetterOf(volume.path());
    EXPECT_EQ(recordImage(stored), recordImage(expected));
    EXPECT_EQ(recordImage(Settings), recordImage(expected));
    EXPECT_EQ(readBytes(settingsPath()).size(), kSettingsRecordSize);
    EXPECT_EQ(m_boxes.texts(), std::vector<QString>{kConfirmation});
    EXPECT_EQ(m_boxes.shown.at(0).type, MessageBoxType::Warning);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(SettingsWindow, ApplyTakesRecursionFromTheMainWindowNegated)
{
    // The box is set before the settings window opens, and both values are tried, so a constant
    // Recurse cannot pass: checked must give 0, unchecked 1.
    for (const bool doNotEnter : {true, false}) {
        mainWindow().JvCheckBox2->setChecked(doNotEnter);
        const auto form = open();
        EXPECT_EQ(applyAndRead(*form).Recurse, doNotEnter ? 0 : 1) << doNotEnter;
    }
}

TEST_F(SettingsWindow, SeparatorIsTheFirstCharacterOfEdit1OrNone)
{
    struct Case {
        QString typed;
        std::uint8_t stored;
        QString shownAgain;
    };
    // An empty edit is stored as 0, which is shown as empty again. "ab" is stored as 'a' and
    // reopens as "a": the rest is dropped, not refused. A single space is a separator like any
    // other and must not be trimmed to none.
    const Case cases[] = {
        {QString(), 0, QString()},
        {QStringLiteral("-"), '-', QStringLiteral("-")},
        {QStringLiteral(" "), ' ', QStringLiteral(" ")},
        {QStringLiteral("ab"), 'a', QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        {
            // The inner scope destroys the first window before the second one opens. By then Apply
            // has created the settings file, so the reopened window shows the stored separator and
            // not the designed '-'.
            const auto form = open();
            QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
            form->Edit1->setText(c.typed);
            EXPECT_EQ(applyAndRead(*form).Separator, c.stored) << c.typed.toStdString();
        }
        const auto reopened = open();
        EXPECT_EQ(reopened->Edit1->text(), c.shownAgain) << c.typed.toStdString();
    }
}

// The separator is one byte of the tags' code page, shown as the character it stands for; one
// the code page cannot hold is refused and nothing is saved.
TEST_F(SettingsWindow, SeparatorIsOneCharacterOfTheTagsCodePage)
{
    struct Case {
        const char* locale;
        QString typed;
        std::uint8_t stored;
    };
    // The en dash is three bytes in UTF-8 (E2 80 93) but the single byte 0x96 in both Windows-1251
    // and Windows-1252. A separator cut from the UTF-8 text would be stored as 0xE2 and fail. In
    // the same way "¤" is C2 A4 in UTF-8 and must be stored as A4.
    const Case cases[] = {
        {"en_US.UTF-8", QStringLiteral("–"), 0x96},
        {"ru_RU.UTF-8", QStringLiteral("–"), 0x96},
        {"ru_RU.UTF-8", QStringLiteral("Ж"), 0xC6},
        {"C", QStringLiteral("¤"), 0xA4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Lives to the end of the iteration, so that saving, reopening and saving again all run
        // under the same locale.
        const test::ScopedEnvironment locale("LC_ALL", std::string(c.locale));
        {
            const auto form = open();
            QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
            form->Edit1->setText(c.typed);
            EXPECT_EQ(applyAndRead(*form).Separator, c.stored);
        }
        const auto reopened = open();
        EXPECT_EQ(reopened->Edit1->text(), c.typed);
        // Saved again untouched, it stays the same byte.
        EXPECT_EQ(applyAndRead(*reopened).Separator, c.stored);
    }

    const test::ScopedEnvironment locale("LC_ALL", std::string("ru_RU.UTF-8"));
    const Bytes before = readBytes(settingsPath());
    // Each of the four cases above applied twice and left its confirmations in the recorder. They
    // are cleared so that the count of one below means the refusal alone.
    m_boxes.shown.clear();
    const auto form = open();
    // Windows-1251 has no "é", so there is no byte to store. The message must name the code page,
    // and the file must keep the separator of the last case.
    form->Edit1->setText(QStringLiteral("é"));
    apply(*form);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].type, MessageBoxType::Warning);
    EXPECT_TRUE(m_boxes.shown[0].text.contains(QStringLiteral("cp1251")))
        << m_boxes.shown[0].text.toStdString();
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_TRUE(form->isVisible()) << "the window stays open to take another separator";
}

TEST_F(SettingsWindow, AnUnknownTagEncodingShowsTheStoredValuesAndApplyStoresNothing)
{
    const TSettingsRecord stored = recordOf(0, 1, '+', "/usr/bin/player", "-q --all");
    writeSettingsFile(stored);
    mainWindow();
    const Bytes before = readBytes(settingsPath());
    // Set only after start-up has loaded the file, so the unknown encoding meets the opening of
    // the settings window and Apply, not the main window's creation.
    const test::ScopedEnvironment encoding("VELTRANO_TAG_ENCODING",
                                           std::string("no-such-code-page"));
    m_boxes.shown.clear();

    const auto form = open();
    EXPECT_EQ(describe(*form),
              QStringLiteral("RadioButton1=0 RadioButton2=1 GroupBox1=off CheckBox3=1 CheckBox4=1 "
                             "CheckBox5=1 GroupBox2=on CheckBox1=1 CheckBox2=1 Edit1='+' "
                             "CheckBox6=1 JvFilenameEdit1=on'/usr/bin/player' Label5=on "
                             "Edit2=on'-q --all'"));
    EXPECT_TRUE(m_boxes.shown.empty()) << "opening reports nothing; Start and Apply do";

    apply(*form);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].type, MessageBoxType::Warning);
    EXPECT_TRUE(m_boxes.shown[0].text.contains(QStringLiteral("no-such-code-page")))
        << m_boxes.shown[0].text.toStdString();
    EXPECT_EQ(readBytes(settingsPath()), before);
    // A refusal must come before anything is written to Settings. That differs from a failed save,
    // where Settings already holds the new values.
    EXPECT_EQ(recordImage(Settings), recordImage(stored)) << "Settings in memory stay as loaded";
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SettingsWindow, TextsAreCutTo255BytesWithoutAPartialCharacter)
{
    struct Case {
        const char* what;
        QString typed;
        std::size_t storedLength;
    };
    // The length is kept in one byte, so 255 is the limit, and the cut moves back to a whole
    // character. 128 two-byte characters make 256 bytes, so 127 stay: 254. 86 of three bytes make
    // 258, and 85 fit exactly: 255. With one byte in front, 84 of them stay: 1 + 252 = 253. 64 of
    // four bytes make 256, so 63 stay: 252.
    const Case cases[] = {
        {"300 ASCII bytes", QString(300, QLatin1Char('p')), 255},
        {"exactly 255 bytes", QString(255, QLatin1Char('p')), 255},
        {"two-byte characters, 256 bytes", QString(128, QChar(0x0436)), 254},
        {"three-byte characters, 258 bytes", QString(86, QChar(0x20AC)), 255},
        {"one byte, then three-byte characters", QLatin1Char('p') + QString(85, QChar(0x20AC)),
         253},
        {"four-byte characters, 256 bytes", QString::fromUtf8("\U0001F3B5").repeated(64), 252},
    };
    for (const Case& c : cases) {
        const auto form = open();
        form->CheckBox6->setChecked(true);
        form->JvFilenameEdit1->setText(c.typed);
        form->Edit2->setText(c.typed);

        const TSettingsRecord stored = applyAndRead(*form);

        const std::string expected = toAnsi(c.typed).substr(0, c.storedLength);
        EXPECT_EQ(stored.RunProgram.length, c.storedLength) << c.what;
        EXPECT_EQ(stored.RunProgram.value(), expected) << c.what;
        EXPECT_EQ(stored.RunParams.value(), expected) << c.what;
        // Byte 9 of the file is the length byte of RunProgram, and its text starts at byte 10.
        // Reading it directly checks the file layout without going through the code that reads
        // records.
        EXPECT_EQ(readBytes(settingsPath()).at(9), c.storedLength) << c.what;
        EXPECT_FALSE(fromAnsi(stored.RunProgram.value()).contains(QChar::ReplacementCharacter))
            << c.what;
    }
}

TEST_F(SettingsWindow, ShorterPathLeavesOldBytesInTheFieldAndLoadsShort)
{
    // 200 bytes in all, the slash included, so the first save fills bytes 10 to 209 of the file.
    const std::string longPath = "/" + std::string(199, 'L');
    {
        const auto form = open();
        form->CheckBox6->setChecked(true);
        form->JvFilenameEdit1->setText(fromAnsi(longPath));
        applyAndRead(*form);
    }
    {
        const auto form = open();
        EXPECT_EQ(toAnsi(form->JvFilenameEdit1->text()), longPath);
        form->JvFilenameEdit1->setText(QStringLiteral("/short"));
        applyAndRead(*form);
    }

    const Bytes file = readBytes(settingsPath());
    ASSERT_EQ(file.size(), kSettingsRecordSize);
    EXPECT_EQ(file[9], 6);
    EXPECT_EQ(std::string(file.begin() + 10, file.begin() + 16), "/short");
    // "/short" takes bytes 10 to 15, and bytes 16 to 209 still hold the remaining 194 bytes of the
    // long path. A shorter text overwrites its length and its own bytes only, so a reader has to
    // go by the length and never by the end of the field.
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 10 + 200), longPath.substr(6));

    // Memory is emptied first, so that "/short" in the reopened window can only have come from the
    // file through LoadSettings().
    Settings = TSettingsRecord{};
    LoadSettings();
    const auto reopened = open();
    EXPECT_EQ(reopened->JvFilenameEdit1->text(), QStringLiteral("/short"));
}

TEST_F(SettingsWindow, StoredProgramShowsStartAfterProcessingCheckedAgain)
{
    {
        const auto form = open();
        QTest::mouseClick(form->CheckBox6, Qt::LeftButton);
        form->JvFilenameEdit1->setText(QStringLiteral("/usr/bin/player"));
        applyAndRead(*form);
    }
    {
        const auto form = open();
        ASSERT_TRUE(form->CheckBox6->isChecked());
        // Unchecking the box does not remove the program from what Apply stores. As the box is set
        // from the stored program when a window opens, it comes back checked below.
        QTest::mouseClick(form->CheckBox6, Qt::LeftButton);
        ASSERT_FALSE(form->JvFilenameEdit1->isEnabled());
        EXPECT_EQ(applyAndRead(*form).RunProgram.value(), "/usr/bin/player");
    }
    const auto form = open();
    EXPECT_TRUE(form->CheckBox6->isChecked());
    EXPECT_TRUE(form->JvFilenameEdit1->isEnabled());
    EXPECT_TRUE(form->Edit2->isEnabled());
}

TEST_F(SettingsWindow, ApplyDoesNotChangeTheMainWindowsDirectionSwitch)
{
    // The main window has its own CheckBox1 for the direction. After Apply it still shows tag to
    // name while Settings.TagToName is 0, and this test pins that the two may differ.
    TForm1& main = mainWindow();
    const auto form = open();
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    apply(*form);
    EXPECT_EQ(Settings.TagToName, 0);
    EXPECT_TRUE(main.CheckBox1->isChecked());
    EXPECT_EQ(main.CheckBox1->text(), QStringLiteral("Тэг >>> Имя"));
}

TEST_F(SettingsWindow, ApplyOntoReadOnlySettingsFileReportsAndStaysOpen)
{
    const TSettingsRecord before = recordOf(1, 1, '-', "/old", "");
    writeSettingsFile(before);
    mainWindow();
    // Made read-only only after start-up, so the file is loaded normally and the one thing that
    // fails is the save.
    makeReadOnly(settingsPath());
    const auto form = open();
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
    form->Edit1->setText(QStringLiteral("+"));

    apply(*form);

    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].type, MessageBoxType::Error);
    EXPECT_TRUE(m_boxes.shown[0].text.contains(QString::fromStdString(settingsPath())))
        << m_boxes.shown[0].text.toStdString();
    EXPECT_TRUE(m_boxes.shown[0].text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(shownOf(MessageBoxType::Warning).empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Settings.Separator, '+'); // Settings already holds the new values
    EXPECT_EQ(Settings.TagToName, 0);
    EXPECT_EQ(readBytes(settingsPath()), recordImage(before));
    // A failed save must leave nothing behind in the program's directory, such as a half-written
    // second file.
    EXPECT_EQ(namesIn(program.programDir.path()), std::vector<std::string>{kSettingsFileName});
}

// --- Esc, other keys, About ---

TEST_F(SettingsWindow, EscClosesWithoutApplyingWhateverModifiersAreHeld)
{
    const TSettingsRecord stored = recordOf(1, 1, '-', "/usr/bin/player", "-q");
    writeSettingsFile(stored);
    mainWindow();
    // Settings is copied anew in each round and each window gets unsaved changes, so a round that
    // stored something by mistake is caught at once.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
        const TSettingsRecord inMemory = Settings;
        const auto form = open();
        QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
        form->Edit1->setText(QStringLiteral("+"));
        // Esc is sent to an edit inside the window and not to the window itself, so the test also
        // covers the key's way up from the control that has the focus.
        form->JvFilenameEdit1->setFocus();

        QTest::keyClick(form->JvFilenameEdit1, Qt::Key_Escape, modifiers);

        EXPECT_FALSE(form->isVisible()) << modifiers.toInt();
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(recordImage(Settings), recordImage(inMemory));
        EXPECT_EQ(readBytes(settingsPath()), recordImage(stored));
    }
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(SettingsWindow, OtherKeysLeaveTheWindowOpen)
{
    const auto form = open();
    // Return is the interesting key: in a QDialog it presses the default push button if there is
    // one. Here it must neither close the window nor save, which is why the missing settings file
    // is checked too.
    for (const Qt::Key key : {Qt::Key_F1, Qt::Key_Return, Qt::Key_A, Qt::Key_Backspace})
        QTest::keyClick(form->Edit1, key);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(settingsFileExists());
}

TEST_F(SettingsWindow, AboutShowsTheMainWindowsAboutBox)
{
    const auto form = open();
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].type, MessageBoxType::Information);
    EXPECT_TRUE(m_boxes.shown[0].text.startsWith(QStringLiteral("Veltrano, что это?!")));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SettingsWindow, MainWindowsSettingsButtonOpensItModallyCentredAndDestroysItOnClose)
{
    TForm1& main = mainWindow();
    main.show();
    bool seen = false;
    // The click below does not return until the modal window closes, so the checks are queued
    // beforehand and run inside its event loop. The captured locals outlive the callback for the
    // same reason.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = dynamic_cast<TForm2*>(modal);
        if (!form) {
            ADD_FAILURE() << "no settings window in the modal loop";
            // An unexpected modal window has to be closed as well, or its loop would go on and the
            // test would never end.
            if (modal)
                modal->close();
            return;
        }
        seen = true;
        EXPECT_EQ(form->parentWidget(), &main);
        EXPECT_TRUE(form->isModal());
        const QPoint offset = form->frameGeometry().center() - main.frameGeometry().center();
        // One pixel is allowed because the centre of a rectangle with an even width or height
        // falls between two pixels and is rounded.
        EXPECT_LE(std::max(std::abs(offset.x()), std::abs(offset.y())), 1)
            << offset.x() << "," << offset.y();
        // Ends the modal loop, and with it the blocked click.
        QTest::keyClick(form, Qt::Key_Escape);
    });

    QTest::mouseClick(main.SpeedButton1, Qt::LeftButton);

    EXPECT_TRUE(seen);
    EXPECT_TRUE(main.findChildren<TForm2*>().isEmpty());
    EXPECT_FALSE(settingsFileExists());
}

// --- Layout details that Qt does not give by itself ---

TEST_F(SettingsWindow, TabOrderFollowsTheDesign)
{
    const auto form = open();
    form->GroupBox2->setEnabled(true); // every control reachable
    form->CheckBox6->setChecked(true);
    const std::vector<QWidget*> expected = {
        form->CheckBox3,       form->CheckBox4, form->CheckBox5,    form->CheckBox1,
        form->CheckBox2,       form->Edit1,     form->RadioButton1, form->RadioButton2,
        form->JvFilenameEdit1, form->Edit2,     form->CheckBox6,
    };
    // From the window itself, so that the first entry is also the one that gets the focus
    // when the window opens. The unchecked radio button is in the chain but no Tab stop.
    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk ends when it is back at the form. Testing for
    // ClickFocus leaves out the widgets that take no focus, such as labels and the browse button,
    // which are in the ring too.
    for (QWidget* widget = form->nextInFocusChain(); widget != form.get();
         widget = widget->nextInFocusChain())
        if (widget->focusPolicy() & Qt::ClickFocus)
            chain.push_back(widget);
    EXPECT_EQ(chain, expected);
}

TEST_F(SettingsWindow, FixedSizeAndCaptions)
{
    const auto form = open();
    EXPECT_EQ(form->size(), QSize(281, 385));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройка ..."));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Разделитель Артиста и Названия\n"
                                                   "          композиции в имени файла"));
    EXPECT_EQ(form->GroupBox1->title(), QStringLiteral(" Параметры замены имён "));
    EXPECT_EQ(form->Edit1->toolTip(), QStringLiteral("Если пусто то имя не делится."));
    EXPECT_FALSE(form->SpeedButton1->glyph().isNull());
    EXPECT_EQ(form->SpeedButton1->glyph().size(), QSize(16, 16));
}

// --- Qt's own texts ---

// Whether text holds Cyrillic letters and no Latin ones (mnemonics and punctuation aside).
bool isRussian(const QString& text)
{
    // Starts false, so a text with no letters at all does not count as Russian. A single Latin
    // letter decides at once, while "&", dots and spaces belong to neither script and change
    // nothing.
    bool cyrillic = false;
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Latin)
            return false;
        cyrillic = cyrillic || c.script() == QChar::Script_Cyrillic;
    }
    return cyrillic;
}

TEST_F(SettingsWindow, TheEditsMenuAndTheOpenDialogSpeakRussianWhateverTheLocale)
{
    const auto form = open();
    // Qt hands the ownership of this menu to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(form->Edit1->createStandardContextMenu());
    int named = 0;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++named;
        // The key after the tab is named as on every desktop ("Ctrl+Z").
        const QString name = action->text().section(QLatin1Char('\t'), 0, 0);
        EXPECT_TRUE(isRussian(name)) << action->text().toStdString();
    }
    // Without a minimum, an empty menu would pass, since the loop would have checked nothing.
    EXPECT_GE(named, 6) << "undo, redo, cut, copy, paste, delete, select all";

    // The browse button is enabled with this box; click() on a disabled button does nothing, and
    // no dialog would open.
    form->CheckBox6->setChecked(true);
    QStringList texts;
    bool seen = false;
    // Queued before the click, because the dialog runs its own modal loop. The callback collects
    // the visible texts and then rejects the dialog, which lets click() return; the texts are
    // judged afterwards.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no Open dialog";
            return;
        }
        seen = true;
        texts << dialog->windowTitle();
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible())
                texts << button->text();
        dialog->reject();
    });
    browseButton(*form)->click();
    ASSERT_TRUE(seen);
    EXPECT_GE(texts.size(), 5) << "title, look in, file name, files of type, open, cancel";
    for (const QString& text : texts)
        EXPECT_TRUE(isRussian(text)) << text.toStdString();
}

// --- The file-name edit's browse button ---

class OpenFileAnswer {
public:
    // Puts a function in the place of the open-file dialog and keeps the one it replaces. The
    // function holds this, so the object must stay where it is and alive while the button can be
    // clicked. It records the parent it is given and returns the prepared answer, an empty string
    // standing for a cancelled dialog.
    explicit OpenFileAnswer(QString answer)
        : m_previous(TJvFilenameEdit::setOpenFileDialog([this, answer](QWidget* parent) {
              parents.push_back(parent);
              return answer;
          }))
    {
    }
    // Puts the previous function back. The replacement is shared by all TJvFilenameEdit objects
    // and would otherwise call into a destroyed object from a later test.
    ~OpenFileAnswer() { TJvFilenameEdit::setOpenFileDialog(std::move(m_previous)); }
    std::vector<QWidget*> parents;

private:
    TJvFilenameEdit::OpenFileDialog m_previous;
};

TEST_F(SettingsWindow, BrowseButtonPutsTheChosenFileIntoTheField)
{
    struct Case {
        QString chosen;
        QString field;
    };
    // A path with a space gets quotes, so that it remains one word in front of possible arguments;
    // a path without one is taken as it is. A cancelled dialog must not wipe what was typed
    // before.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/player"), QStringLiteral("/usr/bin/player")},
        {QStringLiteral("/opt/my player/run"), QStringLiteral("\"/opt/my player/run\"")},
        {QStringLiteral("/музыка/плеер"), QStringLiteral("/музыка/плеер")},
        {QString(), QStringLiteral("typed before")}, // cancelled
    };
    for (const Case& c : cases) {
        const auto form = open();
        form->CheckBox6->setChecked(true);
        form->JvFilenameEdit1->setText(QStringLiteral("typed before"));
        OpenFileAnswer answer(c.chosen);

        QTest::mouseClick(browseButton(*form), Qt::LeftButton);

        EXPECT_EQ(form->JvFilenameEdit1->text(), c.field);
        EXPECT_EQ(answer.parents, std::vector<QWidget*>{form->JvFilenameEdit1});
    }
}

TEST_F(SettingsWindow, BrowseButtonIs22PixelsAtTheRightEdge)
{
    const auto form = open();
    const QToolButton* button = browseButton(*form);
    EXPECT_EQ(button->width(), 22);
    // QRect::right() is left + width - 1, so the last column of an edit of width w is w - 1. The
    // button therefore touches the edge with no gap.
    EXPECT_EQ(button->geometry().right(), form->JvFilenameEdit1->width() - 1);
    // Without focus of its own the button is no Tab stop, and clicking it does not take the focus
    // from the edit.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

} // namespace
