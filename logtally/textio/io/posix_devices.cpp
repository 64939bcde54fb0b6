#include "logtally/textio/io/posix_devices.h"

#include "logtally/textio/io/temporary_files.h"
#include "logtally/textio/run_error.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#ifndef LOGTALLY_PRINTER_PATH
#define LOGTALLY_PRINTER_PATH "LPT1.PRN"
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

[[noreturn]] void raiseForPath(int e, Access access, const std::string& path,
                               std::string* lastDeviceName) {
    if (isDeviceReport(e) && lastDeviceName)
        *lastDeviceName = deviceNameOfPath(path);
    throw RunError(fileErrorNumber(e, access));
}

[[noreturn]] void raiseForDescriptor(int e, Access access, int fd, std::string* lastDeviceName) {
    if (isDeviceReport(e) && lastDeviceName) {
        struct stat st {};
        *lastDeviceName = ::fstat(fd, &st) == 0 ? deviceNameOf(st.st_dev) : "A:";
    }
    throw RunError(fileErrorNumber(e, access));
}

// ---- Reading.

class PosixInputFile : public InputFile {
public:
    PosixInputFile(int fd, std::string* lastDeviceName)
        : fd_(fd), lastDeviceName_(lastDeviceName) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                raiseForDescriptor(errno, Access::READ, fd_, lastDeviceName_);
        }
    }

private:
    int fd_;
    std::string* lastDeviceName_;
};

// ---- Writing.

mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// A name that is a symbolic link stands for the file it points to, even one that does not
// exist yet: that file is what gets replaced, and the link stays.
std::string followLinks(const std::string& name, std::string* lastDeviceName) {
    std::string path = name;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            raiseForPath(errno, Access::WRITE, path, lastDeviceName);
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/') {
            const auto slash = path.rfind('/');
            if (slash != std::string::npos)
                target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
    raiseForPath(ELOOP, Access::WRITE, name, lastDeviceName);
}

class PosixOutputFile : public OutputFile {
public:
    // inPlace: a device or FIFO written directly, never renamed over.
    PosixOutputFile(int fd, std::string target, std::string temp, int slot, mode_t mode,
                    std::string* lastDeviceName)
        : fd_(fd), target_(std::move(target)), temp_(std::move(temp)), slot_(slot), mode_(mode),
          lastDeviceName_(lastDeviceName) {}
    ~PosixOutputFile() override { discard(); }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                raiseForDescriptor(errno, Access::WRITE, fd_, lastDeviceName_);
            }
            if (n == 0)
                throw RunError(err::DISK_FULL); // nothing stored
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void commit() override {
        if (fd_ < 0)
            return;
        if (!temp_.empty()) {
            // The replacement keeps the permission bits of the file it replaces; mkstemp
            // made it private. It is on the disk before it takes the name.
            if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0)
                raiseForDescriptor(errno, Access::WRITE, fd_, lastDeviceName_);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            raiseForPath(errno, Access::WRITE, temp_.empty() ? target_ : temp_, lastDeviceName_);
        if (temp_.empty())
            return;
        {
            SignalHold hold;
            if (::rename(temp_.c_str(), target_.c_str()) != 0)
                raiseForPath(errno, Access::WRITE, target_, lastDeviceName_);
            forgetLiveTemporaryFile(slot_);
        }
        temp_.clear();
    }

    void discard() noexcept override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!temp_.empty()) {
            SignalHold hold;
            ::unlink(temp_.c_str());
            forgetLiveTemporaryFile(slot_);
            temp_.clear();
        }
    }

private:
    int fd_;
    std::string target_;
    std::string temp_; // empty when written in place, or once committed or discarded
    int slot_;         // temp_'s entry in the table of live temporary files
    mode_t mode_;
    std::string* lastDeviceName_;
};

std::unique_ptr<OutputFile> openInPlace(const std::string& path, std::string* lastDeviceName) {
    // O_NONBLOCK so that a FIFO without a reader fails instead of hanging the dialogue.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        raiseForPath(errno, Access::WRITE, path, lastDeviceName);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixOutputFile>(fd, path, std::string{}, -1, 0, lastDeviceName);
}

class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(std::string* lastDeviceName) : lastDeviceName_(lastDeviceName) {}

    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            if (e == ENOENT && !isDirectory(directoryPart(name)))
                throw RunError(err::PATH_NOT_FOUND);
            raiseForPath(e, Access::READ, name, lastDeviceName_);
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            throw RunError(fileErrorNumber(EISDIR, Access::READ));
        }
        return std::make_unique<PosixInputFile>(fd, lastDeviceName_);
    }

    std::unique_ptr<OutputFile> openForWriting(const std::string& name) override {
        const std::string path = followLinks(name, lastDeviceName_);
        const std::string base = basePart(path);
        if (base.empty())
            throw RunError(fileErrorNumber(EISDIR, Access::WRITE)); // "dir/"
        if (base.size() > NAME_MAX || path.size() >= PATH_MAX)
            throw RunError(err::BAD_FILE_NAME);

        mode_t mode = 0;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw RunError(fileErrorNumber(EISDIR, Access::WRITE));
            if (!S_ISREG(st.st_mode))
                return openInPlace(path, lastDeviceName_);
            // The old file must be one we could write: a read-only file is refused, not
            // quietly replaced.
            const int probe = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (probe < 0)
                raiseForPath(errno, Access::WRITE, path, lastDeviceName_);
            ::close(probe);
            mode = static_cast<mode_t>(st.st_mode & 07777);
        } else {
            if (errno != ENOENT)
                raiseForPath(errno, Access::WRITE, path, lastDeviceName_);
            mode = creationMode();
        }

        std::string temp = directoryPart(path) + "/" + TEMP_PREFIX + "XXXXXX";
        int slot = -1;
        const int fd = createLiveTemporaryFile(temp.data(), &slot);
        if (fd < 0)
            raiseForPath(errno, Access::WRITE, path, lastDeviceName_);
        return std::make_unique<PosixOutputFile>(fd, path, std::move(temp), slot, mode,
                                                 lastDeviceName_);
    }

    bool isSameFile(const std::string& a, const std::string& b) override {
        struct stat sa {};
        struct stat sb {};
        if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        return normalised(a) == normalised(b);
    }

