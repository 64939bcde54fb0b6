#include "logtally/textio/io/posix_devices.h"

#include "logtally/textio/io/process.h"
#include "logtally/textio/io/temporary_files.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace logtally {
namespace {

constexpr std::size_t MAX_DEVICE_NAME = 8;
constexpr int MAX_LINK_DEPTH = 40;
constexpr const char* TEMP_PREFIX = ".logtally-";

// ---- Error numbers and device names.

enum class Access { READ, WRITE };

std::int16_t fileErrorNumber(int e, Access access) {
    switch (e) {
    case ENOENT:
        return access == Access::READ ? err::FILE_NOT_FOUND : err::PATH_NOT_FOUND;
    case ENOTDIR:
        return err::PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return err::BAD_FILE_NAME;
    case EACCES:
    case EPERM:
    case EISDIR:
        return err::PATH_FILE_ACCESS;
    case EROFS:
    case ETXTBSY:
        return err::PERMISSION_DENIED;
    case ENOSPC:
    case EDQUOT:
        return err::DISK_FULL;
    case EMFILE:
    case ENFILE:
        return err::TOO_MANY_FILES;
    case EIO:
        return err::DEVICE_IO_ERROR;
    default:
        return err::PATH_FILE_ACCESS;
    }
}

// The failures the disk itself reports (an I/O error, a write-protected medium) name it.
bool isDeviceReport(int e) {
    return e == EIO || e == EROFS;
}

std::string directoryPart(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string basePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The source of the mount that holds the device (e.g. /dev/sda1 gives "sda1", an overlay
// gives "overlay"), from the kernel's mount table; empty when it is not found there.
std::string mountSourceOf(dev_t device) {
#if defined(__linux__)
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return {};
    std::ostringstream wanted;
    wanted << major(device) << ':' << minor(device);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted.str())
            continue;
        const auto separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        if (source.empty() || source == "none")
            source = type;
        if (source.rfind("/dev/", 0) == 0)
            source = basePart(source);
        return source;
    }
#else
    (void)device;
#endif
    return {};
}

std::string deviceNameOf(dev_t device) {
    std::string name = mountSourceOf(device);
    if (name.empty())
        return "A:";
    if (name.size() > MAX_DEVICE_NAME)
        name.resize(MAX_DEVICE_NAME);
    return name;
}

// The device of a path, or of the nearest directory above it that exists.
std::string deviceNameOfPath(std::string path) {
    for (int depth = 0; depth < PATH_MAX; ++depth) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            return deviceNameOf(st.st_dev);
        const std::string up = directoryPart(path);
        if (up == path)
            break;
        path = up;
    }
    return "A:";
}

// The failure keeps the system's own error beside its number: batch mode names it in words.
[[noreturn]] void raiseSystemError(std::int16_t number, int e) {
    RunError failure(number);
    failure.systemError = e;
    throw failure;
}

[[noreturn]] void raiseForPath(int e, Access access, const std::string& path) {
    RunError error(fileErrorNumber(e, access));
    error.systemError = e;
    if (isDeviceReport(e)) {
        error.deviceName = deviceNameOfPath(path);
    }
    throw error;
}

[[noreturn]] void raiseForDescriptor(int e, Access access, int fd) {
    RunError error(fileErrorNumber(e, access));
    error.systemError = e;
    if (isDeviceReport(e)) {
        struct stat st {};
        error.deviceName = ::fstat(fd, &st) == 0 ? deviceNameOf(st.st_dev) : "A:";
    }
    throw error;
}

// ---- Reading.

// A FIFO, device or socket may make a read wait for its writer: it is polled first, so that
// a break and the progress frames come while it waits. A regular file's read never waits
// long: only the signals are looked at before it.
class PosixInputFile : public InputFile {
public:
    explicit PosixInputFile(int fd) : fd_(fd), waits_(mayWait(fd)) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            if (waits_)
                waitForDescriptor(fd_, POLLIN);
            else
                checkSignals();
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR && errno != EAGAIN)
                raiseForDescriptor(errno, Access::READ, fd_);
        }
    }

