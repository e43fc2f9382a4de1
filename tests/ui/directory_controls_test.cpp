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

#include <algorithm>
#include <filesystem>

using namespace veltrano;
using veltrano::test::TempDir;

namespace {

// One entry of the list box, cut down to what the tests compare. The defaulted equality lets whole
// vectors go into EXPECT_EQ, and the output operator below makes a mismatch readable.
struct Row {
    std::string text;
    int depth;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "{" << row.text << ", " << row.depth << "}";
}

// The depth is read from the item data under Qt::UserRole + 1. An item without that data would
// read as 0, since toInt gives 0 for an invalid QVariant, so the rows expected at depth 1 and 2
// are the ones that prove it is set.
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
    // The mix of cases makes the sort order visible: by byte value "Beta" would come before
    // "alpha". The hidden directory and the mp3 file are there to be left out of the list, and the
    // link to show that a link to a directory is listed.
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
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().rootPath, "/");
    // Starts at 2 so that the root at index 0 takes no part: the first pair compared is 1 and 2.
    // The strict comparison also fails on a mount path listed twice.
    for (std::size_t i = 2; i < volumes.size(); ++i)
        EXPECT_LT(volumes[i - 1].rootPath, volumes[i].rootPath);
}

// Volumes at these mount paths, with their letters given.
std::vector<Volume> lettered(const std::vector<std::string>& paths)
{
    std::vector<Volume> volumes;
    for (const std::string& path : paths)
        volumes.push_back({path, QString::fromStdString(path), false});
    // Letters are given once the vector is complete, because a clash is settled by looking at all
    // the volumes together.
    giveDriveLetters(volumes);
    return volumes;
}

// A result of 0 means either that the path is not among the volumes or that its volume got no
// letter.
std::uint8_t letterOf(const std::vector<Volume>& volumes, const std::string& path)
{
    for (const Volume& volume : volumes)
        if (volume.rootPath == path)
            return volume.letter;
    return 0;
}

// The first mount path after start + number whose own letter is letter.
std::string pathWithLetter(const std::string& start, std::uint8_t letter)
{
    // The loop has no upper bound, so letter must be one that a path other than the root can own,
    // D to Z. Asking for 'C' would never return.
    for (int n = 0;; ++n)
        if (driveLetterOf(start + std::to_string(n)) == letter)
            return start + std::to_string(n);
}

TEST(DriveLetters, TheRootIsCAndEveryOtherVolumeOneOfDToZByItsMountPath)
{
    EXPECT_EQ(driveLetterOf("/"), 'C');
    // A path that starts with a letter and a colon gives that letter in upper case, whether a
    // slash, the platform's separator or nothing follows. "/a:" below starts with a slash and is
    // treated like any other mount path.
    EXPECT_EQ(driveLetterOf("E:/"), 'E');
    EXPECT_EQ(driveLetterOf(std::string("e:") + kPathSeparator), 'E');
    EXPECT_EQ(driveLetterOf("e:"), 'E');
    for (const char* path : {"/home", "/media/user/USB", "/mnt/data", "/boot/efi", "/a:"}) {
        const std::uint8_t letter = driveLetterOf(path);
        EXPECT_GE(letter, 'D') << path;
        EXPECT_LE(letter, 'Z') << path;
        EXPECT_EQ(driveLetterOf(path), letter) << "the same path, the same letter";
    }
}

