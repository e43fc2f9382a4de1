#include "ui/forms/settings_form.h"

#include "engine/platform/filesystem.h"
#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "engine/text.h"
#include "ui/forms/desktop.h"
#include "ui/forms/layout.h"
#include "ui/forms/main_form.h"
#include "ui/forms/texts.h"
#include "ui/forms/window_codec.h"

#include <optional>

namespace veltrano {

namespace {

// The settings record's separator byte for the text entered, in the tags' code page (the
// window's tag encoding); nothing when the text is not one character the code page holds in
// one byte.
std::optional<std::uint8_t> separatorByte(const std::string& text)
{
    return separatorByteOf(windowTagCodec().get(), text);
}

// The text the separator byte stands for in names.
std::string separatorText(std::uint8_t byte)
{
    const std::string bytes(1, static_cast<char>(byte));
    if (!windowTagEncodingKnown())
        return textFromAnsi(bytes);
    const auto codec = windowTagCodec();
    return codec ? codec->nameTextOf(byte) : bytes;
}

// The first character of UTF-8 text.
std::string firstCharacter(const std::string& text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.substr(0, length);
}

// The bytes to store for a control's text: those it was filled from while it still shows them
// (bytes that are not valid in the code page show as U+FFFD and would not come back), else
// its text in the code page; nothing when the code page cannot hold the text.
std::optional<std::string> bytesFor(const std::string& text, const SettingsForm::ShownText& shown)
{
    if (!shown.text.empty() && text == shown.text)
        return shown.bytes;
    return ansiFromText(text);
}

std::uint8_t flag(bool on)
{
    return on ? 1 : 0;
}

void warn(const std::string& text)
{
    messageBox(MessageBoxType::Warning, text);
}

} // namespace

void SettingsForm::FormCreate()
{
    if (!fileSystem().fileExists(SettingsPath()))
        return;
    using namespace form2;
    m_controls.setChecked(RadioButton1, Settings.TagToName != 0);
    m_controls.setChecked(RadioButton2, Settings.TagToName == 0);
    m_controls.setChecked(CheckBox3, Settings.SpacesToUnderscores != 0);
    m_controls.setChecked(CheckBox2, Settings.UnderscoresToSpaces != 0);
    m_controls.setChecked(CheckBox4, Settings.AddArtist != 0);
    m_controls.setChecked(CheckBox5, Settings.AddTitle != 0);
    m_controls.setChecked(CheckBox1, Settings.OverwriteTag != 0);
    m_controls.setText(Edit1, "");
    if (Settings.Separator != 0) {
        // Shown as the character it is in names; saved back as the byte it was.
        showText(Edit1, m_shownSeparator, separatorText(Settings.Separator),
                 std::string(1, static_cast<char>(Settings.Separator)));
    }
    m_controls.setText(JvFilenameEdit1, "");
    m_controls.setText(Edit2, "");
    if (!Settings.RunProgram.empty())
        showText(JvFilenameEdit1, m_shownProgram, textFromAnsi(Settings.RunProgram.value()),
                 Settings.RunProgram.value());
    if (!Settings.RunParams.empty())
        showText(Edit2, m_shownParams, textFromAnsi(Settings.RunParams.value()),
                 Settings.RunParams.value());
    m_controls.setChecked(CheckBox6, !Settings.RunProgram.empty());
}

void SettingsForm::showText(int edit, ShownText& shown, const std::string& text,
                            const std::string& bytes)
{
    m_controls.setText(edit, text);
    shown = {m_controls.text(edit), bytes};
}

void SettingsForm::RadioButton1Click()
{
    m_controls.setChecked(form2::RadioButton1, true);
    m_controls.setEnabled(form2::GroupBox1, true);
    m_controls.setEnabled(form2::GroupBox2, false);
}

void SettingsForm::RadioButton2Click()
{
    m_controls.setChecked(form2::RadioButton2, true);
    m_controls.setEnabled(form2::GroupBox1, false);
    m_controls.setEnabled(form2::GroupBox2, true);
}

void SettingsForm::CheckBox6Click()
{
    const bool on = m_controls.checked(form2::CheckBox6);
    m_controls.setEnabled(form2::JvFilenameEdit1, on);
    m_controls.setEnabled(form2::Edit2, on);
    m_controls.setEnabled(form2::Label5, on);
}

void SettingsForm::SpeedButton1Click()
{
    using namespace form2;
    // Without the tags' code page the separator's byte means nothing known: nothing is stored,
    // as with a separator the code page cannot hold.
    if (!windowTagEncodingKnown()) {
        warn(unknownTagEncodingText() + ". Настройки не сохранены.");
        return;
    }
    // A separator the tags' code page cannot hold in one byte would match nothing it was meant
    // to: it is refused before anything is stored.
    std::uint8_t separatorInRecord = 0;
    const std::string separatorEntered = m_controls.text(Edit1);
    if (!m_shownSeparator.text.empty() && separatorEntered == m_shownSeparator.text) {
        separatorInRecord = static_cast<std::uint8_t>(m_shownSeparator.bytes.front());
    } else if (!separatorEntered.empty()) {
        // The separator is the first character entered, as it always was.
        const std::string first = firstCharacter(separatorEntered);
        const auto byte = separatorByte(first);
        if (!byte) {
            warn("Разделитель \"" + first + "\" нельзя записать одним знаком кодировки тэгов (" +
                 defaultTagEncoding() + "). Введите другой знак.");
            return;
        }
        separatorInRecord = *byte;
    }
    const std::string programEntered = m_controls.text(JvFilenameEdit1);
    const std::string paramsEntered = m_controls.text(Edit2);
    const auto program = bytesFor(programEntered, m_shownProgram);
    const auto params = bytesFor(paramsEntered, m_shownParams);
    if (!program || !params) {
        warn("Текст \"" + (program ? paramsEntered : programEntered) +
             "\" нельзя записать в кодовой странице системы. Настройки не сохранены.");
        return;
    }

    const MainForm& owner = m_owner;
    Settings.TagToName = flag(m_controls.checked(RadioButton1));
    Settings.SpacesToUnderscores = flag(m_controls.checked(CheckBox3));
    Settings.UnderscoresToSpaces = flag(m_controls.checked(CheckBox2));
    Settings.Recurse = flag(!owner.controls().checked(form1::JvCheckBox2));
    Settings.AddArtist = flag(m_controls.checked(CheckBox4));
    Settings.AddTitle = flag(m_controls.checked(CheckBox5));
    Settings.OverwriteTag = flag(m_controls.checked(CheckBox1));
    Settings.Drive = owner.controls().drive(form1::JvDriveCombo1);
    Settings.Separator = separatorInRecord;
    // A field of the record holds 255 bytes; the cut leaves no partial UTF-8 character.
    Settings.RunProgram.assign(cutUtf8(*program, TShortString::kCapacity));
    Settings.RunParams.assign(cutUtf8(*params, TShortString::kCapacity));

    SaveSettings();
    if (fileSystem().fileExists(SettingsPath()))
        warn(kConfiguredText);
    closeWindow(true);
}

void SettingsForm::SpeedButton2Click()
{
    m_owner.ShowAbout();
}

void SettingsForm::FormKeyUp(int virtualKey)
{
    if (virtualKey == kKeyEscape)
        closeWindow(false);
}

} // namespace veltrano
