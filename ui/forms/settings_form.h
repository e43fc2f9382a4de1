#pragma once

// The settings window's behaviour, whatever toolkit draws it: shows Settings on its controls
// (layout.h, form2), and on Apply fills all of Settings from them and two controls of the main
// window, then writes the settings file. Each toolkit's settings window (TForm2) derives from
// it; it is created by the main window for each opening, shown modally and destroyed when it
// closes; nothing is stored unless Apply is pressed.

#include "ui/forms/form_controls.h"

#include <string>

namespace veltrano {

class MainForm;

class SettingsForm {
public:
    SettingsForm(FormControls& controls, MainForm& owner) : m_controls(controls), m_owner(owner) {}
    virtual ~SettingsForm() = default;
    SettingsForm(const SettingsForm&) = delete;
    SettingsForm& operator=(const SettingsForm&) = delete;

    // Shows Settings in the controls, but only when a settings file exists; otherwise every
    // control keeps its designed state. The values come from Settings in memory, not the file.
    // The separator is shown as the character it is in names; with a tag encoding unknown here,
    // as its byte in the system's code page.
    void FormCreate();
    // The direction: only the group box of the chosen direction can be edited.
    void RadioButton1Click();
    void RadioButton2Click();
    // The program and its parameters can be edited only while "start after processing" is on;
    // their texts stay while they are disabled.
    void CheckBox6Click();
    // Apply: fills Settings, saves it, confirms and closes. Texts are stored as the system's
    // 8-bit bytes (its ANSI code page), cut to 255 bytes without a partial UTF-8 character at
    // the end; a text still as FormCreate showed it keeps the bytes it came from, even bytes
    // the code page cannot show. An unknown tag encoding, a separator the tags' code page cannot
    // hold in one byte, or a text the system's code page cannot hold is refused with a warning:
    // nothing is stored and the window stays open. An IoError from saving is raised: the
    // general error handler shows it, no confirmation appears and the window stays open, with
    // Settings already holding the new values.
    void SpeedButton1Click();
    // About: the main window's About box.
    void SpeedButton2Click();
    // Esc (kKeyEscape), with any modifiers, closes the window without applying.
    void FormKeyUp(int virtualKey);

    // A text as FormCreate put it into an edit (as the edit gives it back), with the bytes it
    // came from.
    struct ShownText {
        std::string text;
        std::string bytes;
    };

protected:
    // Closes the window; applied tells whether Apply closed it.
    virtual void closeWindow(bool applied) = 0;

private:
    void showText(int edit, ShownText& shown, const std::string& text, const std::string& bytes);

    FormControls& m_controls;
    MainForm& m_owner;
    ShownText m_shownSeparator;
    ShownText m_shownProgram;
    ShownText m_shownParams;
};

} // namespace veltrano
