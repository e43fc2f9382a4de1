#include "ui/controls/directory_list_box.h"

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "ui/app/ansi_text.h"
#include "ui/app/application.h"
#include "ui/app/paths.h"

#include <QFileIconProvider>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>
#include <vector>

namespace veltrano {

namespace {

// The entries of the directory at path; a listing that cannot be opened yields none.
std::vector<DirEntry> listedOrNone(const std::string& path)
{
    try {
        return fileSystem().listDirectory(path);
    } catch (const IoError&) {
        return {};
    }
}

constexpr int kItemHeight = 17;
constexpr int kIndent = 10;
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Fixed-height entries, indented by their depth.
class IndentingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + kIndent * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return {natural.width() + kIndent * index.data(kDepthRole).toInt(), kItemHeight};
    }
};

// The right and middle buttons choose nothing, so they highlight nothing either: their events
// end here.
bool isOtherButton(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        return false;
    event->accept();
    return true;
}

const QFileIconProvider& iconProvider()
{
    static const QFileIconProvider provider;
    return provider;
}

} // namespace

TJvDirectoryListBox::TJvDirectoryListBox(QWidget* parent)
    : QListWidget(parent), m_root(rootPath()), m_directory(rootPath())
{
    setItemDelegate(new IndentingDelegate(this));
    // Each row as wide as its own name and indent, so that a long name scrolls into view
    // sideways; the first row's width would cut every longer one.
    setUniformItemSizes(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    fill();
}

void TJvDirectoryListBox::setDriveRoot(const std::string& root)
{
    const std::string normalized = withoutTrailingSeparator(root);
    fileSystem().directoryIdentity(normalized);
    m_root = normalized;
    m_directory = normalized;
    fill();
}

void TJvDirectoryListBox::setDirectory(std::string path)
{
    path = withoutTrailingSeparator(std::move(path));
    fileSystem().directoryIdentity(path);
    // A directory outside the drive root is shown from the file system's root.
    if (!isInside(path, m_root))
        m_root = rootPath();
    m_directory = std::move(path);
    fill();
}

void TJvDirectoryListBox::fill()
{
    const QSignalBlocker quiet(this);
    clear();

    auto add = [this](const std::string& path, const QString& text, const QIcon& icon, int depth) {
        auto* item = new QListWidgetItem(icon, text, this);
        item->setData(kPathRole, QByteArray::fromStdString(path));
        item->setData(kDepthRole, depth);
    };

    add(m_root, fromAnsi(m_root), iconProvider().icon(QFileIconProvider::Drive), 0);
    int depth = 0;
    std::string walked = m_root;
    for (const std::string& name : namesBelow(m_root, m_directory)) {
        walked = childPath(walked, name);
        add(walked, fromAnsi(name), iconProvider().icon(QFileIconProvider::Folder), ++depth);
    }
    m_shownRow = count() - 1;

    // Each name with the text it is shown and sorted by, converted once.
    std::vector<std::pair<QString, std::string>> names;
    for (const DirEntry& entry : listedOrNone(listingPath(m_directory))) {
        if ((entry.attributes & kAttributeDirectory) != 0 && !entry.name.empty() &&
            entry.name.front() != '.')
            names.emplace_back(fromAnsi(entry.name), entry.name);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    const QIcon folder = iconProvider().icon(QFileIconProvider::Folder);
    for (const auto& [text, name] : names)
        add(childPath(m_directory, name), text, folder, depth + 1);

    setCurrentRow(m_shownRow);
}

void TJvDirectoryListBox::chooseRow(int row)
{
    // Compared with the row shown, not Qt's current row, which may have moved without a choice.
    if (row < 0 || row >= count() || row == m_shownRow)
        return;
    const QByteArray path = item(row)->data(kPathRole).toByteArray();
    // A directory that cannot be entered leaves the highlight on the current one.
    if (!runGuarded([&] { setDirectory(path.toStdString()); }))
        setCurrentRow(m_shownRow);
}

void TJvDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    const int page = qMax(1, viewport()->height() / kItemHeight - 1);
    int row = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        row = m_shownRow - 1;
        break;
    case Qt::Key_Down:
        row = m_shownRow + 1;
        break;
    case Qt::Key_PageUp:
        row = qMax(0, m_shownRow - page);
        break;
    case Qt::Key_PageDown:
        row = qMin(count() - 1, m_shownRow + page);
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = count() - 1;
        break;
    default:
        // Whatever else moves the highlight (a typed letter finds an entry by its name) chooses
        // the entry it lands on, as a click does.
        QListWidget::keyPressEvent(event);
        if (currentRow() != m_shownRow)
            chooseRow(currentRow());
        return;
    }
    chooseRow(row);
    event->accept();
}

void TJvDirectoryListBox::mousePressEvent(QMouseEvent* event)
{
    if (isOtherButton(event))
        return;
    setFocus(Qt::MouseFocusReason);
    if (QListWidgetItem* hit = itemAt(event->position().toPoint()))
        chooseRow(row(hit));
    event->accept();
}

void TJvDirectoryListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isOtherButton(event))
        QListWidget::mouseReleaseEvent(event);
}

void TJvDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!isOtherButton(event))
        QListWidget::mouseDoubleClickEvent(event);
}

void TJvDirectoryListBox::mouseMoveEvent(QMouseEvent* event)
{
    // The press has filled the list afresh under the pointer; dragging on would make the row
    // under it Qt's current row without choosing it, and a click there would then be ignored.
    if (event->buttons() & Qt::LeftButton) {
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

} // namespace veltrano
