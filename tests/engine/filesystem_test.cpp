// The POSIX file-system layer where the engine's guarantees rest on it: renames that never
// replace, also on a file system without RENAME_NOREPLACE, and read-only files refused to root.

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "fixture.h"
#include "platform/rename_filter.h"
#include "platform/test_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>

#include <cstdlib>

namespace veltrano {
namespace {

using namespace veltrano::test;
namespace fs = std::filesystem;

// The steps build on each other in one directory: the refused rename has to leave "a" in place,
// because the next one moves it to "c", and the closing list accounts for what is left.
// renameNoReplace reports by its return value, 0 or an errno number, and not by an exception.
TEST(RenameNoReplace, NeverReplacesAnExistingFile)
{
    TempDir dir;
    writeBytes(dir.file("a"), toBytes("first"));
    writeBytes(dir.file("b"), toBytes("second"));
    FileSystem& os = osFileSystem();

    // The two files hold different bytes, so the reads that follow tell a refusal from a
    // replacement that still reported EEXIST.
    EXPECT_EQ(os.renameNoReplace(dir.file("a"), dir.file("b")), EEXIST);
    EXPECT_EQ(readBytes(dir.file("a")), toBytes("first"));
    EXPECT_EQ(readBytes(dir.file("b")), toBytes("second"));

    EXPECT_EQ(os.renameNoReplace(dir.file("a"), dir.file("c")), 0);
    EXPECT_FALSE(fs::exists(dir.file("a")));
    EXPECT_EQ(readBytes(dir.file("c")), toBytes("first"));

    EXPECT_EQ(os.renameNoReplace(dir.file("missing"), dir.file("d")), ENOENT);
    // The exact list also shows that the failed rename left no "d" behind.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"b", "c"}));
}

// Runs in a child process (the filter cannot be taken back); returns the number of the first
// check that failed, or 0.
int fallbackChecks(const TempDir& dir)
{
    // The filter has to be in force before the first rename. Otherwise the kernel's flag would do
    // the work and the checks below would pass without touching the fallback.
    if (!refuseRenameFlags())
        return 1;
    // "x" is a free name, so a refusal here comes from the flags and not from a target that is
    // already there.
    if (!renameFlagsRefused(dir.file("a"), dir.file("x")))
        return 2; // the fallback would not be reached
    FileSystem& os = osFileSystem();

    if (os.renameNoReplace(dir.file("a"), dir.file("b")) != EEXIST)
        return 3;
    // The contents are read even though the error was right: a fallback could return EEXIST after
    // it had already changed one of the files.
    if (readBytes(dir.file("a")) != toBytes("first") ||
        readBytes(dir.file("b")) != toBytes("second"))
        return 4;

    if (os.renameNoReplace(dir.file("a"), dir.file("c")) != 0)
        return 5;
    if (fs::exists(dir.file("a")) || readBytes(dir.file("c")) != toBytes("first"))
        return 6;

    // With no source there is nothing to move, so an empty "d" left behind would be a placeholder
    // that was never taken away.
    if (os.renameNoReplace(dir.file("missing"), dir.file("d")) != ENOENT ||
        fs::exists(dir.file("d")))
        return 7;

    // A rename that fails after the placeholder was made takes the placeholder away again.
    if (os.renameNoReplace(dir.file("sub"), dir.file("e")) == 0 || fs::exists(dir.file("e")))
        return 8;
    // The source is a directory, and rename() does not put a directory over a regular file, which
    // makes this step fail late. The directory must come through that failure unharmed.
    if (!fs::is_directory(dir.file("sub")))
        return 9;

    // By now "a" has become "c", while "b" and "sub" were never moved. A stray "x", "d" or "e"
    // would show up here.
    if (namesIn(dir.path()) != std::vector<std::string>{"b", "c", "sub"})
        return 10;
    return 0;
}

// EXPECT_EXIT runs its statement in a child process, so the filter ends with the child and later
// tests in this program can still rename with flags.
TEST(RenameNoReplace, FallbackWithoutTheKernelFlagNeverReplacesEither)
{
    std::string whyNot;
    if (!renameFilterAvailable(&whyNot))
        GTEST_SKIP() << whyNot;
    TempDir dir;
    writeBytes(dir.file("a"), toBytes("first"));
    writeBytes(dir.file("b"), toBytes("second"));
    // Only the late failure, checks 8 and 9, uses this directory.
    fs::create_directory(dir.file("sub"));
    // The check's number becomes the exit status, and any number but 0 fails the test, with the
    // message on stderr to name the check. The pattern is empty and matches any output, so "check
    // 0 failed" on success does no harm. std::_Exit runs no destructors, so the child does not
    // destroy its copy of dir, and since it need not flush streams either, the flush comes first.
    EXPECT_EXIT(
        {
            const int failed = fallbackChecks(dir);
            std::fprintf(stderr, "check %d failed\n", failed);
            std::fflush(stderr);
            std::_Exit(failed);
        },
        ::testing::ExitedWithCode(0), "");
}
// Runs in a child process (the filter cannot be taken back); returns the number of the first
// check that failed, or 0.
int syncChecks(const TempDir& dir)
{
    // From here on fsync and fdatasync fail in this process, and that cannot be undone, so this
    // must run in a child only.
    if (!refuseSyncs())
        return 1;
    FileSystem& os = osFileSystem();
    // Creating and writing the file happen under the filter but outside failsWithEio. An IoError
    // from either would leave this function instead of giving a check number, so neither may
    // depend on a sync that succeeds.
    const auto file = os.createNew(dir.file("new"));
    file->writeAt(0, "x", 1);
    // True only if the call throws an IoError that carries EIO. A sync that returns normally gives
    // false, which is the case this test is after: success reported although the kernel was never
    // asked. Another error code gives false too.
    const auto failsWithEio = [](auto sync) {
        try {
            sync();
        } catch (const IoError& error) {
            return error.code() == EIO;
        }
        return false;
    };
    if (!failsWithEio([&] { file->sync(); }))
        return 2;
    if (!failsWithEio([&] { file->syncData(); }))
        return 3;
    // The directory is synced by its path and not through the open file, so the two checks above
    // say nothing about it.
    if (!failsWithEio([&] { os.syncDirectory(dir.path()); }))
        return 4;
    return 0;
}

// A test that stands in for the disk above the layer (the power-cut double) sees the syncs the
// layer is asked for; this one sees that the layer hands each to the kernel: with the kernel
// failing fsync and fdatasync, every sync fails with the kernel's error.
TEST(Sync, EachSyncReachesTheKernel)
{
    std::string whyNot;
    // The sync filter has no availability check of its own here; the one for the rename filter
    // stands for both.
    if (!renameFilterAvailable(&whyNot))
        GTEST_SKIP() << whyNot;
    TempDir dir;
    // As with the rename filter, the child keeps the failing syncs away from the other tests. Its
    // exit status is the number from syncChecks, 1 to 4 for a failed check.
    EXPECT_EXIT(
        {
            const int failed = syncChecks(dir);
            std::fprintf(stderr, "check %d failed\n", failed);
            std::fflush(stderr);
            std::_Exit(failed);
        },
        ::testing::ExitedWithCode(0), "");
}

// The kernel lets root open a file for writing even when no write permission is set, so under root
// the EACCES expected here has to come from the layer's own check. For an ordinary user the kernel
// would refuse as well.
TEST(ReadOnlyFile, IsRefusedForWritingWhoeverAsks)
{
    TempDir dir;
    writeBytes(dir.file("locked.mp3"), Bytes(200, 'x'));
    makeReadOnly(dir.file("locked.mp3"));
    FileSystem& os = osFileSystem();

    OpenFailure error;
    // The two ways of opening report the same refusal differently: tryOpen returns null and fills
    // in the OpenFailure, while openReadWrite throws an IoError. Both must carry EACCES.
    EXPECT_EQ(os.tryOpen(dir.file("locked.mp3"), {}, &error), nullptr);
    EXPECT_EQ(error.error, EACCES);
    try {
        os.openReadWrite(dir.file("locked.mp3"));
        ADD_FAILURE() << "a read-only file was opened for writing";
    } catch (const IoError& failure) {
        EXPECT_EQ(failure.code(), EACCES);
    }
    // A refused open must not be mistaken for a missing file: the name still counts as existing.
    EXPECT_TRUE(os.fileExists(dir.file("locked.mp3")));
}

// A link counts as what it leads to: "link" reaches a regular file and exists, "dangling" reaches
// nothing and does not. The targets are relative, so they are looked up in the directory that
// holds the link.
TEST(FileExists, OnlyRegularFilesCount)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir dir;
    writeBytes(dir.file("file"), toBytes("x"));
    fs::create_directory(dir.file("folder"));
    fs::create_symlink("file", dir.file("link"));
    fs::create_symlink("nowhere", dir.file("dangling"));
    FileSystem& os = osFileSystem();
    EXPECT_TRUE(os.fileExists(dir.file("file")));
    EXPECT_TRUE(os.fileExists(dir.file("link")));
    EXPECT_FALSE(os.fileExists(dir.file("folder")));
    EXPECT_FALSE(os.fileExists(dir.file("dangling")));
    EXPECT_FALSE(os.fileExists(dir.file("missing")));
}

// The rows share one set of files and none of them should change it, so their order does not
// matter. The read after the loop confirms that no open truncated or altered "file".
TEST(TryOpen, OpensOnlyWhatTheOptionsAllow)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir dir;
    writeBytes(dir.file("file"), Bytes(200, 'x'));
    writeBytes(dir.file("locked"), Bytes(200, 'x'));
    makeReadOnly(dir.file("locked"));
    fs::create_directory(dir.file("folder"));
    fs::create_symlink("file", dir.file("link"));
    fs::create_symlink("nowhere", dir.file("dangling"));
    // The link points to itself, so "loop/file" fails while its directory part is being resolved,
    // before the last name is reached.
    fs::create_directory_symlink("loop", dir.file("loop")); // a loop of links in the directories
    using Kind = OpenFailure::Kind;
    // ELOOP alone is ambiguous, which is why the kind is compared too. "link" without following
    // gives ELOOP with Kind::SymbolicLink, because the last name is a link; "loop/file" gives
    // ELOOP with Kind::Other, because the directories never resolve. "dangling" shows the effect
    // of followLink: ELOOP when the link is refused, ENOENT when it is followed to a target that
    // is not there.
    static const struct {
        const char* path;
        bool readOnly;
        bool followLink;
        int error; // 0: opened
        // Compared only where the open fails; in the rows that open, the value is a filler.
        Kind kind;
    } cases[] = {
        {"file", false, false, 0, Kind::Other},
        {"file", true, false, 0, Kind::Other},
        {"link", false, true, 0, Kind::Other},
        {"link", true, true, 0, Kind::Other},
        {"link", false, false, ELOOP, Kind::SymbolicLink},
        {"link", true, false, ELOOP, Kind::SymbolicLink},
        {"dangling", false, false, ELOOP, Kind::SymbolicLink},
        {"dangling", false, true, ENOENT, Kind::Other},
        {"loop/file", false, false, ELOOP, Kind::Other},
        {"folder", false, true, EISDIR, Kind::NotRegular},
        {"folder", true, true, EISDIR, Kind::NotRegular},
        {"locked", false, false, EACCES, Kind::Other},
        {"locked", true, false, EACCES, Kind::Other}, // refused as for writing, whoever asks
        {"missing", true, true, ENOENT, Kind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.readOnly ? " read-only" : " read-write") +
                     (c.followLink ? " following" : " not following"));
        // A fresh object for each row, so that a row cannot pass on an error left by the one
        // before.
        OpenFailure failure;
        auto file = osFileSystem().tryOpen(dir.file(c.path), {c.readOnly, c.followLink}, &failure);
        EXPECT_EQ(file != nullptr, c.error == 0);
        if (!file) {
            EXPECT_EQ(failure.error, c.error);
            EXPECT_EQ(failure.kind, c.kind);
        } else {
            // 200 is the size of the regular file. A link opened as itself would show 4, the
            // length of its target "file".
            EXPECT_EQ(file->size(), 200u);
        }
    }
    EXPECT_EQ(readBytes(dir.file("file")), Bytes(200, 'x'));
}