private:
    static bool mayWait(int fd) {
        struct stat st {};
        return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    }

    int fd_;
    bool waits_;
};

// ---- Writing.

mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

[[noreturn]] void refuseAccess(const char* words) {
    RunError error(err::PATH_FILE_ACCESS);
    error.words = words;
    throw error;
}

bool isWritableByOthers(const std::string& directory) {
    struct stat st {};
    return ::stat(directory.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0;
}

// A name that is a symbolic link stands for the file it points to, even one that does not
// exist yet: that file is what gets replaced, and the link stays. A link that someone else
// made in a directory open to all (a sticky /tmp) is not followed: it would let any user aim
// a job of root's or of another user at a file of their choice.
std::string followLinks(const std::string& name) {
    std::string path = name;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (st.st_uid != ::geteuid() && isWritableByOthers(directoryPart(path)))
            refuseAccess("is a symbolic link of another user");
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            raiseForPath(errno, Access::WRITE, path);
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/') {
            const auto slash = path.rfind('/');
            if (slash != std::string::npos)
                target.insert(0, path, 0, slash + 1);
        }
        path = std::move(target);
    }
    raiseForPath(ELOOP, Access::WRITE, name);
}

// The controlling terminal's own device (5, 0): opening it without one fails, yet it is a
// terminal all the same.
bool isControllingTerminalDevice(const struct stat& st) {
#if defined(__linux__)
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0;
#else
    (void)st;
    return false;
#endif
}

// Terminals known by their device numbers alone (the check of the outputs opens nothing):
// the virtual consoles and serial lines (4), the controlling terminal and the console (5),
// and the pseudo-terminals (136 to 143). Opening finds any other kind with isatty.
bool isTerminalDevice(const struct stat& st) {
#if defined(__linux__)
    if (!S_ISCHR(st.st_mode))
        return false;
    const auto group = major(st.st_rdev);
    return group == 4 || group == 5 || (group >= 136 && group <= 143);
#else
    (void)st;
    return false;
#endif
}

// Unnamed files (O_TMPFILE) get their name only for the final rename: a run that is killed,
// even by SIGKILL, leaves nothing behind. They are linked in through /proc/self/fd, so that
// must be there; where it is not, or the file system has no unnamed files, a named temporary
// file and the table of live temporary files do the job.
bool canLinkUnnamedFiles() {
#if defined(O_TMPFILE)
    static const bool reachable = ::access("/proc/self/fd", X_OK) == 0;
    return reachable;
#else
    return false;
#endif
}

// The old file's owner, group and permission bits, which its replacement takes on.
struct Replaced {
    bool exists = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

class PosixOutputFile : public OutputFile {
public:
    enum class Kind { IN_PLACE, NAMED_TEMPORARY, UNNAMED_TEMPORARY };