TEST(DriveLetters, AVolumeKeepsItsLetterWhileOthersComeAndGo)
{
    const std::string kept = "/media/user/music";
    const std::uint8_t own = driveLetterOf(kept);
    std::vector<std::string> others;
    // Skipping own keeps the four others from competing for the letter under test: if own is 'E',
    // they own D, F, G and H. Even codes such as 'D' (68) get a "/zz" path and odd ones such as
    // 'G' (71) an "/a" path, so that others can sort on both sides of kept.
    for (std::uint8_t letter = 'D'; letter <= 'Z' && others.size() < 4; ++letter)
        if (letter != own)
            others.push_back(pathWithLetter(letter % 2 ? "/a" : "/zz", letter));
    const std::vector<std::vector<std::string>> mounts = {
        {"/", kept},
        {"/", others[0], kept},
        {"/", others[0], others[1], kept, others[2]},
        {others[3], kept},
        {kept},
    };
    for (const auto& mounted : mounts) {
        const auto volumes = lettered(mounted);
        EXPECT_EQ(letterOf(volumes, kept), own) << mounted.size();
        // Lists without the root expect 0, which letterOf returns for a path it does not find.
        EXPECT_EQ(letterOf(volumes, "/"),
                  std::count(mounted.begin(), mounted.end(), "/") ? 'C' : 0);
    }
}

TEST(DriveLetters, OfTwoVolumesGivenOneLetterTheFirstByPathKeepsItTheOtherTakesTheNextFreeOne)
{
    const std::uint8_t own = driveLetterOf("/media/a");
    // The search for a free letter wraps from Z to D, as C belongs to the root: with own 'Y', next
    // is 'Z' and afterNext is 'D'.
    const std::uint8_t next = own == 'Z' ? 'D' : own + 1;
    const std::uint8_t afterNext = next == 'Z' ? 'D' : next + 1;
    const std::string clashing = pathWithLetter("/media/b", own);
    // Sorts after both "/media" paths, so when it keeps its letter below, that is not because it
    // came first: a volume's own letter counts before a pushed volume looks for a free one.
    const std::string ownsNext = pathWithLetter("/mnt/", next);

    auto volumes = lettered({"/", "/media/a", clashing});
    EXPECT_EQ(letterOf(volumes, "/media/a"), own);
    EXPECT_EQ(letterOf(volumes, clashing), next);
    // A volume whose own letter is the one taken on keeps it, and the pushed one goes on.
    volumes = lettered({"/", "/media/a", clashing, ownsNext});
    EXPECT_EQ(letterOf(volumes, "/media/a"), own);
    EXPECT_EQ(letterOf(volumes, ownsNext), next);
    EXPECT_EQ(letterOf(volumes, clashing), afterNext);
    // Without the first, the other has the letter to itself: only then does a letter change
    // its volume.
    volumes = lettered({"/", clashing});
    EXPECT_EQ(letterOf(volumes, clashing), own);
}

TEST(DriveLetters, BeyondTheLettersAVolumeHasNone)
{
    std::vector<std::string> paths = {"/"};
    for (int n = 0; n < 30; ++n)
        paths.push_back("/mnt/disk" + std::to_string(n));
    const auto volumes = lettered(paths);
    std::vector<std::uint8_t> letters;
    for (const Volume& volume : volumes)
        if (volume.letter != 0)
            letters.push_back(volume.letter);
    // There are 31 volumes for 24 letters, so seven of the disks are left with 0 and are not
    // collected here.
    EXPECT_EQ(letters.size(), 24u) << "C for the root, D to Z for 23 others";
    // Sorting brings equal letters side by side for adjacent_find, and puts the lowest and highest
    // at the ends for the last two checks.
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end())
        << "no letter twice";
    EXPECT_EQ(letters.front(), 'C');
    EXPECT_EQ(letters.back(), 'Z');
}

TEST_F(DirectoryTree, ListsTheWayDownThenTheSubdirectoriesWithoutHiddenOnes)
{
    TJvDirectoryListBox list;
    list.setDriveRoot(tree.path());
    EXPECT_EQ(list.directory(), tree.path());
    // The drive root shows its full path, the entries below it only their names.
    EXPECT_EQ(
        rowsOf(list),
        (std::vector<Row>{{tree.path(), 0}, {"alpha", 1}, {"Beta", 1}, {"link-to-alpha", 1}}));
    EXPECT_EQ(list.currentRow(), 0);

    list.setDirectory(tree.file("Beta/inner/"));
    EXPECT_EQ(list.directory(), tree.file("Beta/inner")) << "no trailing separator";
    // Siblings on the way down, such as alpha, are gone: above the current directory only its
    // ancestors have rows.
    EXPECT_EQ(rowsOf(list), (std::vector<Row>{{tree.path(), 0}, {"Beta", 1}, {"inner", 2}}));
    EXPECT_EQ(list.currentRow(), 2);
}