// The file itself may be written, as the setup has just done, so the refusal comes from how it was
// opened and not from its permissions.
TEST(TryOpen, ReadOnlyFileCannotBeWritten)
{
    TempDir dir;
    writeBytes(dir.file("file"), Bytes(200, 'x'));
    OpenFailure failure;
    auto file = osFileSystem().tryOpen(dir.file("file"), {.readOnly = true}, &failure);
    ASSERT_TRUE(file);
    const char byte = 'y';
    // One byte at offset 0 would turn the first 'x' into 'y', which the read that follows would
    // show.
    EXPECT_THROW(file->writeAt(0, &byte, 1), IoError);
    EXPECT_EQ(readBytes(dir.file("file")), Bytes(200, 'x'));
}

// identity() is the open file's, whatever name reaches it; size() is the size the open found.
TEST(FileStatus, IdentityOfEachNameAndSizeAtOpen)
{
    TempDir dir;
    writeBytes(dir.file("file"), Bytes(200, 'x'));
    // Same size and same bytes as "file", so an identity taken from either of these would wrongly
    // match.
    writeBytes(dir.file("other"), Bytes(200, 'x'));
    fs::create_hard_link(dir.file("file"), dir.file("second"));
    FileSystem& os = osFileSystem();
    OpenFailure failure;
    // All three are opened before the rewrite below, so their sizes date from when each file held
    // 200 bytes.
    auto file = os.tryOpen(dir.file("file"), {}, &failure);
    auto second = os.tryOpen(dir.file("second"), {}, &failure);
    auto other = os.tryOpen(dir.file("other"), {}, &failure);
    ASSERT_TRUE(file && second && other);

    // The size changes to 300 on disk, while the file opened earlier must go on reporting 200.
    writeBytes(dir.file("file"), Bytes(300, 'x')); // another program rewrites it meanwhile
    EXPECT_EQ(file->size(), 200u);
    EXPECT_EQ(second->identity(), file->identity());
    EXPECT_NE(other->identity(), file->identity());
}

