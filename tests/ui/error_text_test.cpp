// The error box's text: our words around the operating system's description are Russian, the
// file's path is shown, and the description is the C library's in the user's language.

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"
#include "fixture.h"
#include "ui/app/ansi_text.h"
#include "ui/app/application.h"
#include "ui/app/error_text.h"
#include "ui/app/message_box.h"
#include "ui/unit1.h"
#include "ui_fixture.h"

#include <QByteArray>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

using namespace veltrano;

namespace {

QString os(int code)
{
    return fromAnsi(osErrorText(code));
}

TEST(ErrorText, NamesWhatFailedOnWhichFileInRussianAroundTheSystemsText)
{
    const struct {
        IoError error;
        QString shown;
    } cases[] = {
        {IoError(EACCES, "open '/m/a.mp3'"), "Не удалось открыть '/m/a.mp3': " + os(EACCES)},
        {IoError(ENOENT, "open directory '/m/Кино'"),
         "Не удалось открыть каталог '/m/Кино': " + os(ENOENT)},
        {IoError(ENOSPC, "write '/m/a.mp3'"),
         "Не удалось записать в файл '/m/a.mp3': " + os(ENOSPC)},
        {IoError(EIO, "read '/m/a.mp3'", "the file ended early"),
         "Не удалось прочитать файл '/m/a.mp3': " + os(EIO) +
             " (файл кончился раньше, чем ожидалось)"},
        {IoError(EEXIST, "rename '/m/01 track.mp3' to '/m/Band-Song.mp3'"),
         "Не удалось переименовать '/m/01 track.mp3' в '/m/Band-Song.mp3': " + os(EEXIST)},
        {IoError(EIO, "read '/p/zelkon.cfg'", "shorter than one settings record of 521 bytes"),
         "Не удалось прочитать файл '/p/zelkon.cfg': " + os(EIO) +
             " (короче одной записи настроек в 521 байт)"},
        {IoError(EINVAL, "seek in '/m/x.mp3'",
                 "the file is shorter than the 128 bytes of an ID3v1 block"),
         "Не удалось перейти к концу файла '/m/x.mp3': " + os(EINVAL) +
             " (файл короче 128 байт блока ID3v1)"},
        {IoError(ENOTDIR, "change directory to '/m/a'"),
         "Не удалось перейти в каталог '/m/a': " + os(ENOTDIR)},
        // A kind of failure not worded here still shows all it says.
        {IoError(EIO, "frobnicate '/m/a'", "new detail"),
         "Ошибка ввода-вывода: frobnicate '/m/a': " + os(EIO) + " (new detail)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorText(c.error), c.shown) << c.error.what();
}

TEST(ErrorText, OtherErrorsShowTheirTextAsItStands)
{
    EXPECT_EQ(errorText(std::runtime_error("iconv cannot convert from x to y")),
              QStringLiteral("iconv cannot convert from x to y"));
}

// The C library's messages in Russian while it lives, when this machine has them: the locale
// ru_RU.UTF-8 generated (package locales) and the translations installed (libc-l10n).
class RussianMessages {
public:
    RussianMessages()
        : m_locale(std::setlocale(LC_ALL, nullptr)), m_language(qgetenv("LANGUAGE")),
          m_hadLanguage(qEnvironmentVariableIsSet("LANGUAGE"))
    {
        if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
            return;
        qputenv("LANGUAGE", "ru");
        m_available = osErrorText(ENOENT) != "No such file or directory";
    }
    ~RussianMessages()
    {
        std::setlocale(LC_ALL, m_locale.c_str());
        if (m_hadLanguage)
            qputenv("LANGUAGE", m_language);
        else
            qunsetenv("LANGUAGE");
    }
    bool available() const { return m_available; }

private:
    std::string m_locale;
    QByteArray m_language;
    bool m_hadLanguage;
    bool m_available = false;
};

TEST(ErrorText, TheSystemsTextIsInTheUsersLanguage)
{
    const RussianMessages russian;
    if (!russian.available())
        GTEST_SKIP() << "no Russian C library messages here: generate ru_RU.UTF-8 (locales) and "
                        "install libc-l10n";
    test::TempDir dir;
    const std::string missing = dir.file("нет.mp3");
    MessageBoxRecorder boxes;
    runGuarded([&] { fileSystem().openReadWrite(missing); });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
    EXPECT_EQ(boxes.shown[0].text, "Не удалось открыть '" + QString::fromStdString(missing) +
                                       "': Нет такого файла или каталога.");
}

// VELTRANO_TAG_ENCODING set to value while it lives.
class TagEncodingVariable {
public:
    explicit TagEncodingVariable(const char* value)
        : m_saved(qgetenv("VELTRANO_TAG_ENCODING")),
          m_wasSet(qEnvironmentVariableIsSet("VELTRANO_TAG_ENCODING"))
    {
        qputenv("VELTRANO_TAG_ENCODING", value);
    }
    ~TagEncodingVariable()
    {
        if (m_wasSet)
            qputenv("VELTRANO_TAG_ENCODING", m_saved);
        else
            qunsetenv("VELTRANO_TAG_ENCODING");
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

// The main window on a volume of its own, with VELTRANO_TAG_ENCODING set: what Start shows.
struct StartWithTagEncoding {
    explicit StartWithTagEncoding(const char* name) : encoding(name) {}

    // Start pressed: the one error box it shows, and nothing run or started.
    QString errorAtStart()
    {
        TForm1 form;
        boxes.shown.clear();
        if (separator)
            Settings.Separator = *separator;
        QTest::mouseClick(form.JvSpeedButton1, Qt::LeftButton);
        EXPECT_TRUE(launcher.started.empty() && launcher.opened.empty()) << "nothing started";
        if (boxes.shown.size() != 1 || boxes.shown[0].type != MessageBoxType::Error) {
            ADD_FAILURE() << "not one error box";
            return {};
        }
        return boxes.shown[0].text;
    }

    test::ProgramFixture program;
    test::TempDir volume;
    test::ScopedVolumes volumes{{{volume.path(), QStringLiteral("music"), false}}};
    test::RecordingLauncher launcher;
    TagEncodingVariable encoding;
    MessageBoxRecorder boxes;
    std::optional<std::uint8_t> separator; // set in Settings once the window has loaded them
};

TEST(ErrorText, AnUnknownTagEncodingIsReportedAtStartInTheWindowsWords)
{
    StartWithTagEncoding start("no-such-code-page");
    EXPECT_EQ(start.errorAtStart(),
              QStringLiteral("Кодировка тэгов \"no-such-code-page\" (VELTRANO_TAG_ENCODING) "
                             "здесь неизвестна."));
}

// A separator byte in the settings that stands for no character of the tag encoding would cut a
// character of a UTF-8 name in two: Start says so, as for an unknown encoding, and runs nothing.
TEST(ErrorText, ASeparatorThatIsNoCharacterOfTheTagEncodingIsReportedAtStart)
{
    StartWithTagEncoding start("cp1252");
    const std::string file = start.volume.file("АББА-Song.mp3");
    test::writeMp3(file, 200);
    const test::Bytes before = test::readBytes(file);
    start.separator = 0x90;
    EXPECT_EQ(
        start.errorAtStart(),
        QStringLiteral("Разделитель в файле настроек (байт 0x90) не является знаком "
                       "кодировки тэгов (cp1252). Выберите другой разделитель в настройках."));
    EXPECT_EQ(test::readBytes(file), before);
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
