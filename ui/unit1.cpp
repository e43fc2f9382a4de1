#include "ui/unit1.h"

#include "engine/directory_run.h"
#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "engine/tag_codec.h"
#include "ui/app/message_box.h"
#include "ui/app/program_launch.h"
#include "ui/app/window_codec.h"
#include "ui/app/window_style.h"
#include "ui/start_button_display.h"
#include "ui/unit2.h"

#include <QIcon>
#include <QStringList>

using namespace veltrano;

namespace {

const QColor kWindowColour(78, 64, 170);
const QColor kCaptionColour(Qt::yellow);
const QColor kListColour(174, 174, 174);

const QString kTagToNameCaption = QStringLiteral("Тэг >>> Имя");
const QString kNameToTagCaption = QStringLiteral("Тэг <<< Имя");
const QString kCompletion = QStringLiteral("Обработка завершена.");

} // namespace

QString aboutText()
{
    const QStringList lines = {
        QStringLiteral("Veltrano, что это?!"),
        QStringLiteral("Это программа которая может переименовывать  MP3 "),
        QStringLiteral("файлы по содержанию их тэгов или изменять тэги в "),
        QStringLiteral("зависимости от имени файла. Программа разработана "),
        QStringLiteral("для работы с группами MP3 файлов и работает как "),
        QStringLiteral("сканер."),
        QString(),
        QStringLiteral("ВНИМАНИЕ !!!!"),
        QString(),
        QStringLiteral("ПРОГРАММА РАСПРОСТРАНЯЕТСЯ \"КАК ЕСТЬ\", БЕЗ КАКИХ-ЛИБО ГАРАНТИЙ."),
        QStringLiteral("ОНА ПЕРЕИМЕНОВЫВАЕТ ФАЙЛЫ И ИЗМЕНЯЕТ ИХ ТЭГИ: ПЕРЕД ОБРАБОТКОЙ"),
        QStringLiteral("СДЕЛАЙТЕ КОПИЮ. АВТОРЫ НЕ ОТВЕЧАЮТ ЗА ПОТЕРЮ ИЛИ ПОРЧУ ДАННЫХ."),
        QString(),
        QStringLiteral("Вопросы и замечания: в трекере задач проекта Veltrano."),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/veltrano/veltrano-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/veltrano/veltrano-32.png"), QSize(32, 32));
    return icon;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Veltrano  v 1.0b"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedClientSize(this, 208, 318);
    setFont(windowFont());
    setColours(this, kWindowColour, kCaptionColour);
    setAutoFillBackground(true);

    JvDriveCombo1 = new TJvDriveCombo(this);
    JvDriveCombo1->setObjectName(QStringLiteral("JvDriveCombo1"));
    JvDriveCombo1->setGeometry(0, 0, 208, 22);
    setColours(JvDriveCombo1, kListColour, Qt::black);

    JvDirectoryListBox1 = new TJvDirectoryListBox(this);
    JvDirectoryListBox1->setObjectName(QStringLiteral("JvDirectoryListBox1"));
    JvDirectoryListBox1->setGeometry(0, 22, 208, 223);
    setColours(JvDirectoryListBox1, kListColour, Qt::black);
    JvDriveCombo1->setDirList(JvDirectoryListBox1);

    JvPanel1 = new TJvPanel(this);
    JvPanel1->setObjectName(QStringLiteral("JvPanel1"));
    JvPanel1->setGeometry(0, 245, 208, 73);

    JvCheckBox2 = new TJvCheckBox(JvPanel1);
    JvCheckBox2->setObjectName(QStringLiteral("JvCheckBox2"));
    JvCheckBox2->setGeometry(8, 8, 169, 17);
    JvCheckBox2->setText(QStringLiteral("Незаходить в подкаталоги"));
    JvCheckBox2->setChecked(true);

    CheckBox1 = new TCheckBox(JvPanel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 24, 97, 17);
    CheckBox1->setText(kTagToNameCaption);
    CheckBox1->setChecked(true);
    CheckBox1->setOnClick([this] { CheckBox1Click(); });

    SpeedButton1 = new TSpeedButton(JvPanel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(179, 8, 23, 22);
    SpeedButton1->setGlyph(QPixmap(QStringLiteral(":/veltrano/settings.png")));
    SpeedButton1->setOnClick([this] { SpeedButton1Click(); });

    JvSpeedButton1 = new TJvSpeedButton(JvPanel1);
    JvSpeedButton1->setObjectName(QStringLiteral("JvSpeedButton1"));
    JvSpeedButton1->setGeometry(8, 43, 193, 22);
    QFont bold = font();
    bold.setBold(true);
    JvSpeedButton1->setFont(bold);
    JvSpeedButton1->setCaption(QStringLiteral("Start"));
    JvSpeedButton1->setOnClick([this] { JvSpeedButton1Click(); });

    setTabOrder(JvDirectoryListBox1, JvDriveCombo1);
    setTabOrder(JvDriveCombo1, JvCheckBox2);
    setTabOrder(JvCheckBox2, CheckBox1);
    JvDirectoryListBox1->setFocus();

    centreOnScreen(this);
    runGuarded([this] { FormCreate(); });
}

void TForm1::FormCreate()
{
    if (!LoadSettings())
        return;
    JvCheckBox2->setChecked(Settings.Recurse == 0);
    JvDriveCombo1->setDrive(Settings.Drive);
    CheckBox1->setChecked(Settings.TagToName != 0);
    CheckBox1Click();
}

void TForm1::CheckBox1Click()
{
    CheckBox1->setText(CheckBox1->isChecked() ? kTagToNameCaption : kNameToTagCaption);
    Settings.TagToName = CheckBox1->isChecked() ? 1 : 0;
}

void TForm1::JvSpeedButton1Click()
{
    StartButtonDisplay display(*JvSpeedButton1, *this);
    RunSettings settings = runSettingsFrom(Settings);
    settings.tagToName = CheckBox1->isChecked();
    settings.recurse = !JvCheckBox2->isChecked();
    // Tag text in the user's code page, as the command line's default: names come out UTF-8.
    const auto codec = windowTagCodec();
    settings.codec = codec.get();
    try {
        ProcessDirectory(JvDirectoryListBox1->directory(), settings, display);
    } catch (...) {
        display.restore();
        throw;
    }
    display.finish();
    launchProgram(Settings.RunProgram.value(), Settings.RunParams.value());
    showPlainBox(kCompletion);
}

void TForm1::SpeedButton1Click()
{
    TForm2 settings(this);
    settings.exec();
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_F1)
        ShowAbout();
}

void TForm1::ShowAbout()
{
    showInformationBox(aboutText());
}
