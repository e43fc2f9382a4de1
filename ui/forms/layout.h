#pragma once

// The two windows as data: each window's size, caption, colours and font, and a table of its
// controls (name, kind, container, place and size, caption, designed state, colours, picture)
// and tab order. Both toolkits build the windows from these tables, and the tests check the
// built windows against them. A control is named by its row: form1::CheckBox1 is the row of
// the main window's CheckBox1.

#include <cstdint>
#include <span>

namespace veltrano {

enum class ControlKind {
    DriveCombo,    // drive selector linked to the window's directory list
    DirectoryList, // directory list
    Panel,
    CheckBox,
    RadioButton,
    GroupBox,
    Label,
    Edit,         // one-line edit
    FilenameEdit, // one-line edit with a browse button
    SpeedButton,  // flat button, caption and/or picture
};

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class Glyph { None, SettingsButton, ApplyButton };

struct ControlDesign {
    const char* name;
    ControlKind kind;
    int parent; // the containing control's row, or kWindow
    int left, top, width, height;
    const char* caption = ""; // UTF-8; "\n" breaks a label's lines
    bool checked = false;
    bool enabled = true;
    bool bold = false;
    const Rgb* background = nullptr; // the container's colours when null
    const Rgb* textColour = nullptr;
    Glyph glyph = Glyph::None;
    const char* hint = nullptr;
    bool bevelled = false; // a panel's raised inner and lowered outer bevel
};

constexpr int kWindow = -1;

struct WindowDesign {
    const char* name;
    const char* caption;
    int clientWidth, clientHeight;
    Rgb background;
    Rgb textColour;
    std::span<const ControlDesign> controls;
    std::span<const int> tabOrder; // the controls that take the focus with Tab, in order
};

// The windows' font: "MS Sans Serif", 11 pixels high (8 points at 96 dots per inch).
inline constexpr const char* kFontFamily = "MS Sans Serif";
inline constexpr int kFontPixels = 11;
inline constexpr int kFontPoints = 8;

namespace form1 {
enum : int {
    JvDriveCombo1,
    JvDirectoryListBox1,
    JvPanel1,
    JvCheckBox2,
    CheckBox1,
    SpeedButton1,
    JvSpeedButton1,
    kCount
};
} // namespace form1

namespace form2 {
enum : int {
    Panel1,
    SpeedButton2,
    RadioButton1,
    GroupBox1,
    CheckBox3,
    Label2,
    CheckBox4,
    CheckBox5,
    RadioButton2,
    GroupBox2,
    CheckBox1,
    CheckBox2,
    Label1,
    Edit1,
    GroupBox3,
    CheckBox6,
    JvFilenameEdit1,
    Label5,
    Edit2,
    Label3,
    SpeedButton1,
    kCount
};
} // namespace form2

const WindowDesign& mainWindowDesign();
const WindowDesign& settingsWindowDesign();

} // namespace veltrano
