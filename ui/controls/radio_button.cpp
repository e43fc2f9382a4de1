#include "ui/controls/radio_button.h"

#include "ui/app/application.h"
#include "ui/app/window_style.h"

namespace veltrano {

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
    setWellColours(this);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_settingFromCode && m_onClick)
            runGuarded(m_onClick);
    });
}

void TRadioButton::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    m_settingFromCode = true;
    if (checked) {
        QRadioButton::setChecked(true);
    } else {
        // Qt refuses to uncheck the checked button of an exclusive set; these buttons may be
        // unchecked from code like any other.
        setAutoExclusive(false);
        QRadioButton::setChecked(false);
        setAutoExclusive(true);
    }
    m_settingFromCode = false;
    if (checked && m_onClick)
        m_onClick();
}

} // namespace veltrano
