#include "ui/controls/radio_button.h"

#include "ui/app/application.h"
#include "ui/app/window_style.h"

#include <algorithm>

namespace veltrano {

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
    setWellColours(this);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        followTabStop();
        if (on && !m_settingFromCode && m_onClick)
            runGuarded(m_onClick);
    });
}

void TRadioButton::focusInEvent(QFocusEvent* event)
{
    // Qt moves the pair's Tab stop to the button that gets the focus, checked or not; a
    // keyboard user must land on the chosen one.
    QRadioButton::focusInEvent(event);
    followTabStop();
}

void TRadioButton::followTabStop()
{
    if (!parentWidget())
        return;
    const auto pair = parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const bool anyChecked =
        std::any_of(pair.begin(), pair.end(), [](const QRadioButton* b) { return b->isChecked(); });
    for (QRadioButton* button : pair) {
        if (!button->autoExclusive())
            continue;
        // With none checked each stays reachable.
        const bool stop = button->isChecked() || !anyChecked;
        button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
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
    followTabStop();
    if (checked && m_onClick)
        m_onClick();
}

} // namespace veltrano
