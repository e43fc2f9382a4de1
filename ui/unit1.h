#pragma once

// The main window on Qt: the controls of the main window's table (ui/forms/layout.h) as Qt
// widgets, with the behaviour of MainForm (ui/forms/main_form.h). The window's object name is
// "Form1", each control's that of its member.

#include "ui/app/application.h"
#include "ui/controls/check_box.h"
#include "ui/controls/directory_list_box.h"
#include "ui/controls/drive_combo.h"
#include "ui/controls/panel.h"
#include "ui/controls/speed_button.h"
#include "ui/forms/main_form.h"
#include "ui/qt_controls.h"

#include <QIcon>
#include <QWidget>

class TForm1 : public QWidget, public veltrano::KeyPreview, public veltrano::MainForm {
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

    // F1, whatever modifiers are held, shows the About box (MainForm::FormKeyUp).
    void FormKeyUp(int key, Qt::KeyboardModifiers shift) override;

protected:
    void showSettingsWindow() override;

private:
    veltrano::QtControls m_controls;
};

// The About box's text, lines separated by CR LF.
QString aboutText();
// The program's icon, 16 x 16 and 32 x 32.
QIcon programIcon();
