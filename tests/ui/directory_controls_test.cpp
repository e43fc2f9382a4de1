// The drive selector and the directory list on small directory trees.

#include "engine/io_error.h"
#include "tree_builder.h"
#include "ui/app/message_box.h"
#include "ui/app/volumes.h"
#include "ui/controls/directory_list_box.h"
#include "ui/controls/drive_combo.h"
#include "ui/platform/desktop.h"
#include "ui_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace veltrano;
using veltrano::test::TempDir;

namespace {

struct Row {
    std::string text;
    int depth;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "{" << row.text << ", " << row.depth << "}";
}

std::vector<Row> rowsOf(const TJvDirectoryListBox& list)
{
    std::vector<Row> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.push_back(
            {list.item(i)->text().toStdString(), list.item(i)->data(Qt::UserRole + 1).toInt()});
    return rows;
}

// root/
//   Beta/ inner/   alpha/   .hidden/   file.mp3   link-to-alpha -> alpha
class DirectoryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::TreeBuilder(tree.path())
            .directory("Beta/inner")
            .directory("alpha")
            .directory(".hidden")
            .mp3("file.mp3", 10)
            .directorySymlink(tree.file("alpha"), "link-to-alpha");
    }
    TempDir tree;
};

TEST(Volumes, PseudoFileSystemsAreNotVolumes)
{
    for (const char* type :
         {"proc", "sysfs", "tmpfs", "devtmpfs", "overlay", "cgroup2", "squashfs"})
        EXPECT_TRUE(isPseudoFileSystem(type)) << type;
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "nfs4", "fuseblk"})
        EXPECT_FALSE(isPseudoFileSystem(type)) << type;
}

TEST(Volumes, TheRootComesFirstAndTheRestByMountPath)
{
    const std::vector<Volume> volumes = mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().rootPath, "/");
    for (std::size_t i = 2; i < volumes.size(); ++i)
        EXPECT_LT(volumes[i - 1].rootPath, volumes[i].rootPath);
}

TEST(Volumes, LettersCountFromA)
{
    EXPECT_EQ(driveLetterAt(0), 'A');
    EXPECT_EQ(driveLetterAt(2), 'C');
    EXPECT_EQ(driveIndexOf('A', 3), 0);
    EXPECT_EQ(driveIndexOf('C', 3), 2);
    EXPECT_EQ(driveIndexOf('D', 3), -1);
    EXPECT_EQ(driveIndexOf(0, 3), -1);
    EXPECT_EQ(driveIndexOf('a', 3), -1);
}

TEST_F(DirectoryTree, ListsTheWayDownThenTheSubdirectoriesWithoutHiddenOnes)
{
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.path());
    EXPECT_EQ(list.directory(), tree.path());
    EXPECT_EQ(
        rowsOf(list),
        (std::vector<Row>{{tree.path(), 0}, {"alpha", 1}, {"Beta", 1}, {"link-to-alpha", 1}}));
    EXPECT_EQ(list.currentRow(), 0);

    list.setDirectory(tree.file("Beta/inner/"));
    EXPECT_EQ(list.directory(), tree.file("Beta/inner")) << "no trailing separator";
    EXPECT_EQ(rowsOf(list), (std::vector<Row>{{tree.path(), 0}, {"Beta", 1}, {"inner", 2}}));
    EXPECT_EQ(list.currentRow(), 2);
}

TEST_F(DirectoryTree, AClickOrAnArrowKeyMakesAnEntryTheCurrentDirectory)
{
    TJvDirectoryListBox list;
    list.resize(208, 223);
    list.setDriveRoot(tree.path());
    list.show();

    const QRect betaRow = list.visualItemRect(list.item(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, betaRow.center());
    EXPECT_EQ(list.directory(), tree.file("Beta"));

    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.directory(), tree.file("Beta/inner"));
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.directory(), tree.file("Beta"));
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.directory(), tree.path());
}

TEST_F(DirectoryTree, ADirectoryOutsideTheDriveRootIsShownFromTheFileSystemRoot)
{
    std::filesystem::create_directories(tree.file("alphabet/x"));
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.file("alpha"));
    list.setDirectory(tree.file("alphabet/x"));
    EXPECT_EQ(list.driveRoot(), "/");
    ASSERT_GT(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("/"));
    EXPECT_EQ(list.item(list.currentRow())->text(), QStringLiteral("x"));
    EXPECT_EQ(list.item(list.currentRow() - 1)->text(), QStringLiteral("alphabet"));
}

TEST_F(DirectoryTree, ADirectoryThatCannotBeReachedRaisesAndLeavesTheList)
{
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.path());
    const auto before = rowsOf(list);
    EXPECT_THROW(list.setDirectory(tree.file("gone")), IoError);
    EXPECT_EQ(list.directory(), tree.path());
    EXPECT_EQ(rowsOf(list), before);
}

TEST(DirectoryList, StartsAtTheRoot)
{
    TJvDirectoryListBox list;
    EXPECT_EQ(list.directory(), "/");
    EXPECT_EQ(list.driveRoot(), "/");
    ASSERT_GT(list.count(), 0);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("/"));
}

class TwoVolumes : public DirectoryTree {
protected:
    std::vector<Volume> volumes() const
    {
        return {{tree.file("alpha"), QStringLiteral("first"), false},
                {tree.file("Beta"), QStringLiteral("second"), false},
                {tree.file("unplugged"), QStringLiteral("third"), false}};
    }
};

TEST_F(TwoVolumes, ChoosingADriveMovesTheListToItsRoot)
{
    test::ScopedVolumes scoped(volumes());
    TJvDirectoryListBox list;
    TJvDriveCombo combo;
    combo.setDirList(&list);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("second"));
    EXPECT_EQ(combo.drive(), 'A');

    combo.setDrive('B');
    EXPECT_EQ(combo.drive(), 'B');
    EXPECT_EQ(list.driveRoot(), tree.file("Beta"));
    EXPECT_EQ(list.directory(), tree.file("Beta"));

    // The letter already selected and letters outside the list change nothing.
    list.setDirectory(tree.file("Beta/inner"));
    for (std::uint8_t letter : {std::uint8_t('B'), std::uint8_t('D'), std::uint8_t(0)}) {
        combo.setDrive(letter);
        EXPECT_EQ(combo.drive(), 'B');
        EXPECT_EQ(list.directory(), tree.file("Beta/inner"));
    }
}

TEST_F(TwoVolumes, ADriveWhoseRootCannotBeReachedRaisesAndTheListStays)
{
    test::ScopedVolumes scoped(volumes());
    TJvDirectoryListBox list;
    TJvDriveCombo combo;
    combo.setDirList(&list);
    combo.setDrive('B');
    EXPECT_THROW(combo.setDrive('C'), IoError);
    EXPECT_EQ(combo.drive(), 'C');
    EXPECT_EQ(list.directory(), tree.file("Beta"));
}

TEST_F(TwoVolumes, AUsersChoiceGoesThroughTheErrorHandler)
{
    test::ScopedVolumes scoped(volumes());
    TJvDirectoryListBox list;
    TJvDriveCombo combo;
    combo.setDirList(&list);
    MessageBoxRecorder boxes;
    combo.setCurrentIndex(2);
    emit combo.activated(2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("unplugged")));

    combo.setCurrentIndex(1);
    emit combo.activated(1);
    EXPECT_EQ(list.directory(), tree.file("Beta"));
}

} // namespace
