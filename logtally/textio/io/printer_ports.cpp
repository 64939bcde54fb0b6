#include "logtally/textio/io/printer_ports.h"

#include "logtally/textio/io/device_wait.h"
#include "logtally/textio/run_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef LOGTALLY_PRINTER_PATH
#define LOGTALLY_PRINTER_PATH "LPT1.PRN"
#endif

namespace logtally {
namespace {

constexpr const char* OPEN_DEVICE_NAME = "LPT1";         // failures to open
constexpr const char* REPORTED_DEVICE_NAME = "LPT1    "; // what the open printer reports
constexpr int LOCK_RETRY_MILLISECONDS = 20;
// A command that closes every descriptor it inherited cannot tell its end through the
// watch pipe; its end is then looked for this often.
constexpr int EXIT_CHECK_MILLISECONDS = 100;

[[noreturn]] void fail(std::int16_t number, const char* device, int systemError,
                       std::string words = {}) {
    RunError failure(number, device);
    failure.systemError = systemError;
    failure.words = std::move(words);
    throw failure;
}

// What a write error of an open printer means.
[[noreturn]] void raiseWriteError(int e) {
    switch (e) {
    case EAGAIN:
        fail(err::DEVICE_TIMEOUT, REPORTED_DEVICE_NAME, e);
    case ENOSPC:
        fail(err::OUT_OF_PAPER, REPORTED_DEVICE_NAME, e);
    case EIO:
    case EPIPE:
        fail(err::DEVICE_FAULT, REPORTED_DEVICE_NAME, e);
    default:
        fail(err::DEVICE_IO_ERROR, REPORTED_DEVICE_NAME, e);
    }
}

// SIGPIPE is held back while a pipe or FIFO is written, and one raised by the write is
// taken off again: a spooler that went away is a device fault, never the end of the program,
// whatever the signal's disposition is.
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

// Writes all bytes to a non-blocking descriptor, waiting while it takes nothing, up to the
// stall time from the last byte it took. Returns 0, or the errno that stopped it (EAGAIN for a
// printer that took nothing for the whole stall time).
int writeWaiting(int fd, bool pipeLike, const char* data, std::size_t size, int stall,
                 std::size_t& accepted) {
    accepted = 0;
    SigpipeHold hold(pipeLike);
    long long stalledSince = -1;
    while (accepted < size) {
        const ssize_t n = ::write(fd, data + accepted, size - accepted);
        if (n > 0) {
            accepted += static_cast<std::size_t>(n);
            stalledSince = -1;
            continue;
        }
        const int e = n < 0 ? errno : EIO;
        if (e == EINTR)
            continue;
        if (e == EAGAIN) {
            const long long now = monotonicMilliseconds();
            if (stalledSince < 0)
                stalledSince = now;
            const long long left = stalledSince + stall - now;
            if (left > 0) {
                waitForDevice(fd, POLLOUT, static_cast<int>(left));
                continue;
            }
        }
        if (e == EPIPE)
            hold.noteRaised();
        return e;
    }
    return 0;
}

// ---- A path: a file appended to, a FIFO, a character device.

class PathPrinter : public PrinterPort {
public:
    PathPrinter(std::string path, const PrinterTimings& timings)
        : path_(std::move(path)), timings_(timings) {}
    ~PathPrinter() override { close(); }
    PathPrinter(const PathPrinter&) = delete;
    PathPrinter& operator=(const PathPrinter&) = delete;

    void open() override {
        if (fd_ >= 0)
            return;
        // Appending: a printer never takes back what it printed before. Non-blocking, so a
        // FIFO without a spooler reading fails at once instead of hanging the run.
        const int fd = ::open(
            path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            const int e = errno;
            struct stat st {};
            const bool fifo = ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
            fail(e == ENXIO && fifo ? err::DEVICE_TIMEOUT : err::DEVICE_UNAVAILABLE,
                 OPEN_DEVICE_NAME, e);
        }
        // The screen is no printer: printing there would tear the dialogue apart.
        if (::isatty(fd)) {
            ::close(fd);
            fail(err::DEVICE_UNAVAILABLE, OPEN_DEVICE_NAME, 0);
        }
        struct stat st {};
        pipeLike_ = ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
        fd_ = fd;
    }

