#include "ui/controls/drive_combo.h"

#include "ui/app/application.h"
#include "ui/controls/directory_list_box.h"

#include <QAbstractItemView>
#include <QFileIconProvider>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>

namespace veltrano {

namespace {
constexpr int kItemHeight = 16;
constexpr int kTextOffset = 4;
constexpr int kArrowWidth = 16;
} // namespace

TJvDriveCombo::TJvDriveCombo(QWidget* parent) : QComboBox(parent), m_volumes(currentVolumes())
{
    setFrame(false);
    setIconSize(QSize(16, 16));
    // A plain list, not the style's menu look: items as high as their size hint, on the
    // selector's own background.
    setItemDelegate(new QStyledItemDelegate(this));
    const QFileIconProvider icons;
    giveDriveLetters(m_volumes);
    m_selected = m_volumes.empty() ? -1 : 0;
    for (const Volume& volume : m_volumes) {
        const QString name =
            volume.letter == 0 ? volume.displayName
                               : QChar(volume.letter) + QStringLiteral(":  ") + volume.displayName;
        addItem(icons.icon(volume.network ? QFileIconProvider::Network : QFileIconProvider::Drive),
                name);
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
    return currentIndex() < 0 ? 0 : m_volumes[static_cast<std::size_t>(currentIndex())].letter;
}

void TJvDriveCombo::setDrive(std::uint8_t letter)
{
    const auto volume = std::find_if(m_volumes.begin(), m_volumes.end(),
                                     [letter](const Volume& v) { return v.letter == letter; });
    if (letter == 0 || volume == m_volumes.end())
        return;
    const int index = static_cast<int>(volume - m_volumes.begin());
    if (index == currentIndex())
        return;
    setCurrentIndex(index);
    m_selected = index;
    moveDirList();
}

void TJvDriveCombo::moveDirList()
{
    if (m_dirList && currentIndex() >= 0)
        m_dirList->setDriveRoot(m_volumes[static_cast<std::size_t>(currentIndex())].rootPath);
}

void TJvDriveCombo::showPopup()
{
    // The list is a window of its own, which takes no palette from the selector.
    view()->setPalette(palette());
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    // The style places the list over the selector with the chosen item on it; the desktop
    // drops it down from the selector's lower edge.
    QPoint place = mapToGlobal(QPoint(0, height()));
    if (const QScreen* shown = screen()) {
        const QRect room = shown->availableGeometry();
        if (place.y() + popup->height() > room.bottom() + 1 &&
            mapToGlobal(QPoint(0, 0)).y() - popup->height() >= room.top())
            place.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
    }
    popup->move(place);
}

void TJvDriveCombo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.fillRect(rect(), palette().color(group, QPalette::Base));
    const QColor text = palette().color(group, QPalette::Text);

    int left = kTextOffset;
    if (currentIndex() >= 0) {
        const QRect iconBox(left, (height() - iconSize().height()) / 2, iconSize().width(),
                            iconSize().height());
        itemIcon(currentIndex())
            .paint(&painter, iconBox, Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
        left = iconBox.right() + 1 + kTextOffset;
    }
    const QRect arrow(width() - kArrowWidth, 0, kArrowWidth, height());
    const QRect textBox(left, 0, qMax(0, arrow.left() - left), height());
    const QString name = fontMetrics().elidedText(currentText(), Qt::ElideRight, textBox.width());
    if (hasFocus() && !name.isEmpty()) {
        // As a focused drop-down list on that desktop: the chosen entry in the selection's
        // colours, a pixel around its name.
        const QRect named(textBox.left() - 1, (height() - fontMetrics().height()) / 2 - 1,
                          fontMetrics().horizontalAdvance(name) + 2, fontMetrics().height() + 2);
        painter.fillRect(named, palette().color(group, QPalette::Highlight));
        painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
        painter.setPen(text);
    }
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter.setPen(text);

    // The arrow, row by row from 7 pixels wide down to its point, crisp at any font.
    const int middle = arrow.left() + arrow.width() / 2;
    const int top = arrow.top() + (arrow.height() - 4) / 2;
    for (int row = 0; row < 4; ++row)
        painter.drawLine(middle - 3 + row, top + row, middle + 3 - row, top + row);
}

} // namespace veltrano
