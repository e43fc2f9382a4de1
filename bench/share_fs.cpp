// veltrano-bench-share: a network share to measure on, made on this machine. A FUSE file system
// (libfuse3) that passes every call through to a directory, as a server would, and waits a fixed
// time before each one, as a client waits a network round trip (default 0.5 ms, a wired LAN).
//
//   veltrano-bench-share DIRECTORY MOUNTPOINT [--delay MS]
//
// What counts as a call: each request the kernel sends this file system and that it passes on
// to the directory: a look-up or attribute read (getattr), a listing (readdir: one per directory
// listed, however many entries), open, create, read, write, release (the last close of an open
// file), rename, link, unlink, mkdir, rmdir, symlink, readlink, an attribute change (chmod,
// chown, truncate, utimens: setattr), fsync and statfs. Each waits the delay once and is counted
// by its kind. What the kernel answers from its own caches never reaches here and costs nothing,
// as on NFS: names and attributes are cached 1 s (entry, attribute and negative timeouts), file
// data only while a file stays open (it is looked at again at each open, close-to-open as NFS
// does). Writes are not cached.
//
// Like many network file systems it refuses renameat2's flags (RENAME_NOREPLACE, RENAME_EXCHANGE)
// with EINVAL; a plain rename passes.
//
// The counts so far, one "kind count" line each, are read as the extended attribute
// "user.veltrano.calls" of the mount's root (getxattr; neither counted nor delayed). Other
// extended attributes do not exist. At unmount the totals go to stderr. Runs in the foreground
// until it is unmounted or gets SIGINT, SIGTERM or SIGHUP, then unmounts. As root it mounts on
// its own; otherwise libfuse needs fusermount3.

#define FUSE_USE_VERSION 312

#include <fuse3/fuse.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

enum Kind {
    kGetattr,
    kReaddir,
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kRelease,
    kRename,
    kLink,
    kUnlink,
    kMkdir,
    kRmdir,
    kSymlink,
    kReadlink,
    kSetattr,
    kFsync,
    kStatfs,
    kKinds
};
constexpr std::array<const char*, kKinds> kKindNames = {
    "getattr", "readdir", "open",  "create",  "read",     "write",   "release", "rename", "link",
    "unlink",  "mkdir",   "rmdir", "symlink", "readlink", "setattr", "fsync",   "statfs"};
constexpr const char* kCallsAttribute = "user.veltrano.calls";

int g_directory = -1;         // the directory passed through to
timespec g_delay{0, 500'000}; // the wait before each call
std::array<std::atomic<unsigned long long>, kKinds> g_calls{};

// One call of this kind: counted, then the round trip waited.
void call(Kind kind)
{
    g_calls[kind].fetch_add(1, std::memory_order_relaxed);
    if (g_delay.tv_sec != 0 || g_delay.tv_nsec != 0) {
        timespec left = g_delay;
        while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
        }
    }
}

// The path relative to the directory: "/" is ".", "/a/b" is "a/b".
const char* relative(const char* path)
{
    return path[1] == '\0' ? "." : path + 1;
}

int result(int value)
{
    return value < 0 ? -errno : value;
}

std::string callsText()
{
    std::string text;
    for (std::size_t kind = 0; kind < kKinds; ++kind)
        text += std::string(kKindNames[kind]) + " " +
                std::to_string(g_calls[kind].load(std::memory_order_relaxed)) + "\n";
    return text;
}

void* init(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    config->entry_timeout = 1.0;
    config->attr_timeout = 1.0;
    config->negative_timeout = 1.0;
    config->hard_remove = 1; // an unlinked open file goes at once, no hidden rename
    return nullptr;
}

int getattrCall(const char* path, struct stat* st, fuse_file_info* fi)
{
    call(kGetattr);
    if (fi != nullptr)
        return result(::fstat(static_cast<int>(fi->fh), st));
    return result(::fstatat(g_directory, relative(path), st, AT_SYMLINK_NOFOLLOW));
}