// What identityAt finds at a name: a regular file or a link itself, and nothing else.
TEST(IdentityAt, RegularFilesAndLinksOnly)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir dir;
    writeBytes(dir.file("file"), Bytes(300, 'x'));
    fs::create_hard_link(dir.file("file"), dir.file("second"));
    fs::create_symlink("file", dir.file("link"));
    // The target is 14 characters long and differs from "file" in length and text, so the two
    // links can be told apart by size and by fingerprint.
    fs::create_symlink("nowhere at all", dir.file("dangling"));
    fs::create_directory(dir.file("directory"));
    // An ordinary open of a FIFO for reading waits for a writer, so looking at this name must not
    // start with such an open, or the test would hang.
    if (std::string whyNot; !makeFifo(dir.file("fifo"), &whyNot))
        GTEST_SKIP() << whyNot;
    FileSystem& os = osFileSystem();

    for (const bool fingerprint : {false, true}) {
        SCOPED_TRACE(fingerprint ? "with fingerprint" : "without");
        const auto file = os.identityAt(dir.file("file"), fingerprint);
        const auto second = os.identityAt(dir.file("second"), fingerprint);
        const auto link = os.identityAt(dir.file("link"), fingerprint);
        const auto dangling = os.identityAt(dir.file("dangling"), fingerprint);
        ASSERT_TRUE(file && second && link && dangling);
        EXPECT_FALSE(file->link);
        EXPECT_EQ(file->size, 300u);
        EXPECT_TRUE(isSameFile(*file, *second));
        EXPECT_TRUE(link->link);
        EXPECT_EQ(link->size, 4u) << "a link's size is its target's length";
        EXPECT_FALSE(isSameFile(*link, *file)) << "a link is not followed";
        EXPECT_EQ(dangling->size, 14u);
        // This compares two truths and so checks both directions: with a fingerprint asked for,
        // the two links must differ; without one, their fields must be equal.
        EXPECT_EQ(fingerprint, link->fingerprint != dangling->fingerprint);
        // "directory" and "fifo" exist but are neither a regular file nor a link, so they give the
        // same empty result as a missing name.
        for (const char* none : {"directory", "fifo", "missing"})
            EXPECT_FALSE(os.identityAt(dir.file(none), fingerprint)) << none;
    }
}

