/*
 * Carries the main window's choices into a conversion run. FormCreate() moves the loaded Settings
 * into the controls; a start builds its run settings from the same global record, but takes
 * direction and recursion from the controls as they stand at that moment. Errors are not handled
 * here: they leave the handlers as exceptions.
 */
#include "ui/forms/main_form.h"

#include "engine/directory_run.h"
#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "ui/forms/desktop.h"
#include "ui/forms/layout.h"
#include "ui/forms/start_button_display.h"
#include "ui/forms/texts.h"
#include "ui/forms/window_codec.h"

namespace veltrano {

void MainForm::FormCreate()
{
    if (!LoadSettings())
        return;
    // The box says not to enter subdirectories, so it is the inverse of Recurse, here and at the
    // start of a run.
    m_controls.setChecked(form1::JvCheckBox2, Settings.Recurse == 0);
    m_controls.setDrive(form1::JvDriveCombo1, Settings.Drive);
    m_controls.setChecked(form1::CheckBox1, Settings.TagToName != 0);
    // setChecked() runs the click handler only on a change: the box is designed checked, so a
    // stored TagToName of 1 would not trigger it.
    CheckBox1Click();
}

void MainForm::CheckBox1Click()
{
    const bool tagToName = m_controls.checked(form1::CheckBox1);
    m_controls.setText(form1::CheckBox1, tagToName ? kTagToNameCaption : kNameToTagCaption);
    Settings.TagToName = tagToName ? 1 : 0;
}

void MainForm::JvSpeedButton1Click()
{
    StartButtonDisplay display(m_controls, form1::JvSpeedButton1);
    RunSettings settings = runSettingsFrom(Settings);
    settings.tagToName = m_controls.checked(form1::CheckBox1);
    settings.recurse = !m_controls.checked(form1::JvCheckBox2);
    // Tag text in the user's code page, as the command line's default: names come out UTF-8.
    const auto codec = windowTagCodec();
    checkSeparator(codec.get(), Settings.Separator);
    // Only a raw pointer is passed on, so codec must stay alive until ProcessDirectory returns.
    settings.codec = codec.get();
    try {
        ProcessDirectory(m_controls.directory(form1::JvDirectoryListBox1), settings, fileSystem(),
                         display);
    } catch (...) {
        display.restore();
        throw;
    }
    display.finish();
    startProgram(Settings.RunProgram.value(), Settings.RunParams.value());
    messageBox(MessageBoxType::Plain, kCompletionText);
}

void MainForm::SpeedButton1Click()
{
    showSettingsWindow();
}

void MainForm::FormKeyUp(int virtualKey)
{
    if (virtualKey == kKeyF1)
        ShowAbout();
}

void MainForm::ShowAbout()
{
    messageBox(MessageBoxType::Information, aboutBoxText());
}

} // namespace veltrano
