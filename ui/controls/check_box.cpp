#include "controls/check_box.h"

#include "controls/application.h"

namespace veltrano {

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!m_settingFromCode && m_onClick)
            runGuarded(m_onClick);
    });
}

void TCheckBox::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    m_settingFromCode = true;
    QCheckBox::setChecked(checked);
    m_settingFromCode = false;
    if (m_onClick)
        m_onClick();
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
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
