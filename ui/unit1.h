#pragma once

// The main window: drive, directory, direction and recursion are chosen here, and Start runs
// the conversion over the directory shown. Its creation loads the settings file. The window's
// object name is "Form1", each control's that of its member.

#include "ui/app/application.h"
#include "ui/controls/check_box.h"
#include "ui/controls/directory_list_box.h"
#include "ui/controls/drive_combo.h"
#include "ui/controls/panel.h"
#include "ui/controls/speed_button.h"

#include <QWidget>

class TForm1 : public QWidget, public veltrano::KeyPreview {
public:
    // Creates the controls in their designed state, then runs FormCreate through the general
    // error handler: an error there is reported and the window is still created.
    explicit TForm1(QWidget* parent = nullptr);

    veltrano::TJvDriveCombo* JvDriveCombo1;
    veltrano::TJvDirectoryListBox* JvDirectoryListBox1;
    veltrano::TJvPanel* JvPanel1;
    veltrano::TJvCheckBox* JvCheckBox2; // "Незаходить в подкаталоги": checked = stay
    veltrano::TCheckBox* CheckBox1;           // the direction: checked = rename after the tag
    veltrano::TSpeedButton* SpeedButton1;     // opens the settings window
    veltrano::TJvSpeedButton* JvSpeedButton1; // Start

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
    // F1, whatever modifiers are held, shows the About box.
    void FormKeyUp(int key, Qt::KeyboardModifiers shift) override;
    void ShowAbout();
};

// The About box's text, lines separated by CR LF.
QString aboutText();
// The program's icon, 16 x 16 and 32 x 32.
QIcon programIcon();
