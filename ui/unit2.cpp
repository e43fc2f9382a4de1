#include "ui/unit2.h"

#include "ui/unit1.h"

#include "engine/platform/filesystem.h"
#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "engine/tag_codec.h"
#include "engine/text.h"
#include "ui/app/ansi_text.h"
#include "ui/app/message_box.h"
#include "ui/app/window_codec.h"
#include "ui/app/window_style.h"

#include <QKeyEvent>
#include <QPixmap>

#include <optional>

using namespace veltrano;

namespace {

const QColor kWindowColour(212, 208, 200);
const QColor kEditColour(174, 174, 174);

template <typename Control>
Control* place(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

template <typename Control>
Control* place(QWidget* parent, const char* name, int left, int top, int width, int height,
               const QString& text)
{
    auto* control = place<Control>(parent, name, left, top, width, height);
    control->setText(text);
    return control;
}

void makeGrey(QWidget* edit)
{
    setColours(edit, kEditColour, Qt::black);
}

// The bytes to store for a control's text: those it was filled from while it still shows them
// (bytes that are not valid in the locale's encoding show as U+FFFD and would not come back),
// else its text in the locale's encoding.
std::string bytesFor(const QString& text, const TForm2::ShownText& shown)
{
    if (!shown.text.isEmpty() && text == shown.text)
        return shown.bytes;
    return toAnsi(text);
}

// A text field of the record, cut to its 255 bytes without leaving a partial UTF-8 character
// at the end.
void storeText(TShortString& field, const std::string& bytes)
{
    field.assign(cutUtf8(bytes, TShortString::kCapacity));
}

// The settings record's separator byte for the text entered, in the tags' code page (the
// window's tag encoding); nothing when the text is not one character the code page holds in
// one byte.
std::optional<std::uint8_t> separatorByte(const std::string& text)
{
    const auto codec = windowTagCodec();
    if (!codec)
        return text.size() == 1 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(text[0]))
                                : std::nullopt;
    return codec->singleByte(text);
}

// The text the separator byte stands for in names.
std::string separatorText(std::uint8_t byte)
{
    const auto codec = windowTagCodec();
    return codec ? codec->nameTextOf(byte) : std::string(1, static_cast<char>(byte));
}

std::uint8_t flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

TForm2::TForm2(TForm1* owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Настройка ..."));
    setFont(windowFont());
    setColours(this, kWindowColour, Qt::black);
    setFixedClientSize(this, 281, 385);
    createControls();
    if (owner)
        centreOnWindow(this, owner);
    runGuarded([this] { FormCreate(); });
}

void TForm2::createControls()
{
    Panel1 = place<TPanel>(this, "Panel1", 0, 0, 281, 385);
    Panel1->setBevels(TPanel::Bevel::Raised, TPanel::Bevel::Lowered);

    SpeedButton2 = place<TSpeedButton>(Panel1, "SpeedButton2", 224, 7, 47, 17);
    SpeedButton2->setCaption(QStringLiteral("About"));

    RadioButton1 =
        place<TRadioButton>(Panel1, "RadioButton1", 8, 8, 113, 17, QStringLiteral("Тэг >>> Имя"));

    GroupBox1 = place<TGroupBox>(Panel1, "GroupBox1", 8, 24, 265, 97);
    GroupBox1->setTitle(QStringLiteral(" Параметры замены имён "));
    CheckBox3 = place<TCheckBox>(GroupBox1, "CheckBox3", 8, 16, 251, 17,
                                 QStringLiteral("Заменить все пробелы в имени на знаки \"_\""));
    Label2 = place<TLabel>(GroupBox1, "Label2", 8, 40, 126, 13,
                           QStringLiteral("Добавлять в имя файла:"));
    CheckBox4 =
        place<TCheckBox>(GroupBox1, "CheckBox4", 24, 56, 97, 17, QStringLiteral("Имя артиста"));
    CheckBox5 = place<TCheckBox>(GroupBox1, "CheckBox5", 24, 72, 153, 17,
                                 QStringLiteral("Название композиции"));

    RadioButton2 =
        place<TRadioButton>(Panel1, "RadioButton2", 8, 128, 113, 17, QStringLiteral("Тэг <<< Имя"));

    GroupBox2 = place<TGroupBox>(Panel1, "GroupBox2", 8, 144, 265, 89);
    GroupBox2->setTitle(QStringLiteral(" Параметры замены тэгов "));
    CheckBox1 = place<TCheckBox>(GroupBox2, "CheckBox1", 8, 16, 209, 17,
                                 QStringLiteral("Изменять Уже сушествующий Тэг"));
    CheckBox2 = place<TCheckBox>(GroupBox2, "CheckBox2", 8, 32, 251, 17,
                                 QStringLiteral("Заменить все знаки \"_\" в имени на пробелы"));
    Label1 = place<TLabel>(GroupBox2, "Label1", 8, 56, 172, 26,
                           QStringLiteral("Разделитель Артиста и Названия\n"
                                          "          композиции в имени файла"));
    Edit1 = place<TEdit>(GroupBox2, "Edit1", 192, 60, 25, 17, QStringLiteral("-"));
    makeGrey(Edit1);
    Edit1->setHint(QStringLiteral("Если пусто то имя не делится."));

    GroupBox3 = place<TGroupBox>(Panel1, "GroupBox3", 8, 240, 265, 105);
    GroupBox3->setTitle(QStringLiteral(" Внешние модули "));
    CheckBox6 = place<TCheckBox>(GroupBox3, "CheckBox6", 8, 16, 185, 17,
                                 QStringLiteral("Запустить после обработки"));
    JvFilenameEdit1 = place<TJvFilenameEdit>(GroupBox3, "JvFilenameEdit1", 8, 32, 249, 19);
    makeGrey(JvFilenameEdit1);
    Label5 = place<TLabel>(GroupBox3, "Label5", 8, 56, 90, 13, QStringLiteral("с параметрами ..."));
    Edit2 = place<TEdit>(GroupBox3, "Edit2", 8, 72, 249, 19);
    makeGrey(Edit2);

    Label3 = place<TLabel>(Panel1, "Label3", 16, 358, 76, 13, QStringLiteral("Veltrano 1.0b"));
    SpeedButton1 = place<TSpeedButton>(Panel1, "SpeedButton1", 160, 352, 113, 25);
    SpeedButton1->setCaption(QStringLiteral("Применить"));
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    SpeedButton1->setGlyph(QPixmap(QStringLiteral(":/veltrano/apply.png")));

    // The designed state; setChecked() runs no handler for a state the control already has.
    RadioButton1->setChecked(true);
    CheckBox3->setChecked(true);
    CheckBox4->setChecked(true);
    CheckBox5->setChecked(true);
    CheckBox2->setChecked(true);
    GroupBox2->setEnabled(false);
    JvFilenameEdit1->setEnabled(false);
    Label5->setEnabled(false);
    Edit2->setEnabled(false);
    Label3->setEnabled(false);

    QWidget::setTabOrder(CheckBox3, CheckBox4);
    QWidget::setTabOrder(CheckBox4, CheckBox5);
    QWidget::setTabOrder(CheckBox5, CheckBox1);
    QWidget::setTabOrder(CheckBox1, CheckBox2);
    QWidget::setTabOrder(CheckBox2, Edit1);
    QWidget::setTabOrder(Edit1, RadioButton1);
    QWidget::setTabOrder(RadioButton1, RadioButton2);
    QWidget::setTabOrder(RadioButton2, JvFilenameEdit1);
    QWidget::setTabOrder(JvFilenameEdit1, Edit2);
    QWidget::setTabOrder(Edit2, CheckBox6);

    RadioButton1->setOnClick([this] { RadioButton1Click(); });
    RadioButton2->setOnClick([this] { RadioButton2Click(); });
    CheckBox6->setOnClick([this] { CheckBox6Click(); });
    SpeedButton1->setOnClick([this] { SpeedButton1Click(); });
    SpeedButton2->setOnClick([this] { SpeedButton2Click(); });
}

void TForm2::FormCreate()
{
    if (!fileSystem().fileExists(SettingsPath()))
        return;
    RadioButton1->setChecked(Settings.TagToName != 0);
    RadioButton2->setChecked(Settings.TagToName == 0);
    CheckBox3->setChecked(Settings.SpacesToUnderscores != 0);
    CheckBox2->setChecked(Settings.UnderscoresToSpaces != 0);
    CheckBox4->setChecked(Settings.AddArtist != 0);
    CheckBox5->setChecked(Settings.AddTitle != 0);
    CheckBox1->setChecked(Settings.OverwriteTag != 0);
    Edit1->clear();
    if (Settings.Separator != 0) {
        // Shown as the character it is in names; saved back as the byte it was.
        m_shownSeparator = {fromAnsi(separatorText(Settings.Separator)),
                            std::string(1, static_cast<char>(Settings.Separator))};
        Edit1->setText(m_shownSeparator.text);
    }
    JvFilenameEdit1->clear();
    Edit2->clear();
    if (!Settings.RunProgram.empty())
        showText(JvFilenameEdit1, m_shownProgram, Settings.RunProgram.value());
    if (!Settings.RunParams.empty())
        showText(Edit2, m_shownParams, Settings.RunParams.value());
    CheckBox6->setChecked(!Settings.RunProgram.empty());
}

void TForm2::showText(QLineEdit* edit, ShownText& shown, const std::string& bytes)
{
    shown = {fromAnsi(bytes), bytes};
    edit->setText(shown.text);
}

void TForm2::RadioButton1Click()
{
    RadioButton1->setChecked(true);
    GroupBox1->setEnabled(true);
    GroupBox2->setEnabled(false);
}

void TForm2::RadioButton2Click()
{
    RadioButton2->setChecked(true);
    GroupBox1->setEnabled(false);
    GroupBox2->setEnabled(true);
}

void TForm2::CheckBox6Click()
{
    const bool on = CheckBox6->isChecked();
    JvFilenameEdit1->setEnabled(on);
    Edit2->setEnabled(on);
    Label5->setEnabled(on);
}

void TForm2::SpeedButton1Click()
{
    // A separator the tags' code page cannot hold in one byte would match nothing it was meant
    // to: it is refused before anything is stored.
    std::uint8_t separatorInRecord = 0;
    const QString separatorEntered = Edit1->text();
    if (!m_shownSeparator.text.isEmpty() && separatorEntered == m_shownSeparator.text) {
        separatorInRecord = static_cast<std::uint8_t>(m_shownSeparator.bytes.front());
    } else if (!separatorEntered.isEmpty()) {
        // The separator is the first character entered, as it always was.
        const QString first =
            separatorEntered.left(separatorEntered.at(0).isHighSurrogate() ? 2 : 1);
        const auto byte = separatorByte(toAnsi(first));
        if (!byte) {
            showWarningBox(QStringLiteral("Разделитель \"%1\" нельзя записать одним знаком "
                                          "кодировки тэгов (%2). Введите другой знак.")
                               .arg(first, QString::fromStdString(defaultTagEncoding())));
            return;
        }
        separatorInRecord = *byte;
    }
    Settings.TagToName = flag(RadioButton1->isChecked());
    Settings.SpacesToUnderscores = flag(CheckBox3->isChecked());
    Settings.UnderscoresToSpaces = flag(CheckBox2->isChecked());
    Settings.Recurse = flag(!m_owner->JvCheckBox2->isChecked());
    Settings.AddArtist = flag(CheckBox4->isChecked());
    Settings.AddTitle = flag(CheckBox5->isChecked());
    Settings.OverwriteTag = flag(CheckBox1->isChecked());
    Settings.Drive = m_owner->JvDriveCombo1->drive();
    Settings.Separator = separatorInRecord;
    storeText(Settings.RunProgram, bytesFor(JvFilenameEdit1->text(), m_shownProgram));
    storeText(Settings.RunParams, bytesFor(Edit2->text(), m_shownParams));

    SaveSettings();
    if (fileSystem().fileExists(SettingsPath()))
        showWarningBox(QStringLiteral("Программа настроена!!!"));
    accept();
}

void TForm2::SpeedButton2Click()
{
    m_owner->ShowAbout();
}

void TForm2::FormKeyUp(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Escape)
        reject();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
