#include "ui/forms/error_text.h"

#include "engine/conversions.h"
#include "engine/io_error.h"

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
    return text.compare(0, prefix.size(), prefix) == 0;
}

// wording with its "%1" replaced by what.
std::string filled(const std::string& wording, const std::string& what)
{
    const auto at = wording.find("%1");
    return wording.substr(0, at) + what + wording.substr(at + 2);
}

// The subject in Russian, or nothing when its operation is not one of ours.
std::string russianSubject(const std::string& subject)
{
    if (subject.size() < 2 || subject.back() != '\'')
        return {};
    const std::string renamePrefix = "rename '";
    if (startsWith(subject, renamePrefix)) {
        // "rename 'from' to 'to'": the last "' to '" splits, as a new name holds no separator
        // and seldom that text.
        const std::string quoted = subject.substr(renamePrefix.size() - 1);
        const auto split = quoted.rfind("' to '");
        if (split == std::string::npos)
            return {};
        return "Не удалось переименовать " + quoted.substr(0, split + 1) + " в " +
               quoted.substr(split + 5);
    }
    for (const Wording& wording : kWordings) {
        const std::string prefix = std::string(wording.operation) + " '";
        if (startsWith(subject, prefix))
            return filled(wording.russian, subject.substr(prefix.size() - 1));
    }
    return {};
}

// The engine's details, word for word.
const struct {
    const char* english;
    const char* russian;
} kDetails[] = {
    {"the file ended early", "файл кончился раньше, чем ожидалось"},
    {"a symbolic link, not written through", "это символическая ссылка, через неё не пишется"},
    {"the file is shorter than the 128 bytes of an ID3v1 block",
     "файл короче 128 байт блока ID3v1"},
    {"a FIFO", "именованный канал"},
    {"a socket", "сокет"},
    {"a device", "устройство"},
};

std::string russianDetail(const std::string& detail)
{
    for (const auto& known : kDetails) {
        if (detail == known.english)
            return known.russian;
    }
    const std::string settingsPrefix = "shorter than one settings record of ";
    if (startsWith(detail, settingsPrefix) && detail.size() > settingsPrefix.size() + 6 &&
        detail.compare(detail.size() - 6, 6, " bytes") == 0)
        return filled(
            "короче одной записи настроек в %1 байт",
            detail.substr(settingsPrefix.size(), detail.size() - 6 - settingsPrefix.size()));
    return detail;
}

} // namespace

std::string errorMessage(const std::exception& error)
{
    const auto* io = dynamic_cast<const IoError*>(&error);
    if (!io)
        return error.what();
    std::string subject = russianSubject(io->subject());
    if (subject.empty())
        subject = "Ошибка ввода-вывода: " + io->subject();
    // The engine's own word where the OS gave none: a FIFO, socket or device named like music.
    const std::string osText =
        io->osText() == kNotRegularFileText ? "не обычный файл" : io->osText();
    std::string text = subject + ": " + osText;
    if (!io->detail().empty())
        text += " (" + russianDetail(io->detail()) + ")";
    return text;
}

} // namespace veltrano