    void send(const char* data, std::size_t size) override {
        accepted_ = 0;
        open();
        // A line outside a report takes the lock for its own write, so that it never falls
        // inside another run's report.
        const bool ownLock = !inReport_;
        if (ownLock)
            lock();
        const int e = writeWaiting(fd_, pipeLike_, data, size, timings_.stall, accepted_);
        if (ownLock)
            unlock();
        if (e != 0)
            raiseWriteError(e);
    }

    void beginReport() override {
        open();
        lock();
        inReport_ = true;
    }

    void endReport() noexcept override {
        if (inReport_)
            unlock();
        inReport_ = false;
    }

    void close() noexcept override {
        endReport();
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::string fileName() const override { return path_; }
    std::size_t acceptedBeforeFailure() const noexcept override { return accepted_; }

private:
    // An exclusive advisory lock on the whole file; a printer whose file takes no locks
    // (some devices) is written without one.
    void lock() {
        const long long deadline = monotonicMilliseconds() + timings_.lock;
        for (;;) {
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(fd_, F_SETLK, &whole) == 0) {
                locked_ = true;
                return;
            }
            const int e = errno;
            if (e == EINTR)
                continue;
            if (e != EACCES && e != EAGAIN)
                return;
            if (monotonicMilliseconds() >= deadline)
                fail(err::DEVICE_TIMEOUT, REPORTED_DEVICE_NAME, 0);
            waitForDevice(-1, 0, LOCK_RETRY_MILLISECONDS);
        }
    }

    void unlock() noexcept {
        if (!locked_ || fd_ < 0)
            return;
        struct flock whole {};
        whole.l_type = F_UNLCK;
        whole.l_whence = SEEK_SET;
        ::fcntl(fd_, F_SETLK, &whole);
        locked_ = false;
    }

    std::string path_;
    PrinterTimings timings_;
    int fd_ = -1;
    bool pipeLike_ = false;
    bool inReport_ = false;
    bool locked_ = false;
    std::size_t accepted_ = 0;
};

// ---- A command.

// The command running now, as the fatal-signal path sees it.
volatile sig_atomic_t liveCommand = 0;        // its pid, the leader of its process group
volatile sig_atomic_t liveCommandInput = -1;  // our end of its input pipe
volatile sig_atomic_t liveCommandWatch = -1;  // the read end of its watch pipe
volatile sig_atomic_t liveTerminateMs = 2000; // the break's time, then SIGTERM to SIGKILL

// Whether the command has ended (also when it is no child of ours any more: reaped already).
bool hasEnded(pid_t pid) noexcept {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return (r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD);
}

// Waits up to the time for the command to end, without reaping it (its pid, and with it the
// process group's id, stays taken until it is reaped). The watch pipe's write end is held by
// the command alone, so its end wakes the wait at once.
bool waitForEnd(pid_t pid, int& watch, int milliseconds, bool interruptible) {
    const long long deadline = monotonicMilliseconds() + milliseconds;
    for (;;) {
        if (hasEnded(pid))
            return true;
        const long long left = deadline - monotonicMilliseconds();
        if (left <= 0)
            return false;
        const int slice =
            static_cast<int>(left < EXIT_CHECK_MILLISECONDS ? left : EXIT_CHECK_MILLISECONDS);
        const short events = interruptible ? waitForDevice(watch, POLLIN, slice)
                                           : waitForDeviceUninterrupted(watch, POLLIN, slice);
        if (events != 0 && watch >= 0) {
            // Ended, or about to be: the kernel closes its files just before it turns into a
            // zombie. The pipe has done its part.
            ::close(watch);
            watch = -1;
            liveCommandWatch = -1;
        }
    }
}

// The async-signal-safe form of the same, for endLivePrinterCommand.
bool waitForEndNow(pid_t pid, int watch, int milliseconds) noexcept {
    const long long deadline = monotonicMilliseconds() + milliseconds;
    for (;;) {
        if (hasEnded(pid))
            return true;
        const long long left = deadline - monotonicMilliseconds();
        if (left <= 0)
            return false;
        const int slice =
            static_cast<int>(left < EXIT_CHECK_MILLISECONDS ? left : EXIT_CHECK_MILLISECONDS);
        if (waitForDeviceUninterrupted(watch, POLLIN, slice) != 0)
            watch = -1; // at its end: from now on the time slices alone
    }
}

// SIGTERM and SIGKILL to the process group, then the leader reaped. Whatever of the group is
// still there after the leader ended goes too: no part of a printer job outlives it.
int endGroup(pid_t pid, int watch, bool ended, int terminateMs) noexcept {
    if (!ended) {
        ::kill(-pid, SIGTERM);
        ::kill(-pid, SIGCONT); // a stopped command acts on SIGTERM only once continued
        ended = waitForEndNow(pid, watch, terminateMs);
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 0; // reaped already, by endLivePrinterCommand
    }
    return status;
}

class CommandPrinter : public PrinterPort {
public:
    CommandPrinter(std::string command, PrinterMode mode, const PrinterTimings& timings)
        : command_(std::move(command)), mode_(mode), timings_(timings) {}
    ~CommandPrinter() override { closeAfterBreak(); }
    CommandPrinter(const CommandPrinter&) = delete;
    CommandPrinter& operator=(const CommandPrinter&) = delete;