int readlinkCall(const char* path, char* buffer, size_t size)
{
    call(kReadlink);
    const ssize_t length = ::readlinkat(g_directory, relative(path), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int mkdirCall(const char* path, mode_t mode)
{
    call(kMkdir);
    return result(::mkdirat(g_directory, relative(path), mode));
}

int unlinkCall(const char* path)
{
    call(kUnlink);
    return result(::unlinkat(g_directory, relative(path), 0));
}

int rmdirCall(const char* path)
{
    call(kRmdir);
    return result(::unlinkat(g_directory, relative(path), AT_REMOVEDIR));
}

int symlinkCall(const char* target, const char* path)
{
    call(kSymlink);
    return result(::symlinkat(target, g_directory, relative(path)));
}

int renameCall(const char* from, const char* to, unsigned int flags)
{
    call(kRename);
    if (flags != 0)
        return -EINVAL;
    return result(::renameat(g_directory, relative(from), g_directory, relative(to)));
}

int linkCall(const char* from, const char* to)
{
    call(kLink);
    return result(::linkat(g_directory, relative(from), g_directory, relative(to), 0));
}

int chmodCall(const char* path, mode_t mode, fuse_file_info* fi)
{
    call(kSetattr);
    if (fi != nullptr)
        return result(::fchmod(static_cast<int>(fi->fh), mode));
    return result(::fchmodat(g_directory, relative(path), mode, 0));
}

int chownCall(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    call(kSetattr);
    if (fi != nullptr)
        return result(::fchown(static_cast<int>(fi->fh), uid, gid));
    return result(::fchownat(g_directory, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int truncateCall(const char* path, off_t size, fuse_file_info* fi)
{
    call(kSetattr);
    if (fi != nullptr)
        return result(::ftruncate(static_cast<int>(fi->fh), size));
    const int fd = ::openat(g_directory, relative(path), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    const int done = result(::ftruncate(fd, size));
    ::close(fd);
    return done;
}

int utimensCall(const char* path, const timespec times[2], fuse_file_info* fi)
{
    call(kSetattr);
    if (fi != nullptr)
        return result(::futimens(static_cast<int>(fi->fh), times));
    return result(::utimensat(g_directory, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

int openCall(const char* path, fuse_file_info* fi)
{
    call(kOpen);
    const int fd = ::openat(g_directory, relative(path), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int createCall(const char* path, mode_t mode, fuse_file_info* fi)
{
    call(kCreate);
    const int fd = ::openat(g_directory, relative(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int readCall(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    call(kRead);
    const ssize_t done = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return done < 0 ? -errno : static_cast<int>(done);
}

int writeCall(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    call(kWrite);
    const ssize_t done = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return done < 0 ? -errno : static_cast<int>(done);
}

int statfsCall(const char*, struct statvfs* st)
{
    call(kStatfs);
    return result(::fstatvfs(g_directory, st));
}

int releaseCall(const char*, fuse_file_info* fi)
{
    call(kRelease);
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int syncCall(int fd, int dataOnly)
{
    call(kFsync);
    return result(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int fsyncCall(const char*, int dataOnly, fuse_file_info* fi)
{
    return syncCall(static_cast<int>(fi->fh), dataOnly);
}

int getxattrCall(const char* path, const char* name, char* value, size_t size)
{
    if (std::strcmp(path, "/") != 0 || std::strcmp(name, kCallsAttribute) != 0)
        return -ENODATA;
    const std::string text = callsText();
    if (size == 0)
        return static_cast<int>(text.size());
    if (size < text.size())
        return -ERANGE;
    std::memcpy(value, text.data(), text.size());
    return static_cast<int>(text.size());
}

// A directory's handle is its open stream; the listing is read whole in one call.
int opendirCall(const char* path, fuse_file_info* fi)
{
    const int fd = ::openat(g_directory, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<uint64_t>(stream);
    return 0;
}

int readdirCall(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
                fuse_readdir_flags)
{
    call(kReaddir);
    DIR* stream = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(stream);
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            return -ENOMEM;
    }
    return -errno;
}

int releasedirCall(const char*, fuse_file_info* fi)
{
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int fsyncdirCall(const char*, int dataOnly, fuse_file_info* fi)
{
    return syncCall(::dirfd(reinterpret_cast<DIR*>(fi->fh)), dataOnly);
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.getattr = getattrCall;
    ops.readlink = readlinkCall;
    ops.mkdir = mkdirCall;
    ops.unlink = unlinkCall;
    ops.rmdir = rmdirCall;
    ops.symlink = symlinkCall;
    ops.rename = renameCall;
    ops.link = linkCall;
    ops.chmod = chmodCall;
    ops.chown = chownCall;
    ops.truncate = truncateCall;
    ops.open = openCall;
    ops.read = readCall;
    ops.write = writeCall;
    ops.statfs = statfsCall;
    ops.release = releaseCall;
    ops.fsync = fsyncCall;
    ops.getxattr = getxattrCall;
    ops.opendir = opendirCall;
    ops.readdir = readdirCall;
    ops.releasedir = releasedirCall;
    ops.fsyncdir = fsyncdirCall;
    ops.init = init;
    ops.create = createCall;
    ops.utimens = utimensCall;
    return ops;
}

int usage(const char* message)
{
    std::fprintf(stderr,
                 "%s\nusage: veltrano-bench-share DIRECTORY MOUNTPOINT [--delay MS]\n"
                 "  --delay MS  wait before each call, in milliseconds (default 0.5)\n",
                 message);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* directory = nullptr;
    const char* mountPoint = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--delay") {
            char* end = nullptr;
            const double ms = i + 1 < argc ? std::strtod(argv[++i], &end) : -1;
            if (end == nullptr || *end != '\0' || !(ms >= 0 && ms < 10'000))
                return usage("--delay needs a number of milliseconds from 0 to 10000");
            const auto ns = static_cast<long long>(ms * 1e6);
            g_delay = {static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
        } else if (directory == nullptr) {
            directory = argv[i];
        } else if (mountPoint == nullptr) {
            mountPoint = argv[i];
        } else {
            return usage(("unknown argument: " + arg).c_str());
        }
    }
    if (mountPoint == nullptr)
        return usage("a directory and a mount point are needed");
    g_directory = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_directory < 0) {
        std::fprintf(stderr, "veltrano-bench-share: %s: %s\n", directory, std::strerror(errno));
        return 1;
    }
    // The wait is to be the delay, not the delay plus the default 50 us of timer slack; the
    // worker threads inherit this.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    char program[] = "veltrano-bench-share";
    char option[] = "-o";
    char mountOptions[] = "fsname=veltrano-share,subtype=veltrano-share";
    char* fuseArgv[] = {program, option, mountOptions, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    const fuse_operations ops = operations();
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (fs == nullptr)
        return 1;
    int status = 1;
    if (fuse_mount(fs, mountPoint) == 0) {
        fuse_session* session = fuse_get_session(fs);
        if (fuse_set_signal_handlers(session) == 0) {
            // Enough threads that a run with many calls in flight is not queued here.
            fuse_loop_config* loop = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(loop, 64);
            fuse_loop_cfg_set_idle_threads(loop, 64);
            status = fuse_loop_mt(fs, loop) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(loop);
            fuse_remove_signal_handlers(session);
        }
        fuse_unmount(fs);
    }
    fuse_destroy(fs);
    fuse_opt_free_args(&args);
    std::fprintf(stderr, "veltrano-bench-share: calls\n%s", callsText().c_str());
    return status;
}
