#include "ui/controls/check_box.h"

#include "ui/app/application.h"
#include "ui/app/window_style.h"

namespace veltrano {

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setWellColours(this);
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

} // namespace veltrano