TEST_F(DirectoryTree, AClickOrAnArrowKeyMakesAnEntryTheCurrentDirectory)
{
    TJvDirectoryListBox list;
    list.resize(208, 223);
    list.setDriveRoot(tree.path());
    list.show();

    // Row 2 is Beta, after the root and alpha. The rectangle is taken before the click, which
    // fills the list with other rows.
    const QRect betaRow = list.visualItemRect(list.item(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, betaRow.center());
    EXPECT_EQ(list.directory(), tree.file("Beta"));

    // The rows are now the root, Beta and inner with Beta current, so Down reaches inner, Up
    // returns to Beta and Home goes to the root.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.directory(), tree.file("Beta/inner"));
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.directory(), tree.file("Beta"));
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.directory(), tree.path());
}

TEST_F(DirectoryTree, ADirectoryOutsideTheDriveRootIsShownFromTheFileSystemRoot)
{
    // "alphabet" begins with the text "alpha" without lying inside that directory, so comparing
    // the paths as bare string prefixes would wrongly keep the old drive root.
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
    // The failure has to come before any visible change: the directory and the rows are compared
    // with those from before the call.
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
    // "unplugged" is never created in the tree, which makes the third volume the one whose root
    // cannot be reached.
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
    std::vector<Volume> expected = volumes();
    // The letters depend on the temporary directory's path, so they are computed here the same way
    // instead of being written out.
    giveDriveLetters(expected);
    const std::uint8_t first = expected[0].letter, second = expected[1].letter;
    TJvDirectoryListBox list;
    TJvDriveCombo combo;
    combo.setDirList(&list);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), QChar(second) + QStringLiteral(":  second"))
        << "each volume shown with its letter";
    // Attaching the list is enough to select the first volume; no drive has been chosen yet.
    EXPECT_EQ(combo.drive(), first);

    combo.setDrive(second);
    EXPECT_EQ(combo.drive(), second);
    EXPECT_EQ(list.driveRoot(), tree.file("Beta"));
    EXPECT_EQ(list.directory(), tree.file("Beta"));

    // The letter already selected and letters no volume has change nothing.
    std::uint8_t unused = 'D';
    // Three letters are taken, so this stops at 'G' at the latest.
    while (unused == first || unused == second || unused == expected[2].letter)
        ++unused;
    // Moved below the drive's root, so that choosing the same drive again would show by throwing
    // the list back to Beta.
    list.setDirectory(tree.file("Beta/inner"));
    for (std::uint8_t letter : {second, unused, std::uint8_t(0)}) {
        combo.setDrive(letter);
        EXPECT_EQ(combo.drive(), second);
        EXPECT_EQ(list.directory(), tree.file("Beta/inner"));
    }
}

TEST_F(TwoVolumes, ADriveWhoseRootCannotBeReachedRaisesAndTheListStays)
{
    test::ScopedVolumes scoped(volumes());
    std::vector<Volume> expected = volumes();
    giveDriveLetters(expected);
    TJvDirectoryListBox list;
    TJvDriveCombo combo;
    combo.setDirList(&list);
    combo.setDrive(expected[1].letter);
    EXPECT_THROW(combo.setDrive(expected[2].letter), IoError);
    // The selector stays on the drive that failed while the list keeps the last directory it
    // reached, so the two differ after the exception.
    EXPECT_EQ(combo.drive(), expected[2].letter);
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
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test emits
    // it itself. The failure then ends in a message box instead of an exception.
    emit combo.activated(2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type, MessageBoxType::Error);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("unplugged")));

    // A failed choice must not block the next one.
    combo.setCurrentIndex(1);
    emit combo.activated(1);
    EXPECT_EQ(list.directory(), tree.file("Beta"));
}

} // namespace