    PosixOutputFile(int fd, Kind kind, std::string target, std::string temp, int slot,
                    Replaced replaced)
        : fd_(fd), kind_(kind), target_(std::move(target)), temp_(std::move(temp)), slot_(slot),
          replaced_(replaced) {}
    ~PosixOutputFile() override { discard(); }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            // A FIFO or device written in place may make the write wait for its reader.
            if (kind_ == Kind::IN_PLACE)
                waitForDescriptor(fd_, POLLOUT);
            else
                checkSignals();
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                raiseForDescriptor(errno, Access::WRITE, fd_);
            }
            if (n == 0)
                throw RunError(err::DISK_FULL); // nothing stored
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    // The new contents reach the disk, with the old file's owner and permissions, before
    // they take the name; the directory entry is on the disk before commit returns. Any
    // failure before the rename leaves the earlier file as it was.
    void commit() override {
        if (fd_ < 0)
            return;
        if (kind_ == Kind::IN_PLACE) {
            const int fd = std::exchange(fd_, -1);
            if (::close(fd) != 0 && errno != EINTR)
                raiseForPath(errno, Access::WRITE, target_);
            return;
        }
        keepOwnerAndMode();
        if (::fsync(fd_) != 0)
            raiseForDescriptor(errno, Access::WRITE, fd_);
        if (kind_ == Kind::UNNAMED_TEMPORARY && !linkUnnamed()) {
            copyToNamedTemporary();
            keepOwnerAndMode();
            if (::fsync(fd_) != 0)
                raiseForDescriptor(errno, Access::WRITE, fd_);
        }
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR)
            raiseForPath(errno, Access::WRITE, temp_);
        {
            SignalHold hold;
            if (::rename(temp_.c_str(), target_.c_str()) != 0)
                raiseForPath(errno, Access::WRITE, target_);
            forgetLiveTemporaryFile(std::exchange(slot_, -1));
            temp_.clear();
        }
        syncDirectory();
    }

    void discard() noexcept override {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
        if (!temp_.empty()) {
            SignalHold hold;
            ::unlink(temp_.c_str());
            forgetLiveTemporaryFile(std::exchange(slot_, -1));
            temp_.clear();
        }
    }

private:
    // Owner and group are kept where the system allows it (root can give a file away; others
    // can keep a group they belong to). Where the owner cannot be kept, the set-user and
    // set-group bits are not carried over to a file that now belongs to somebody else.
    void keepOwnerAndMode() {
        mode_t mode = replaced_.exists ? replaced_.mode : creationMode();
        if (replaced_.exists) {
            struct stat now {};
            const bool known = ::fstat(fd_, &now) == 0;
            bool ownerKept = known && now.st_uid == replaced_.owner;
            bool groupKept = known && now.st_gid == replaced_.group;
            if (!ownerKept || !groupKept) {
                if (::fchown(fd_, replaced_.owner, replaced_.group) == 0) {
                    ownerKept = groupKept = true;
                } else if (!groupKept &&
                           ::fchown(fd_, static_cast<uid_t>(-1), replaced_.group) == 0) {
                    groupKept = true;
                }
            }
            if (!ownerKept)
                mode &= static_cast<mode_t>(~S_ISUID);
            if (!groupKept)
                mode &= static_cast<mode_t>(~S_ISGID);
        }
        if (::fchmod(fd_, mode) != 0)
            raiseForDescriptor(errno, Access::WRITE, fd_);
    }

    // Gives the unnamed file a temporary name beside the target, entered in the table of live
    // temporary files, ready for the rename. False when the system will not link it in (no
    // /proc here after all, or a file system that refuses): then it is copied instead.
    bool linkUnnamed() {
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
        const std::string directory = directoryPart(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = directory + "/" + TEMP_PREFIX + randomSuffix();
            SignalHold hold;
            const int slot = rememberLiveTemporaryFile(name.c_str());
            if (slot < 0)
                raiseForPath(errno, Access::WRITE, target_);
            if (::linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_ = std::move(name);
                slot_ = slot;
                return true;
            }
            const int e = errno;
            forgetLiveTemporaryFile(slot);
            if (e == ENOENT || e == EPERM || e == EOPNOTSUPP || e == EXDEV || e == ENOTDIR)
                return false;
            if (e != EEXIST)
                raiseForPath(e, Access::WRITE, target_);
        }
        raiseForPath(EEXIST, Access::WRITE, target_);
    }

    // The unnamed file's bytes into a named temporary file, which then stands in for it.
    void copyToNamedTemporary() {
        std::string name = directoryPart(target_) + "/" + TEMP_PREFIX + "XXXXXX";
        int slot = -1;
        const int named = createLiveTemporaryFile(name.data(), &slot);
        if (named < 0)
            raiseForPath(errno, Access::WRITE, target_);
        const int unnamed = std::exchange(fd_, named);
        kind_ = Kind::NAMED_TEMPORARY;
        temp_ = std::move(name);
        slot_ = slot;
        char block[16384];
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(unnamed, block, sizeof block, offset);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int e = errno;
                ::close(unnamed);
                raiseForPath(e, Access::WRITE, target_);
            }
            try {
                write(block, static_cast<std::size_t>(n));
            } catch (...) {
                ::close(unnamed);
                throw;
            }
            offset += n;
        }
        ::close(unnamed);
    }

    static std::string randomSuffix() {
        static unsigned long long state = 0;
        if (state == 0) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            state = static_cast<unsigned long long>(now.tv_nsec) ^
                    (static_cast<unsigned long long>(::getpid()) << 32) ^
                    static_cast<unsigned long long>(now.tv_sec) ^ 0x9e3779b97f4a7c15ULL;
        }
        static const char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix(6, 'X');
        for (char& c : suffix) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = letters[state % (sizeof letters - 1)];
        }
        return suffix;
    }

    // A file system that cannot sync a directory says so with EINVAL; that is no failure.
    void syncDirectory() {
        const std::string directory = directoryPart(target_);
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        const int synced = ::fsync(fd);
        const int e = errno;
        ::close(fd);
        if (synced != 0 && e != EINVAL && e != EINTR)
            raiseForPath(e, Access::WRITE, target_);
    }

    int fd_;
    Kind kind_;
    std::string target_;
    std::string temp_; // the temporary name while one exists; empty once renamed or removed
    int slot_;         // temp_'s entry in the table of live temporary files, or -1
    Replaced replaced_;
};

