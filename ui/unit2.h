#pragma once

// The settings window: shows Settings, and on Apply fills all of Settings from its controls and
// two controls of the main window, then writes the settings file. Created by the main window
// for each opening, shown modally and destroyed when it closes; nothing is stored unless Apply
// is pressed. The window's object name is "Form2", each control's that of its member.

#include "ui/app/application.h"
#include "ui/controls/check_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/filename_edit.h"
#include "ui/controls/group_box.h"
#include "ui/controls/label.h"
#include "ui/controls/panel.h"
#include "ui/controls/radio_button.h"
#include "ui/controls/speed_button.h"

#include <QDialog>
#include <QString>

#include <string>

class TForm1;

class TForm2 : public QDialog, public veltrano::KeyPreview {
public:
    // Builds the window on owner (the main window, centred on it) and runs FormCreate; an error
    // there is shown by the general error handler and the window is still created.
    explicit TForm2(TForm1* owner);

    // Shows Settings in the controls, but only when a settings file exists; otherwise every
    // control keeps its designed state. The values come from Settings in memory, not the file.
    void FormCreate();
    // The direction: only the group box of the chosen direction can be edited.
    void RadioButton1Click();
    void RadioButton2Click();
    // The program and its parameters can be edited only while "start after processing" is on;
    // their texts stay while they are disabled.
    void CheckBox6Click();
    // Apply: fills Settings, saves it, confirms and closes. Texts are stored as the locale's
    // 8-bit bytes, cut to 255 bytes without a partial UTF-8 character at the end; a text still
    // as FormCreate showed it keeps the bytes it came from, even bytes the locale cannot show.
    // An IoError from saving is raised: the general error handler shows it, no confirmation
    // appears and the window stays open, with Settings already holding the new values.
    void SpeedButton1Click();
    // About: the main window's About box.
    void SpeedButton2Click();
    // Esc, with any modifiers, closes the window without applying.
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

    // A text as FormCreate put it into an edit, with the bytes it came from.
    struct ShownText {
        QString text;
        std::string bytes;
    };

protected:
    // Esc is left to FormKeyUp, which acts on the key's release.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void showText(QLineEdit* edit, ShownText& shown, const std::string& bytes);

    TForm1* m_owner;
    ShownText m_shownSeparator;
    ShownText m_shownProgram;
    ShownText m_shownParams;
};