    void open() override {
        if (pid_ <= 0)
            start();
    }

    void send(const char* data, std::size_t size) override {
        accepted_ = 0;
        open();
        const int e = writeWaiting(input_, true, data, size, timings_.stall, accepted_);
        if (e == 0)
            return;
        if (e == EPIPE) {
            // It stopped reading: most likely it has ended, and how it ended says more than
            // the broken pipe.
            const int status = end(timings_.commandEnd, true);
            if (endedBadly(status))
                raiseForStatus(status);
        } else {
            // It took nothing for the whole stall time, or the pipe failed: the job is over,
            // and the command had its time already.
            end(0, true);
        }
        raiseWriteError(e);
    }

    void finishJob() override {
        if (pid_ <= 0)
            return;
        const int status = end(timings_.commandEnd, true);
        if (endedBadly(status))
            raiseForStatus(status);
    }

    void close() noexcept override {
        if (pid_ <= 0)
            return;
        try {
            end(timings_.commandEnd, false);
        } catch (...) {
            // Not interruptible: nothing is thrown here.
        }
    }

    void closeAfterBreak() noexcept override {
        if (pid_ <= 0)
            return;
        try {
            end(timings_.terminate, false);
        } catch (...) {
        }
    }

    std::size_t acceptedBeforeFailure() const noexcept override { return accepted_; }

private:
    static constexpr int KILLED_BY_US = -1;

    static bool endedBadly(int status) {
        return status == KILLED_BY_US || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }

    [[noreturn]] void raiseForStatus(int status) {
        if (status == KILLED_BY_US)
            fail(err::DEVICE_TIMEOUT, REPORTED_DEVICE_NAME, 0);
        if (WIFSIGNALED(status))
            fail(err::DEVICE_FAULT, REPORTED_DEVICE_NAME, 0,
                 "printer command killed by signal " + std::to_string(WTERMSIG(status)));
        fail(err::DEVICE_FAULT, REPORTED_DEVICE_NAME, 0,
             "printer command exited with status " + std::to_string(WEXITSTATUS(status)));
    }

    // Starts the command through /bin/sh -c in a process group of its own, so that the
    // terminal's signals do not reach it and it can be ended as a whole.
    void start() {
        int input[2];
        int watch[2];
        if (::pipe(input) != 0)
            fail(err::DEVICE_UNAVAILABLE, OPEN_DEVICE_NAME, errno);
        if (::pipe(watch) != 0) {
            const int e = errno;
            closeBoth(input);
            fail(err::DEVICE_UNAVAILABLE, OPEN_DEVICE_NAME, e);
        }
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (const int fd : {input[0], input[1], watch[0], watch[1]})
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);