// A device or FIFO is written where it is, never renamed over; a terminal is never an output
// file (the screen is the console's).
std::unique_ptr<OutputFile> openInPlace(const std::string& path, const struct stat& st) {
    if (isControllingTerminalDevice(st))
        refuseAccess("is a terminal");
    // O_NONBLOCK so that a FIFO without a reader fails instead of hanging the dialogue.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        raiseForPath(errno, Access::WRITE, path);
    if (::isatty(fd)) {
        ::close(fd);
        refuseAccess("is a terminal");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixOutputFile>(fd, PosixOutputFile::Kind::IN_PLACE, path,
                                             std::string{}, -1, Replaced{});
}

class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(bool useUnnamedFiles) : useUnnamedFiles_(useUnnamedFiles) {}

    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        checkSignals();
        // O_NONBLOCK: the open of a FIFO that has no writer yet would wait inside open(),
        // where no break reaches it. The first read polls for the writer instead.
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            const int e = errno;
            if (e == ENOENT && !isDirectory(directoryPart(name)))
                raiseSystemError(err::PATH_NOT_FOUND, e);
            raiseForPath(e, Access::READ, name);
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            raiseSystemError(fileErrorNumber(EISDIR, Access::READ), EISDIR);
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return std::make_unique<PosixInputFile>(fd);
    }

    std::unique_ptr<OutputFile> openForWriting(const std::string& name) override {
        const std::string path = followLinks(name);
        const std::string base = basePart(path);
        if (base.empty())
            raiseSystemError(fileErrorNumber(EISDIR, Access::WRITE), EISDIR); // "dir/"
        if (base.size() > NAME_MAX || path.size() >= PATH_MAX)
            throw RunError(err::BAD_FILE_NAME);

        Replaced replaced;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                raiseSystemError(fileErrorNumber(EISDIR, Access::WRITE), EISDIR);
            if (!S_ISREG(st.st_mode))
                return openInPlace(path, st);
            // The old file must be one we could write: a read-only file is refused, not
            // quietly replaced.
            const int probe = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (probe < 0)
                raiseForPath(errno, Access::WRITE, path);
            ::close(probe);
            replaced = {true, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
        } else if (errno != ENOENT) {
            raiseForPath(errno, Access::WRITE, path);
        }

        const std::string directory = directoryPart(path);
        if (canLinkUnnamedFiles() && useUnnamedFiles_) {
            // Open for reading too: should the link be refused, the bytes are copied out.
            const int fd =
                ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
            if (fd >= 0)
                return std::make_unique<PosixOutputFile>(fd,
                                                         PosixOutputFile::Kind::UNNAMED_TEMPORARY,
                                                         path, std::string{}, -1, replaced);
            // A file system without unnamed files says so in one of these ways.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                raiseForPath(errno, Access::WRITE, path);
        }
        std::string temp = directory + "/" + TEMP_PREFIX + "XXXXXX";
        int slot = -1;
        const int fd = createLiveTemporaryFile(temp.data(), &slot);
        if (fd < 0)
            raiseForPath(errno, Access::WRITE, path);
        return std::make_unique<PosixOutputFile>(fd, PosixOutputFile::Kind::NAMED_TEMPORARY, path,
                                                 std::move(temp), slot, replaced);
    }

    bool isSameFile(const std::string& a, const std::string& b) override {
        struct stat sa {};
        struct stat sb {};
        if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        // A name not there yet is the file it would write: a link that points to nothing
        // yet stands for the file it would make.
        return normalised(linkTarget(a)) == normalised(linkTarget(b));
    }

