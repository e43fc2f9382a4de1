/*
 * Builds the settings dialog from its design table and hands its clicks and keys to SettingsForm.
 * The constructor creates and connects the controls before it runs FormCreate(), which therefore
 * finds them all in place. The form code ends the dialog through closeWindow(), which turns its
 * answer into the dialog's result.
 */
#include "ui/unit2.h"

#include "ui/app/window_style.h"
#include "ui/unit1.h"

#include <QKeyEvent>

using namespace veltrano;

// SettingsForm receives m_controls before that member is constructed and may only keep the
// reference in its constructor.
TForm2::TForm2(TForm1* owner)
    : QDialog(owner), SettingsForm(m_controls, *owner), m_controls(*this, &settingsWindowDesign())
{
    applyWindowDesign(*this, settingsWindowDesign());
    createControls();
    centreOnWindow(this, owner);
    runGuarded([this] { FormCreate(); });
}

void TForm2::createControls()
{
    // create() puts a control into the widget of its row's parent, so a container has to be
    // created before the controls inside it.
    Panel1 = m_controls.create<TPanel>(form2::Panel1);
    SpeedButton2 = m_controls.create<TSpeedButton>(form2::SpeedButton2);
    RadioButton1 = m_controls.create<TRadioButton>(form2::RadioButton1);
    GroupBox1 = m_controls.create<TGroupBox>(form2::GroupBox1);
    CheckBox3 = m_controls.create<TCheckBox>(form2::CheckBox3);
    Label2 = m_controls.create<TLabel>(form2::Label2);
    CheckBox4 = m_controls.create<TCheckBox>(form2::CheckBox4);
    CheckBox5 = m_controls.create<TCheckBox>(form2::CheckBox5);
    RadioButton2 = m_controls.create<TRadioButton>(form2::RadioButton2);
    GroupBox2 = m_controls.create<TGroupBox>(form2::GroupBox2);
    CheckBox1 = m_controls.create<TCheckBox>(form2::CheckBox1);
    CheckBox2 = m_controls.create<TCheckBox>(form2::CheckBox2);
    Label1 = m_controls.create<TLabel>(form2::Label1);
    Edit1 = m_controls.create<TEdit>(form2::Edit1);
    GroupBox3 = m_controls.create<TGroupBox>(form2::GroupBox3);
    CheckBox6 = m_controls.create<TCheckBox>(form2::CheckBox6);
    JvFilenameEdit1 = m_controls.create<TJvFilenameEdit>(form2::JvFilenameEdit1);
    Label5 = m_controls.create<TLabel>(form2::Label5);
    Edit2 = m_controls.create<TEdit>(form2::Edit2);
    Label3 = m_controls.create<TLabel>(form2::Label3);
    SpeedButton1 = m_controls.create<TSpeedButton>(form2::SpeedButton1);
    // The designed state; setChecked() runs no handler for a state the control already has.
    m_controls.finishDesign();

    RadioButton1->setOnClick([this] { RadioButton1Click(); });
    RadioButton2->setOnClick([this] { RadioButton2Click(); });
    CheckBox6->setOnClick([this] { CheckBox6Click(); });
    SpeedButton1->setOnClick([this] { SpeedButton1Click(); });
    SpeedButton2->setOnClick([this] { SpeedButton2Click(); });
}

void TForm2::FormKeyUp(int key, Qt::KeyboardModifiers)
{
    SettingsForm::FormKeyUp(virtualKeyOf(key));
}

void TForm2::closeWindow(bool applied)
{
    // Either call ends exec(); they differ in the result it returns.
    if (applied)
        accept();
    else
        reject();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // QDialog would call reject() on the press, and the window would be closed before the release
    // that FormKeyUp() waits for.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
