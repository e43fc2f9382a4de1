/*
 * Turns an exception into the Russian text shown to the user. An IoError is built up as subject,
 * the system's text and, if there is one, a detail in brackets; any other exception shows its
 * what() as it stands. Subject and detail are recognised by comparing them with the engine's
 * English wording, so a phrase changed there must be changed here too. A phrase that is not
 * recognised is still shown, in the engine's own words.
 */
#include "ui/app/error_text.h"

#include "engine/conversions.h"
#include "engine/io_error.h"
#include "ui/app/ansi_text.h"

#include <string>

namespace veltrano {

namespace {

struct Wording {
    const char* operation; // as the file-system layer and the engine name it
    const char* russian;   // %1 the file as quoted there
};

// Longer operations first: "open directory" must not be taken for "open".
const Wording kWordings[] = {
    {"open directory", "Не удалось открыть каталог %1"},
    {"read directory", "Не удалось прочитать каталог %1"},
    {"sync directory", "Не удалось записать на диск каталог %1"},
    {"change directory to", "Не удалось перейти в каталог %1"},
    {"create directory", "Не удалось создать каталог %1"},
    {"read link", "Не удалось прочитать ссылку %1"},
    {"seek in", "Не удалось перейти к концу файла %1"},
    {"truncate", "Не удалось изменить длину файла %1"},
    {"resolve", "Не удалось найти каталог %1"},
    {"create", "Не удалось создать файл %1"},
    {"remove", "Не удалось удалить файл %1"},
    {"close", "Не удалось закрыть файл %1"},
    {"write", "Не удалось записать в файл %1"},
    {"read", "Не удалось прочитать файл %1"},
    {"sync", "Не удалось записать на диск файл %1"},
    {"stat", "Не удалось получить сведения о %1"},
    {"open", "Не удалось открыть %1"},
};

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal; position 0 is valid even for an empty text,
    // so this does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The subject in Russian, or nothing when its operation is not one of ours.
QString russianSubject(const std::string& subject)
{
    // The size test must come first, since back() on an empty string is undefined.
    if (subject.size() < 2 || subject.back() != '\'')
        return {};
    const std::string renamePrefix = "rename '";
    if (startsWith(subject, renamePrefix)) {
        // "rename 'from' to 'to'": the last "' to '" splits, as a new name holds no separator
        // and seldom that text.
        const std::string quoted = subject.substr(renamePrefix.size() - 1);
        // For "rename 'a' to 'b'", quoted is "'a' to 'b'" and split is 2: the first 3 characters
        // give 'a', and the text from index 7 gives 'b', both with their quotes.
        const auto split = quoted.rfind("' to '");
        if (split == std::string::npos)
            return {};
        // Both names go into one arg() call, so a "%2" inside the first name is not taken for a
        // placeholder.
        return QStringLiteral("Не удалось переименовать %1 в %2")
            .arg(fromAnsi(quoted.substr(0, split + 1)), fromAnsi(quoted.substr(split + 5)));
    }
    for (const Wording& wording : kWordings) {
        // The opening quote is part of the match, and size() - 1 below keeps it: "read 'x'" leaves
        // 'x' in its quotes.
        const std::string prefix = std::string(wording.operation) + " '";
        if (startsWith(subject, prefix))
            return QString::fromUtf8(wording.russian)
                .arg(fromAnsi(subject.substr(prefix.size() - 1)));
    }
    // An empty result tells errorText to use its general wording.
    return {};
}

QString russianDetail(const std::string& detail)
{
    const std::string settingsPrefix = "shorter than one settings record of ";
    if (detail == "the file ended early")
        return QStringLiteral("файл кончился раньше, чем ожидалось");
    if (detail == "a symbolic link, not written through")
        return QStringLiteral("это символическая ссылка, через неё не пишется");
    if (detail == "the file is shorter than the 128 bytes of an ID3v1 block")
        return QStringLiteral("файл короче 128 байт блока ID3v1");
    if (detail == "a FIFO")
        return QStringLiteral("именованный канал");
    if (detail == "a socket")
        return QStringLiteral("сокет");
    if (detail == "a device")
        return QStringLiteral("устройство");
    // The strict size test leaves at least one character between prefix and suffix and keeps the
    // subtractions from wrapping; an ending of "of 40 bytes" yields "40".
    if (startsWith(detail, settingsPrefix) && detail.size() > settingsPrefix.size() + 6 &&
        detail.compare(detail.size() - 6, 6, " bytes") == 0)
        return QStringLiteral("короче одной записи настроек в %1 байт")
            .arg(fromAnsi(
                detail.substr(settingsPrefix.size(), detail.size() - 6 - settingsPrefix.size())));
    return fromAnsi(detail);
}

} // namespace

QString errorText(const std::exception& error)
{
    // The pointer form of the cast gives null for other exception types instead of throwing.
    const auto* io = dynamic_cast<const IoError*>(&error);
    if (!io)
        return fromAnsi(error.what());
    QString subject = russianSubject(io->subject());
    if (subject.isEmpty())
        subject = QStringLiteral("Ошибка ввода-вывода: ") + fromAnsi(io->subject());
    // The engine's own word where the OS gave none: a FIFO, socket or device named like music.
    const QString osText = io->osText() == kNotRegularFileText ? QStringLiteral("не обычный файл")
                                                               : fromAnsi(io->osText());
    // Joined with + rather than arg(), so percent signs in file names stay as they are.
    QString text = subject + QStringLiteral(": ") + osText;
    if (!io->detail().empty())
        text += QStringLiteral(" (") + russianDetail(io->detail()) + QLatin1Char(')');
    return text;
}

} // namespace veltrano
