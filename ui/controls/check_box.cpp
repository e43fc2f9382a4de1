/*
 * Both user clicks and setChecked() reach Qt's toggled signal. A flag held during the base call
 * keeps the slot silent, so setChecked() can run the handler itself. Painting lets the style draw
 * everything but the focus, then adds the frame by hand.
 */
#include "ui/controls/check_box.h"

#include "ui/app/application.h"
#include "ui/app/window_style.h"

#include <QPen>
#include <QStyleOptionButton>
#include <QStylePainter>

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
    // The base call emits toggled before it returns; without the flag one change would run the
    // handler twice.
    m_settingFromCode = true;
    QCheckBox::setChecked(checked);
    // Lowered before the handler runs, because a handler that raises would otherwise leave later
    // clicks silent.
    m_settingFromCode = false;
    if (m_onClick)
        m_onClick();
}

void TCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    // The style's own focus frame is a tint of its highlight, lost on a dark window.
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_CheckBox, option);
    if (!focused)
        return;
    const QRect frame = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
    QPen dotted(option.palette.color(QPalette::WindowText), 0);
    dotted.setDashPattern({1, 1});
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    // An outline this thin reaches one pixel past the rectangle's size, hence the -1.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

} // namespace veltrano
