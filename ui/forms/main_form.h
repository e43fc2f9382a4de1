#pragma once

// The main window's behaviour, whatever toolkit draws it: drive, directory, direction and
// recursion are chosen on its controls (layout.h, form1), and Start runs the conversion over
// the directory shown. Its creation loads the settings file. Each toolkit's main window
// (TForm1) derives from it, builds the controls from the table and hands them over as
// FormControls.

#include "ui/forms/form_controls.h"

namespace veltrano {

// Virtual-key codes of the keys the windows handle.
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 112;

class MainForm {
public:
    explicit MainForm(FormControls& controls) : m_controls(controls) {}
    virtual ~MainForm() = default;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    FormControls& controls() const { return m_controls; }

    // Loads the settings and sets the controls from them; without a settings file (the warning
    // has been shown) every control keeps its designed state. Raises IoError from loading or
    // from a stored drive that cannot be reached; the steps after it are skipped.
    void FormCreate();
    // Caption and Settings.TagToName follow the direction switch.
    void CheckBox1Click();
    // Start: runs over the directory shown, then starts the configured program and reports
    // completion. A run that an error ends restores the button and raises; nothing is
    // started and no completion is reported.
    void JvSpeedButton1Click();
    // Shows the settings window modally.
    void SpeedButton1Click();
    // F1 (kKeyF1), whatever modifiers are held, shows the About box.
    void FormKeyUp(int virtualKey);
    void ShowAbout();

protected:
    // Creates the settings window on this window, shows it modally and destroys it when it
    // closes.
    virtual void showSettingsWindow() = 0;

private:
    FormControls& m_controls;
};

} // namespace veltrano
