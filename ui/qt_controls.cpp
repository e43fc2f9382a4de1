/*
 * Ties the rows of a window's design table to Qt widgets, so that form code can read and set
 * controls by number without knowing Qt. A window adds its controls, a container before what lies
 * in it, applies each row, and calls finishDesign() once all rows are filled. The accessors take a
 * row that has been added and do not check for an empty one.
 */
#include "ui/qt_controls.h"

#include "ui/app/window_style.h"
#include "ui/controls/check_box.h"
#include "ui/controls/directory_list_box.h"
#include "ui/controls/drive_combo.h"
#include "ui/controls/edit.h"
#include "ui/controls/panel.h"
#include "ui/controls/radio_button.h"
#include "ui/controls/speed_button.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace veltrano {

// With a design the table has its full size from the start; without one it starts empty and add()
// makes it grow.
QtControls::QtControls(QWidget& window, const WindowDesign* design)
    : m_window(window), m_design(design), m_controls(design ? design->controls.size() : 0, nullptr)
{
}

void QtControls::add(int row, QWidget* control)
{
    // Rows may come in any order: adding row 4 to a table of two makes it five long, with rows 2
    // and 3 null until they are added.
    if (static_cast<std::size_t>(row) >= m_controls.size())
        m_controls.resize(row + 1, nullptr);
    m_controls[row] = control;
}

QWidget* QtControls::containerOf(int row) const
{
    // Needs a design, and the parent's row added before its children; otherwise the container
    // comes back null.
    const int parent = m_design->controls[row].parent;
    return parent == kWindow ? &m_window : m_controls[parent];
}

QColor colourOf(const Rgb& colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

void applyWindowDesign(QWidget& window, const WindowDesign& design)
{
    window.setObjectName(QString::fromLatin1(design.name));
    window.setWindowTitle(QString::fromUtf8(design.caption));
    window.setFont(windowFont());
    setColours(&window, colourOf(design.background), colourOf(design.textColour));
    setFixedClientSize(&window, design.clientWidth, design.clientHeight);
}

void QtControls::applyRow(int row)
{
    const ControlDesign& design = m_design->controls[row];
    QWidget* control = m_controls[row];
    control->setObjectName(QString::fromLatin1(design.name));
    control->setGeometry(design.left, design.top, design.width, design.height);
    // A row's text colour takes effect only together with a background; a background alone gets
    // black text.
    if (design.background)
        setColours(control, colourOf(*design.background),
                   design.textColour ? colourOf(*design.textColour) : QColor(Qt::black));
    if (design.bold) {
        // Starts from the font the control already has, so family and size stay and only the
        // weight changes.
        QFont bold = control->font();
        bold.setBold(true);
        control->setFont(bold);
    }
    // The caption must point to a string, an empty one leaving the control's text alone, while a
    // hint may be null.
    if (*design.caption)
        setText(row, design.caption);
    if (design.hint)
        control->setToolTip(QString::fromUtf8(design.hint));
    // The cast is unchecked, here and for the glyph below: the design may bevel only TPanel rows
    // and give glyphs only to TSpeedButton rows.
    if (design.bevelled)
        static_cast<TPanel*>(control)->setBevels(TPanel::Bevel::Raised, TPanel::Bevel::Lowered);
    if (design.glyph != Glyph::None) {
        auto* button = static_cast<TSpeedButton*>(control);
        button->setGlyph(QPixmap(design.glyph == Glyph::SettingsButton
                                     ? QStringLiteral(":/veltrano/settings.png")
                                     : QStringLiteral(":/veltrano/apply.png")));
    }
}

void QtControls::finishDesign()
{
    // This waits until every control exists because setChecked runs click handlers, and a handler
    // may reach for any other control. Within a row the check comes before the disabling, so a row
    // designed as disabled ends that way whatever its own handler did.
    for (std::size_t row = 0; row < m_controls.size(); ++row) {
        const ControlDesign& design = m_design->controls[row];
        if (design.checked)
            setChecked(static_cast<int>(row), true);
        if (!design.enabled)
            m_controls[row]->setEnabled(false);
    }
    const auto order = m_design->tabOrder;
    // Each call links one neighbour to the next: the order 3, 1, 2 links 3 to 1, then 1 to 2. With
    // fewer than two entries nothing is linked.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(m_controls[order[i - 1]], m_controls[order[i]]);
}

std::string QtControls::text(int control) const
{
    // The first type that fits supplies the text, and a widget of no listed type gives an empty
    // string. setText tests the types in the same order, so both work on the same property; a new
    // type has to be added to both.
    QWidget* widget = m_controls[control];
    QString text;
    if (auto* flat = dynamic_cast<TSpeedButton*>(widget))
        text = flat->caption();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        text = box->title();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    return text.toStdString();
}

void QtControls::setText(int control, const std::string& text)
{
    QWidget* widget = m_controls[control];
    const QString shown = QString::fromStdString(text);
    if (auto* flat = dynamic_cast<TSpeedButton*>(widget))
        flat->setCaption(shown);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(shown);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        box->setTitle(shown);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(shown);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(shown);
}

bool QtControls::checked(int control) const
{
    // A control that is no button, or an empty row, counts as not checked.
    const auto* button = qobject_cast<QAbstractButton*>(m_controls[control]);
    return button && button->isChecked();
}

void QtControls::setChecked(int control, bool checked)
{
    // Through the types of ours, whose setChecked runs the click handler.
    if (auto* box = dynamic_cast<TCheckBox*>(m_controls[control]))
        box->setChecked(checked);
    else if (auto* radio = dynamic_cast<TRadioButton*>(m_controls[control]))
        radio->setChecked(checked);
}

bool QtControls::enabled(int control) const
{
    return m_controls[control]->isEnabled();
}

void QtControls::setEnabled(int control, bool enabled)
{
    m_controls[control]->setEnabled(enabled);
}

void QtControls::setFocus(int control)
{
    m_controls[control]->setFocus();
}

void QtControls::repaint()
{
    // QWidget::repaint draws at once, where update() would wait for the event loop, so a change
    // shows even while the caller keeps that loop from running.
    m_window.repaint();
}

std::uint8_t QtControls::drive(int control) const
{
    // Unchecked like the casts in setDrive and directory: the caller must pass the row of a
    // control of that type.
    return static_cast<const TJvDriveCombo*>(m_controls[control])->drive();
}

void QtControls::setDrive(int control, std::uint8_t letter)
{
    static_cast<TJvDriveCombo*>(m_controls[control])->setDrive(letter);
}

std::string QtControls::directory(int control) const
{
    return static_cast<const TJvDirectoryListBox*>(m_controls[control])->directory();
}

int virtualKeyOf(int qtKey)
{
    if (qtKey == Qt::Key_Escape)
        return 27;
    // Qt numbers its function keys in sequence, so the distance from F1 carries over: F5 gives 112
    // + 4 = 116 and F24 gives 135. Keys outside the two cases give 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return 0;
}

} // namespace veltrano
