#pragma once

// What the windows' handlers may do to their controls, whatever toolkit draws them: each
// toolkit's window implements it over its own controls (the Qt ones on Linux, the Win32 ones on
// Windows). A control is named by its row in the window's table (layout.h); texts are UTF-8.

#include <cstdint>
#include <string>

namespace veltrano {

class FormControls {
public:
    virtual ~FormControls() = default;

    // The caption of a button, check box, radio button, label or group box, or the text of an
    // edit.
    virtual std::string text(int control) const = 0;
    virtual void setText(int control, const std::string& text) = 0;
    // A check box's or radio button's state. Setting it runs the control's click handler when
    // the state changes (a radio button's only when it becomes checked), as a click would;
    // an error of that handler is raised into the caller.
    virtual bool checked(int control) const = 0;
    virtual void setChecked(int control, bool checked) = 0;
    // A disabled container disables what it holds.
    virtual bool enabled(int control) const = 0;
    virtual void setEnabled(int control, bool enabled) = 0;
    virtual void setFocus(int control) = 0;
    // Paints the whole window at once, outside the message loop.
    virtual void repaint() = 0;

    // The drive selector's items: the letter of the selected drive, and selecting one. A letter
    // it does not list, or the one selected, changes nothing; selecting moves the linked
    // directory list to the drive and raises IoError when the drive cannot be reached.
    virtual std::uint8_t drive(int control) const = 0;
    virtual void setDrive(int control, std::uint8_t letter) = 0;
    // The directory list's current directory (the engine's path).
    virtual std::string directory(int control) const = 0;
};

} // namespace veltrano
