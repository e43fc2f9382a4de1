#include "ui/controls/drive_combo.h"

#include "ui/app/application.h"
#include "ui/controls/directory_list_box.h"

#include <QFileIconProvider>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace veltrano {

namespace {
constexpr int kItemHeight = 16;
} // namespace

TJvDriveCombo::TJvDriveCombo(QWidget* parent) : QComboBox(parent), m_volumes(currentVolumes())
{
    setFrame(false);
    setIconSize(QSize(16, 16));
    const QFileIconProvider icons;
    m_selected = m_volumes.empty() ? -1 : 0;
    for (const Volume& volume : m_volumes) {
        addItem(icons.icon(volume.network ? QFileIconProvider::Network : QFileIconProvider::Drive),
                volume.displayName);
        setItemData(count() - 1, QSize(0, kItemHeight), Qt::SizeHintRole);
    }
    // activated also comes when the user picks the volume already selected, which changes
    // nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == m_selected)
            return;
        m_selected = index;
        runGuarded([this] { moveDirList(); });
    });
}

std::uint8_t TJvDriveCombo::drive() const
{
    return currentIndex() < 0 ? 0 : driveLetterAt(currentIndex());
}

void TJvDriveCombo::setDrive(std::uint8_t letter)
{
    const int index = driveIndexOf(letter, count());
    if (index < 0 || index == currentIndex())
        return;
    setCurrentIndex(index);
    m_selected = index;
    moveDirList();
}

void TJvDriveCombo::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        paintFocus(painter);
    }
}

void TJvDriveCombo::paintFocus(QPainter& painter)
{
    // As a focused drop-down list on that desktop: the chosen entry in the selection's colours.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QColor text = palette().color(QPalette::HighlightedText);
    painter.fillRect(field, palette().color(QPalette::Highlight));
    option.palette.setColor(QPalette::ButtonText, text);
    option.palette.setColor(QPalette::Text, text);
    option.palette.setColor(QPalette::WindowText, text);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

void TJvDriveCombo::moveDirList()
{
    if (m_dirList && currentIndex() >= 0)
        m_dirList->setDriveRoot(m_volumes[static_cast<std::size_t>(currentIndex())].rootPath);
}

} // namespace veltrano
