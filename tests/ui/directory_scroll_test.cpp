// The directory list scrolled: a long name scrolls into view sideways, and the rows above stay
// reachable after a click in a list scrolled down.

#include "tree_builder.h"
#include "ui/controls/directory_list_box.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace veltrano;
using veltrano::test::TempDir;

namespace {

// The list as the main window places it, shown.
void placeAndShow(TJvDirectoryListBox& list)
{
    list.resize(208, 223);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
}

// Whether row lies wholly inside the list's visible height. Its width is left out: how wide Qt
// lays the rows out depends on the order its layout passes run in, and a row a few pixels wider
// than the list (a short horizontal scroll bar) still shows whole when scrolled to.
bool wholeRowVisible(const TJvDirectoryListBox& list, int row)
{
    const QRect rowRect = list.visualItemRect(list.item(row));
    const QRect visible = list.viewport()->rect();
    return rowRect.top() >= visible.top() && rowRect.bottom() <= visible.bottom();
}

TEST(DirectoryListScrolling, ALongNameScrollsIntoViewSidewaysInsteadOfBeingCut)
{
    TempDir tree;
    const std::string name = "A rather long directory name that no list of this width can hold";
    test::TreeBuilder(tree.path()).directory("short").directory(name);
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.path());
    placeAndShow(list);

    int row = -1;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->text() == QString::fromStdString(name))
            row = i;
    ASSERT_GE(row, 0);
    const int textWidth = list.fontMetrics().horizontalAdvance(list.item(row)->text());
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0) << "a horizontal scroll bar";
    EXPECT_GE(list.visualItemRect(list.item(row)).width(), textWidth + list.iconSize().width())
        << "the row is as wide as its name, not cut to the list's width";

    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    EXPECT_LE(list.visualItemRect(list.item(row)).right(), list.viewport()->width() + 1)
        << "scrolled to the right, the end of the name is in view";
}

TEST(DirectoryListScrolling, ShortNamesNeedNoHorizontalScrollBar)
{
    TempDir tree;
    test::TreeBuilder(tree.path()).directory("a").directory("b");
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.path() + "/a");
    list.setDriveRoot(tree.path());
    placeAndShow(list);
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
}

TEST(DirectoryListScrolling, TheRootRowStaysReachableAfterAClickInAScrolledList)
{
    TempDir tree;
    test::TreeBuilder builder(tree.path());
    for (int i = 0; i < 40; ++i)
        builder.directory("dir" + std::to_string(100 + i) + "/inner");
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.path());
    placeAndShow(list);

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    const int last = list.count() - 1;
    ASSERT_TRUE(wholeRowVisible(list, last));
    ASSERT_FALSE(wholeRowVisible(list, 0));
    // A hand's click: the list is filled afresh under the pointer at the press, and the pointer
    // moves a little, now over another row, before the button comes up.
    const QPoint pressed = list.visualItemRect(list.item(last)).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, pressed);
    ASSERT_EQ(list.directory(), tree.file("dir139"));
    ASSERT_EQ(list.count(), 3); // the root, dir139, inner
    const QPoint overRoot = list.visualItemRect(list.item(0)).center();
    QMouseEvent move(QEvent::MouseMove, overRoot, list.viewport()->mapToGlobal(overRoot),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, overRoot);
    EXPECT_EQ(list.directory(), tree.file("dir139")) << "only a press chooses";
    EXPECT_EQ(list.currentRow(), 1) << "the current row is the directory shown";

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, overRoot);
    EXPECT_EQ(list.directory(), tree.path()) << "a click on the root row makes it current";
}

} // namespace
