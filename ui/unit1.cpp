/*
 * Builds the main window from its design table and hands its clicks and keys to MainForm. The
 * constructor creates the controls, gives them their designed state, connects the clicks and only
 * then runs FormCreate(), so that the form code finds a complete window.
 */
#include "ui/unit1.h"

#include "ui/app/window_style.h"
#include "ui/forms/texts.h"
#include "ui/unit2.h"

using namespace veltrano;

QString aboutText()
{
    return QString::fromStdString(aboutBoxText());
}

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/veltrano/veltrano-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/veltrano/veltrano-32.png"), QSize(32, 32));
    return icon;
}

// MainForm is a base class and receives m_controls before that member is constructed, so its
// constructor may keep the reference but not use it.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent), MainForm(m_controls), m_controls(*this, &mainWindowDesign())
{
    applyWindowDesign(*this, mainWindowDesign());
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setAutoFillBackground(true);

    JvDriveCombo1 = m_controls.create<TJvDriveCombo>(form1::JvDriveCombo1);
    JvDirectoryListBox1 = m_controls.create<TJvDirectoryListBox>(form1::JvDirectoryListBox1);
    JvDriveCombo1->setDirList(JvDirectoryListBox1);
    JvPanel1 = m_controls.create<TJvPanel>(form1::JvPanel1);
    JvCheckBox2 = m_controls.create<TJvCheckBox>(form1::JvCheckBox2);
    CheckBox1 = m_controls.create<TCheckBox>(form1::CheckBox1);
    SpeedButton1 = m_controls.create<TSpeedButton>(form1::SpeedButton1);
    JvSpeedButton1 = m_controls.create<TJvSpeedButton>(form1::JvSpeedButton1);
    // Comes before the handlers are connected, so that setting a designed check runs none of them.
    m_controls.finishDesign();

    CheckBox1->setOnClick([this] { CheckBox1Click(); });
    SpeedButton1->setOnClick([this] { SpeedButton1Click(); });
    JvSpeedButton1->setOnClick([this] {
        // A close asked for during the run is carried out after it, its messages included.
        const CloseAfterCommand closing(*this);
        runGuarded([this] { JvSpeedButton1Click(); });
    });
    JvDirectoryListBox1->setFocus();

    centreOnScreen(this);
    runGuarded([this] { FormCreate(); });
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers)
{
    MainForm::FormKeyUp(virtualKeyOf(key));
}

void TForm1::showSettingsWindow()
{
    // exec() returns when the window is closed, and the window is destroyed with this scope.
    TForm2 settings(this);
    settings.exec();
}