        // No signal handler may run in the child before exec: one that writes to the
        // parent's self-pipe would bring the parent a break it never got.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, &previous);
        const pid_t pid = ::fork();
        if (pid == 0)
            runChild(input[0], watch[1], devNull, mode_ == PrinterMode::BATCH, command_.c_str());
        const int forkError = errno;
        if (pid > 0) {
            ::setpgid(pid, pid); // also here, so the group exists before any kill is sent
            liveCommand = pid;
            liveCommandInput = input[1];
            liveCommandWatch = watch[0];
            liveTerminateMs = timings_.terminate;
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::close(input[0]);
        ::close(watch[1]);
        if (devNull >= 0)
            ::close(devNull);
        if (pid < 0) {
            ::close(input[1]);
            ::close(watch[0]);
            fail(err::DEVICE_UNAVAILABLE, OPEN_DEVICE_NAME, forkError);
        }
        ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
        pid_ = pid;
        input_ = input[1];
        watch_ = watch[0];
    }

    [[noreturn]] static void runChild(int input, int watch, int devNull, bool passStderr,
                                      const char* command) noexcept {
        ::setpgid(0, 0);
        // Fresh copies above the standard three first (F_DUPFD clears close-on-exec), since
        // any of the pipes may itself be 0, 1 or 2 when the program was started without them.
        const int in = ::fcntl(input, F_DUPFD, 3);
        const int out = devNull >= 0 ? ::fcntl(devNull, F_DUPFD, 3) : -1;
        ::fcntl(watch, F_DUPFD, 3); // held open until the command ends
        if (in < 0 || ::dup2(in, 0) < 0)
            ::_exit(127);
        if (out >= 0) {
            ::dup2(out, 1);
            if (!passStderr)
                ::dup2(out, 2);
            ::close(out);
        }
        ::close(in);
        // A command starts with the signals at their defaults: ignored ones (SIGPIPE) and the
        // mask would otherwise carry over through exec.
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        ::_exit(127);
    }

    static void closeBoth(int (&fds)[2]) {
        ::close(fds[0]);
        ::close(fds[1]);
    }

    // Closes the command's input, gives it the time to end, then ends its group; returns its
    // wait status, or KILLED_BY_US when it had to be ended. An interruptible wait may be cut
    // short by a break, which leaves the command to closeAfterBreak.
    int end(int milliseconds, bool interruptible) {
        if (input_ >= 0) {
            if (liveCommandInput == input_) // not closed already by endLivePrinterCommand
                ::close(input_);
            liveCommandInput = -1;
            input_ = -1;
        }
        if (liveCommand != pid_) { // ended and reaped by endLivePrinterCommand
            if (watch_ >= 0)
                ::close(watch_);
            watch_ = -1;
            pid_ = -1;
            return 0;
        }
        const bool ended = waitForEnd(pid_, watch_, milliseconds, interruptible);
        const int status = endGroup(pid_, watch_, ended, timings_.terminate);
        liveCommand = 0;
        liveCommandWatch = -1;
        if (watch_ >= 0)
            ::close(watch_);
        watch_ = -1;
        pid_ = -1;
        return ended ? status : KILLED_BY_US;
    }

    std::string command_;
    PrinterMode mode_;
    PrinterTimings timings_;
    pid_t pid_ = -1;
    int input_ = -1;
    int watch_ = -1;
    std::size_t accepted_ = 0;
};

} // namespace

std::string defaultPrinterTarget() {
    return LOGTALLY_PRINTER_PATH;
}

std::string choosePrinterTarget(const char* optionValue) {
    if (optionValue)
        return optionValue;
    const char* fromEnvironment = std::getenv("LOGTALLY_PRINTER");
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return defaultPrinterTarget();
}

std::unique_ptr<PrinterPort> makePrinterPort(const std::string& target, PrinterMode mode,
                                             const PrinterTimings& timings) {
    if (!target.empty() && target[0] == '|')
        return std::make_unique<CommandPrinter>(target.substr(1), mode, timings);
    return std::make_unique<PathPrinter>(target, timings);
}

void endLivePrinterCommand() noexcept {
    const pid_t pid = liveCommand;
    if (pid <= 0)
        return;
    liveCommand = 0;
    const int input = liveCommandInput;
    liveCommandInput = -1;
    if (input >= 0)
        ::close(input);
    const int watch = liveCommandWatch;
    const int terminateMs = liveTerminateMs;
    endGroup(pid, watch, waitForEndNow(pid, watch, terminateMs), terminateMs);
}

} // namespace logtally