private:
    static std::filesystem::path normalised(const std::string& name) {
        std::error_code ec;
        auto path = std::filesystem::weakly_canonical(name, ec);
        if (ec)
            path = std::filesystem::absolute(name, ec);
        return path.lexically_normal();
    }

    std::string* lastDeviceName_;
};

// ---- The printer.

constexpr int DEFAULT_PRINTER_STALL_MILLISECONDS = 2000;

// While a batch goes to a FIFO or socket, SIGPIPE is held back, and one raised by the write
// is taken off again: a spooler that went away is "not ready", not the end of the program.
class SigpipeHold {
public:
    explicit SigpipeHold(bool active) : active_(active) {
        if (!active_)
            return;
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        sigprocmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeHold() {
        if (!active_)
            return;
        if (raised_ && !wasPending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;
    void noteRaised() { raised_ = true; }

private:
    bool active_;
    bool wasPending_ = false;
    bool raised_ = false;
    sigset_t pipeOnly_{};
    sigset_t previous_{};
};

class PosixPrinter : public PrinterPort {
public:
    PosixPrinter(std::string path, std::string* lastDeviceName, int stallMilliseconds)
        : path_(std::move(path)), lastDeviceName_(lastDeviceName),
          stallMilliseconds_(stallMilliseconds) {}
    ~PosixPrinter() override { close(); }
    PosixPrinter(const PosixPrinter&) = delete;
    PosixPrinter& operator=(const PosixPrinter&) = delete;

    void open() override {
        if (fd_ >= 0)
            return;
        // Appending: a printer never takes back what it printed in an earlier run.
        fd_ = ::open(path_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0) {
            const int e = errno;
            setDeviceName("LPT1");
            throw RunError(e == ENXIO ? err::DEVICE_TIMEOUT : err::DEVICE_UNAVAILABLE);
        }
        struct stat st {};
        pipeLike_ = ::fstat(fd_, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    }

    void send(const char* data, std::size_t size) override {
        accepted_ = 0;
        open();
        SigpipeHold hold(pipeLike_);
        long long stalledSince = -1;
        while (accepted_ < size) {
            const ssize_t n = ::write(fd_, data + accepted_, size - accepted_);
            if (n > 0) {
                accepted_ += static_cast<std::size_t>(n);
                stalledSince = -1;
                continue;
            }
            const int e = n < 0 ? errno : EIO;
            if (e == EINTR)
                continue;
            if (e == EAGAIN && waitForRoom(stalledSince))
                continue;
            if (e == EPIPE)
                hold.noteRaised();
            fail(e);
        }
    }

    void close() noexcept override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::size_t acceptedBeforeFailure() const noexcept override { return accepted_; }

private:
    static long long nowMilliseconds() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // A busy printer or a full spooler pipe gets a moment to take more before it counts as
    // not ready; the moment runs from the last byte it took.
    bool waitForRoom(long long& stalledSince) {
        const long long now = nowMilliseconds();
        if (stalledSince < 0)
            stalledSince = now;
        const long long left = stalledSince + stallMilliseconds_ - now;
        if (left <= 0)
            return false;
        pollfd waiting{fd_, POLLOUT, 0};
        ::poll(&waiting, 1, static_cast<int>(left));
        return true;
    }

    [[noreturn]] void fail(int e) {
        setDeviceName("LPT1    ");
        switch (e) {
        case EAGAIN:
        case EPIPE:
            throw RunError(err::DEVICE_TIMEOUT);
        case ENOSPC:
            throw RunError(err::OUT_OF_PAPER);
        case EIO:
            throw RunError(err::DEVICE_FAULT);
        default:
            throw RunError(err::DEVICE_IO_ERROR);
        }
    }

    void setDeviceName(const char* name) {
        if (lastDeviceName_)
            *lastDeviceName_ = name;
    }

    std::string path_;
    std::string* lastDeviceName_;
    int stallMilliseconds_;
    int fd_ = -1;
    bool pipeLike_ = false;
    std::size_t accepted_ = 0;
};

} // namespace

std::unique_ptr<FileSystem> makePosixFileSystem(std::string* lastDeviceName) {
    return std::make_unique<PosixFileSystem>(lastDeviceName);
}

std::unique_ptr<PrinterPort> makePosixPrinter(std::string path, std::string* lastDeviceName) {
    return makePosixPrinter(std::move(path), lastDeviceName, DEFAULT_PRINTER_STALL_MILLISECONDS);
}

std::unique_ptr<PrinterPort> makePosixPrinter(std::string path, std::string* lastDeviceName,
                                              int stallMilliseconds) {
    return std::make_unique<PosixPrinter>(std::move(path), lastDeviceName, stallMilliseconds);
}

std::string defaultPrinterPath() {
    return LOGTALLY_PRINTER_PATH;
}

} // namespace logtally
