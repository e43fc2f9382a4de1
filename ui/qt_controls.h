#pragma once

// The windows' controls as FormControls on Qt: each row of a window's table (ui/forms/layout.h)
// is a widget of the kind the row names, built from the row by create().

#include "ui/forms/form_controls.h"
#include "ui/forms/layout.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace veltrano {

class QtControls : public FormControls {
public:
    // design: the table create() builds from (may be null when every control is added).
    explicit QtControls(QWidget& window, const WindowDesign* design = nullptr);

    // Creates the control of row in its container (the window, or the row's parent), with the
    // row's name, place, size, caption, font, colours, hint and picture; its designed check and
    // enabled states are set by finishDesign().
    template <typename Control> Control* create(int row)
    {
        auto* control = new Control(containerOf(row));
        add(row, control);
        applyRow(row);
        return control;
    }
    // Makes control the one of row.
    void add(int row, QWidget* control);
    // Sets every control's designed check and enabled state, and the tab order.
    void finishDesign();

    std::string text(int control) const override;
    void setText(int control, const std::string& text) override;
    bool checked(int control) const override;
    void setChecked(int control, bool checked) override;
    bool enabled(int control) const override;
    void setEnabled(int control, bool enabled) override;
    void setFocus(int control) override;
    void repaint() override;
    std::uint8_t drive(int control) const override;
    void setDrive(int control, std::uint8_t letter) override;
    std::string directory(int control) const override;

private:
    QWidget* containerOf(int row) const;
    void applyRow(int row);

    QWidget& m_window;
    const WindowDesign* m_design;
    std::vector<QWidget*> m_controls;
};

QColor colourOf(const Rgb& colour);
// The window's title, colours and fixed client size from design.
void applyWindowDesign(QWidget& window, const WindowDesign& design);

// The virtual-key code (ui/forms/main_form.h) of a Qt key: F1 to F24 and Esc; 0 for the others.
int virtualKeyOf(int qtKey);

} // namespace veltrano