private:
    static std::string linkTarget(const std::string& name) {
        try {
            return followLinks(name);
        } catch (const RunError&) {
            return name;
        }
    }

    static std::filesystem::path normalised(const std::string& name) {
        // Absolute first: weakly_canonical leaves a relative name whose first part does not
        // exist as it is, so "LPT1.PRN" and "./LPT1.PRN" would differ.
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(name, ec);
        auto path = std::filesystem::weakly_canonical(absolute, ec);
        if (ec)
            path = absolute;
        return path.lexically_normal();
    }
    bool useUnnamedFiles_;
};

} // namespace

std::unique_ptr<InputFile> openStandardInput() {
    // A descriptor of its own, so that closing the channel leaves standard input as it was.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        raiseForPath(errno, Access::READ, "/dev/stdin");
    return std::make_unique<PosixInputFile>(fd);
}

// What openForWriting will need, asked of the file system without creating anything: the
// target (the file a symbolic link points to) must be a file that may be written, or not yet
// exist, and its directory must exist and take new files (the temporary file beside the
// target, and the rename over it). Errors carry the numbers openForWriting would raise.
void checkOutputCanBeWritten(const std::string& name) {
    if (name.empty())
        throw RunError(err::BAD_FILE_NUMBER);
    checkFileName(name);
    const std::string path = followLinks(name);
    const std::string base = basePart(path);
    if (base.empty())
        raiseSystemError(fileErrorNumber(EISDIR, Access::WRITE), EISDIR);
    if (base.size() > NAME_MAX || path.size() >= PATH_MAX)
        raiseSystemError(err::BAD_FILE_NAME, ENAMETOOLONG);
    const auto writable = [](const std::string& p, int mode) {
        if (::faccessat(AT_FDCWD, p.c_str(), mode, AT_EACCESS) != 0)
            raiseForPath(errno, Access::WRITE, p);
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            raiseSystemError(fileErrorNumber(EISDIR, Access::WRITE), EISDIR);
        if (isTerminalDevice(st))
            refuseAccess("is a terminal");
        writable(path, W_OK);
        if (!S_ISREG(st.st_mode))
            return; // a device or FIFO is written in place
    } else if (errno != ENOENT) {
        raiseForPath(errno, Access::WRITE, path);
    }
    const std::string directory = directoryPart(path);
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0)
        raiseForPath(errno, Access::WRITE, directory);
    if (!S_ISDIR(dir.st_mode))
        raiseSystemError(fileErrorNumber(ENOTDIR, Access::WRITE), ENOTDIR);
    writable(directory, W_OK | X_OK);
}

std::unique_ptr<FileSystem> makePosixFileSystem(TemporaryFiles temporaryFiles) {
    return std::make_unique<PosixFileSystem>(temporaryFiles ==
                                             TemporaryFiles::UNNAMED_WHERE_POSSIBLE);
}

} // namespace logtally
