#pragma once

// The settings window on Qt: the controls of the settings window's table (ui/forms/layout.h) as
// Qt widgets, with the behaviour of SettingsForm (ui/forms/settings_form.h). The window's
// object name is "Form2", each control's that of its member.

#include "ui/app/application.h"
#include "ui/controls/check_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/filename_edit.h"
#include "ui/controls/group_box.h"
#include "ui/controls/label.h"
#include "ui/controls/panel.h"
#include "ui/controls/radio_button.h"
#include "ui/controls/speed_button.h"
#include "ui/forms/settings_form.h"
#include "ui/qt_controls.h"

#include <QDialog>

class TForm1;

class TForm2 : public QDialog, public veltrano::KeyPreview, public veltrano::SettingsForm {
public:
    // Builds the window on owner (the main window, centred on it) and runs FormCreate; an error
    // there is shown by the general error handler and the window is still created.
    explicit TForm2(TForm1* owner);

    // Esc, with any modifiers, closes the window without applying (SettingsForm::FormKeyUp).
    void FormKeyUp(int key, Qt::KeyboardModifiers shift) override;

    veltrano::TPanel* Panel1;
    veltrano::TSpeedButton* SpeedButton2;
    veltrano::TRadioButton* RadioButton1;
    veltrano::TGroupBox* GroupBox1;
    veltrano::TCheckBox* CheckBox3;
    veltrano::TLabel* Label2;
    veltrano::TCheckBox* CheckBox4;
    veltrano::TCheckBox* CheckBox5;
    veltrano::TRadioButton* RadioButton2;
    veltrano::TGroupBox* GroupBox2;
    veltrano::TCheckBox* CheckBox1;
    veltrano::TCheckBox* CheckBox2;
    veltrano::TLabel* Label1;
    veltrano::TEdit* Edit1;
    veltrano::TGroupBox* GroupBox3;
    veltrano::TCheckBox* CheckBox6;
    veltrano::TJvFilenameEdit* JvFilenameEdit1;
    veltrano::TLabel* Label5;
    veltrano::TEdit* Edit2;
    veltrano::TLabel* Label3;
    veltrano::TSpeedButton* SpeedButton1;

protected:
    void closeWindow(bool applied) override;
    // Esc is left to FormKeyUp, which acts on the key's release.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();

    veltrano::QtControls m_controls;
};
