/*
 * Holds both windows as constant tables and hands them out as WindowDesign views. A row's position
 * is its identity: parents and tab orders refer to rows by the enumerators of form1 and form2, so
 * a row and its enumerator must be added, moved or removed together. Containers stand before the
 * controls they hold, so a container's row number is lower than that of its contents. Places add
 * up through the containers: CheckBox3 at 8, 16 in GroupBox1 at 8, 24 of Panel1 at 0, 0 lies at
 * 16, 40 in the settings window.
 */
#include "ui/forms/layout.h"

namespace veltrano {

namespace {

// The rows keep the address of these colours, not a copy, so they must live as long as the tables
// do.
constexpr Rgb kGrey{174, 174, 174};
constexpr Rgb kBlack{0, 0, 0};

using K = ControlKind;

// Rows in the order of form1's names.
const ControlDesign kMainControls[] = {
    {"JvDriveCombo1", K::DriveCombo, kWindow, 0, 0, 208, 22, "", false, true, false, &kGrey,
     &kBlack},
    {"JvDirectoryListBox1", K::DirectoryList, kWindow, 0, 22, 208, 223, "", false, true, false,
     &kGrey, &kBlack},
    {"JvPanel1", K::Panel, kWindow, 0, 245, 208, 73},
    {"JvCheckBox2", K::CheckBox, form1::JvPanel1, 8, 8, 169, 17, "Незаходить в подкаталоги", true},
    {"CheckBox1", K::CheckBox, form1::JvPanel1, 8, 24, 97, 17, "Тэг >>> Имя", true},
    {"SpeedButton1", K::SpeedButton, form1::JvPanel1, 179, 8, 23, 22, "", false, true, false,
     nullptr, nullptr, Glyph::SettingsButton},
    {"JvSpeedButton1", K::SpeedButton, form1::JvPanel1, 8, 43, 193, 22, "Start", false, true, true},
};

// Not the row order: the directory list comes before the drive selector above it. The panel and
// the two speed buttons are left out, the latter because they take no keyboard focus.
const int kMainTabOrder[] = {form1::JvDirectoryListBox1, form1::JvDriveCombo1, form1::JvCheckBox2,
                             form1::CheckBox1};

// Rows in the order of form2's names; places are relative to the container.
const ControlDesign kSettingsControls[] = {
    {"Panel1", K::Panel, kWindow, 0, 0, 281, 385, "", false, true, false, nullptr, nullptr,
     Glyph::None, nullptr, true},
    {"SpeedButton2", K::SpeedButton, form2::Panel1, 224, 7, 47, 17, "About"},
    {"RadioButton1", K::RadioButton, form2::Panel1, 8, 8, 113, 17, "Тэг >>> Имя", true},
    {"GroupBox1", K::GroupBox, form2::Panel1, 8, 24, 265, 97, " Параметры замены имён "},
    {"CheckBox3", K::CheckBox, form2::GroupBox1, 8, 16, 251, 17,
     "Заменить все пробелы в имени на знаки \"_\"", true},
    {"Label2", K::Label, form2::GroupBox1, 8, 40, 126, 13, "Добавлять в имя файла:"},
    {"CheckBox4", K::CheckBox, form2::GroupBox1, 24, 56, 97, 17, "Имя артиста", true},
    {"CheckBox5", K::CheckBox, form2::GroupBox1, 24, 72, 153, 17, "Название композиции", true},
    {"RadioButton2", K::RadioButton, form2::Panel1, 8, 128, 113, 17, "Тэг <<< Имя"},
    {"GroupBox2", K::GroupBox, form2::Panel1, 8, 144, 265, 89, " Параметры замены тэгов ", false,
     false},
    {"CheckBox1", K::CheckBox, form2::GroupBox2, 8, 16, 209, 17, "Изменять Уже сушествующий Тэг"},
    {"CheckBox2", K::CheckBox, form2::GroupBox2, 8, 32, 251, 17,
     "Заменить все знаки \"_\" в имени на пробелы", true},
    {"Label1", K::Label, form2::GroupBox2, 8, 56, 172, 26,
     "Разделитель Артиста и Названия\n          композиции в имени файла"},
    {"Edit1", K::Edit, form2::GroupBox2, 192, 60, 25, 17, "-", false, true, false, &kGrey, &kBlack,
     Glyph::None, "Если пусто то имя не делится."},
    {"GroupBox3", K::GroupBox, form2::Panel1, 8, 240, 265, 105, " Внешние модули "},
    {"CheckBox6", K::CheckBox, form2::GroupBox3, 8, 16, 185, 17, "Запустить после обработки"},
    {"JvFilenameEdit1", K::FilenameEdit, form2::GroupBox3, 8, 32, 249, 19, "", false, false, false,
     &kGrey, &kBlack},
    {"Label5", K::Label, form2::GroupBox3, 8, 56, 90, 13, "с параметрами ...", false, false},
    {"Edit2", K::Edit, form2::GroupBox3, 8, 72, 249, 19, "", false, false, false, &kGrey, &kBlack},
    {"Label3", K::Label, form2::Panel1, 16, 358, 76, 13, "Veltrano 1.0b", false, false},
    {"SpeedButton1", K::SpeedButton, form2::Panel1, 160, 352, 113, 25, "Применить", false, true,
     true, nullptr, nullptr, Glyph::ApplyButton},
};

// Goes group by group rather than down the window: the contents of GroupBox1 and GroupBox2, then
// the two radio buttons, then GroupBox3 with its check box last. Controls that start disabled,
// such as Edit2, are listed too, since they can be enabled later.
const int kSettingsTabOrder[] = {form2::CheckBox3,    form2::CheckBox4,    form2::CheckBox5,
                                 form2::CheckBox1,    form2::CheckBox2,    form2::Edit1,
                                 form2::RadioButton1, form2::RadioButton2, form2::JvFilenameEdit1,
                                 form2::Edit2,        form2::CheckBox6};

// Catches a row or enumerator added on one side only. It compares counts, 7 here and 21 below, so
// two rows in swapped order still compile and would give each control the other's design.
static_assert(std::size(kMainControls) == form1::kCount);
static_assert(std::size(kSettingsControls) == form2::kCount);

} // namespace

const WindowDesign& mainWindowDesign()
{
    // The spans view the tables above without copying them. The rows fill the client area exactly:
    // 22 for the drive selector, 223 for the list and 73 for the panel make 318.
    static const WindowDesign design{"Form1",       "Veltrano  v 1.0b", 208,
                                     318,           {78, 64, 170},      {255, 255, 0},
                                     kMainControls, kMainTabOrder};
    return design;
}

const WindowDesign& settingsWindowDesign()
{
    static const WindowDesign design{
        "Form2",           "Настройка ...",  281, 385, {212, 208, 200}, kBlack,
        kSettingsControls, kSettingsTabOrder};
    return design;
}

} // namespace veltrano