// The fingerprint is the content's at its two 4 KiB edges, the same whether taken by name or
// through a file the caller has open.
TEST(IdentityAt, FingerprintTellsTheEdgesOfTheContent)
{
    TempDir dir;
    // 12288 bytes in three equal parts: the head is 0 to 4095, the tail 8192 to 12287, and 4096 to
    // 8191 lies in neither. A file of 8192 bytes or less would have no such middle.
    const Bytes original(3 * 4096, 'a');
    FileSystem& os = osFileSystem();
    // Rewrites the one file, takes its fingerprint by name and through an open file, and returns
    // the value once the two are compared. The lambda returns a number, so gtest's ASSERT macros,
    // which return nothing, cannot be used in it.
    const auto fingerprintOf = [&](const Bytes& bytes) {
        writeBytes(dir.file("file"), bytes);
        const auto byName = os.identityAt(dir.file("file"), true);
        OpenFailure failure;
        auto open = os.tryOpen(dir.file("file"), {.readOnly = true}, &failure);
        EXPECT_TRUE(byName && open);
        const std::uint64_t throughFile = contentFingerprint(*open);
        EXPECT_EQ(byName->fingerprint, throughFile);
        return throughFile;
    };
    const std::uint64_t before = fingerprintOf(original);
    // Offsets 4095 and 8192 are the innermost bytes of the two edges, so an edge read one byte
    // short fails there. A change at 6000 must go unnoticed: equal fingerprints do not prove equal
    // contents.
    static const struct {
        const char* name;
        std::size_t at;
        bool tells;
    } cases[] = {
        {"first byte", 0, true},
        {"last byte of the head", 4095, true},
        {"middle, outside both edges", 6000, false},
        {"first byte of the tail", 2 * 4096, true},
        {"last byte", 3 * 4096 - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the original, so exactly one byte differs from the content
        // behind "before".
        Bytes changed = original;
        changed[c.at] = 'b';
        EXPECT_EQ(fingerprintOf(changed) != before, c.tells);
    }
}

// Where a program counts as installed, so that it keeps its settings in the user's
// configuration directory even when it may write its own (root may write /usr/bin).
TEST(InstalledProgramDirectory, TheSystemsHierarchiesByWholeNames)
{
    VELTRANO_SKIP_UNLESS_POSIX("the system's hierarchies");
    TempDir own;
    // "/usr2/bin" and "/optional" begin with the letters of "/usr" and "/opt", so a plain prefix
    // comparison would wrongly accept them. The table is not static, because one row holds the
    // path of this run's own directory.
    const struct {
        std::string path;
        bool installed;
    } cases[] = {
        {"/usr", true},           {"/usr/bin", true},
        {"/usr/local/bin", true}, {"/opt/veltrano/bin", true},
        {"/bin", true},           {"/sbin", true},
        {"/usr2/bin", false},     {"/optional", false},
        {own.path(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osFileSystem().isInstalledProgramDirectory(c.path), c.installed) << c.path;
}

TEST(InstalledProgramDirectory, AnotherUsersDirectoryEvenWhereRootMayWriteIt)
{
    std::string whyNot;
    const auto other = unprivilegedUser(&whyNot);
    if (!other)
        GTEST_SKIP() << whyNot;
    TempDir others;
    setOwner(others.path(), *other);
    // Writable and installed must hold together. This shows that the second answer comes from who
    // owns the directory and not from a failed write check.
    EXPECT_TRUE(osFileSystem().isWritableDirectory(others.path()));
    EXPECT_TRUE(osFileSystem().isInstalledProgramDirectory(others.path()));
}

TEST(ResolvedDirectory, FollowsLinksBeforeGoingUp)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir dir;
    fs::create_directories(dir.file("far/target"));
    fs::create_directory(dir.file("near"));
    // Relative to "near", so the link leads to "far/target" beside it.
    fs::create_directory_symlink("../far/target", dir.file("near/link"));
    writeBytes(dir.file("file"), toBytes("x"));
    FileSystem& os = osFileSystem();

    // The temporary directory may itself be reached through a link, so the expected paths start
    // from its canonical form.
    const std::string real = fs::canonical(dir.path()).string();
    // Shortening the text first would turn "near/link/.." into "near". Following the link first
    // leads to "far/target", whose parent is "far".
    EXPECT_EQ(os.resolvedDirectory(dir.file("near/link/..")), real + kPathSeparator + "far");
    EXPECT_EQ(os.resolvedDirectory(dir.file("near/./link")), real + kPathSeparator + "far/target");
    // A regular file and a missing name must fail with different codes, so a caller can tell them
    // apart.
    for (const auto& [name, error] : {std::pair{"file", ENOTDIR}, std::pair{"missing", ENOENT}}) {
        try {
            os.resolvedDirectory(dir.file(name));
            ADD_FAILURE() << name << " was resolved";
        } catch (const IoError& raised) {
            EXPECT_EQ(raised.code(), error) << name;
        }
    }
}

// The OS reads a path only up to a NUL byte, so "victim\0.mp3" would be "victim": every call
// refuses such a path (EINVAL) and the file that the OS would have read stays as it was.
TEST(NulInPath, NeverReachesTheOperatingSystem)
{
    using namespace std::string_literals;
    TempDir dir;
    fs::create_directories(dir.file("sub"));
    writeBytes(dir.file("victim"), toBytes("keep me"));
    // The s suffix matters: a std::string literal keeps the NUL and what follows it, whereas a
    // plain literal would end at the NUL and append nothing, leaving the ordinary path of
    // "victim".
    const std::string nul = dir.file("victim") + "\0.mp3"s;
    // Cut at the NUL this name would be free, so the creating calls could not fail merely because
    // the file exists.
    const std::string other = dir.file("other") + "\0.mp3"s;
    const std::string sub = dir.file("sub") + "\0x"s;
    FileSystem& os = osFileSystem();

    const auto raisesEinval = [](auto call) {
        try {
            call();
        } catch (const IoError& error) {
            return error.code() == EINVAL;
        }
        return false;
    };
    EXPECT_TRUE(raisesEinval([&] { os.openReadWrite(nul); }));
    EXPECT_TRUE(raisesEinval([&] { os.createTruncate(nul); }));
    EXPECT_TRUE(raisesEinval([&] { os.createNew(other); }));
    EXPECT_TRUE(raisesEinval([&] { os.removeFile(nul); }));
    EXPECT_TRUE(raisesEinval([&] { os.replaceFile(nul, dir.file("x")); }));
    // "x" does not exist, so EINVAL rather than ENOENT shows that the target's path is checked
    // before the source is looked up.
    EXPECT_TRUE(raisesEinval([&] { os.replaceFile(dir.file("x"), nul); }));
    EXPECT_TRUE(raisesEinval([&] { os.openDirectory(sub); }));
    EXPECT_TRUE(raisesEinval([&] { os.directoryIdentity(sub); }));
    EXPECT_TRUE(raisesEinval([&] { os.resolvedDirectory(sub); }));
    EXPECT_TRUE(raisesEinval([&] { os.setCurrentDirectory(sub); }));
    EXPECT_TRUE(raisesEinval([&] { os.syncDirectory(sub); }));
    EXPECT_TRUE(raisesEinval([&] { os.createDirectories(sub); }));
    EXPECT_TRUE(raisesEinval([&] { os.linkTarget(nul); }));
    EXPECT_TRUE(raisesEinval([&] { os.takeOwnerAndMode(nul, dir.file("victim")); }));
    EXPECT_TRUE(raisesEinval([&] { os.takeOwnerAndMode(dir.file("victim"), nul); }));
    OpenFailure failure;
    // From here on the calls do not throw: they hand back an error number, or the plain answer for
    // "not there".
    EXPECT_EQ(os.tryOpen(nul, {.readOnly = true}, &failure), nullptr);
    EXPECT_EQ(failure.error, EINVAL);
    EXPECT_EQ(os.renameNoReplace(nul, dir.file("y")), EINVAL);
    EXPECT_EQ(os.renameNoReplace(dir.file("victim"), other), EINVAL);
    EXPECT_EQ(os.linkFile(nul, dir.file("y")), EINVAL);
    EXPECT_EQ(os.createExclusive(other), EINVAL);
    // "victim" exists, so a path cut at the NUL would have given true.
    EXPECT_FALSE(os.fileExists(nul));
    EXPECT_FALSE(os.pathExists(nul));
    EXPECT_FALSE(os.identityAt(nul, true));
    EXPECT_FALSE(os.identityAt(nul, false));
    EXPECT_FALSE(os.isWritableDirectory(sub));
    // "/usr/bin" itself counts as installed, so only the refusal of the NUL can make this false.
    EXPECT_FALSE(os.isInstalledProgramDirectory("/usr/bin\0x"s));
    EXPECT_TRUE(os.listDirectory(sub).empty());
    EXPECT_FALSE(os.openDirectory(dir.path())->identityAt("victim\0.mp3"s));

    EXPECT_EQ(readBytes(dir.file("victim")), toBytes("keep me"));
    // No "other", "x" or "y" has appeared either, so none of the refused calls created a file.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"sub", "victim"}));
}

} // namespace
} // namespace veltrano
