#include "logtally/textio/io/process.h"

#include "logtally/textio/io/device_wait.h"
#include "logtally/textio/io/printer_ports.h"
#include "logtally/textio/io/temporary_files.h"
#include "logtally/textio/run_error.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace logtally {

namespace process_detail {
std::atomic<unsigned> pendingSignals{0};
} // namespace process_detail

namespace {

using process_detail::pendingSignals;
static_assert(std::atomic<unsigned>::is_always_lock_free,
              "the handlers set the pending signals without a lock");

int wakeRead = -1;
int wakeWrite = -1;
WaitObserver* observer = nullptr;

constexpr int MAX_CLEANUPS = 4;
FatalSignalCleanup cleanups[MAX_CLEANUPS] = {};
volatile std::sig_atomic_t cleanupCount = 0;

void note(unsigned signal) {
    const int savedErrno = errno;
    pendingSignals.fetch_or(signal, std::memory_order_relaxed);
    if (wakeWrite >= 0) {
        const char byte = 1;
        const ssize_t ignored = ::write(wakeWrite, &byte, 1); // a full pipe is awake already
        static_cast<void>(ignored);
    }
    errno = savedErrno;
}

extern "C" void onInterrupt(int) {
    note(SIGNAL_BREAK);
}
extern "C" void onStop(int) {
    note(SIGNAL_SUSPEND);
}
extern "C" void onContinue(int) {
    note(SIGNAL_CONTINUE);
}
extern "C" void onResize(int) {
    note(SIGNAL_RESIZE);
}

// Runs with every handled signal blocked. The signal raised again stays pending until the
// handler returns, and then ends the program by its default action.
extern "C" void onFatalSignal(int number) {
    const int count = cleanupCount;
    for (int i = 0; i < count; ++i)
        cleanups[i]();
    removeLiveTemporaryFiles();
    endLivePrinterCommand(); // what was printed is submitted; no printer command outlives us
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
}

constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};

bool ignoredAtStart(int number) {
    struct sigaction current {};
    return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install(int number, void (*handler)(int), bool keepIgnored) {
    if (keepIgnored && ignoredAtStart(number))
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    // Every wait polls the self-pipe, so no call needs to be cut short by a signal; restarted
    // calls spare the code that does not wait an EINTR it has no use for.
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

unsigned takePendingSignals() {
    if (wakeRead >= 0) {
        char bytes[64];
        while (::read(wakeRead, bytes, sizeof bytes) > 0) {
        }
    }
    return pendingSignals.exchange(0, std::memory_order_relaxed);
}

void deliverOthers(unsigned signals) {
    signals &= ~SIGNAL_BREAK;
    if (signals == 0)
        return;
    if (observer != nullptr)
        observer->onSignals(signals);
    else if ((signals & SIGNAL_SUSPEND) != 0)
        stopForJobControl();
}

using Clock = std::chrono::steady_clock;

} // namespace

void installSignalHandlers() {
    if (wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    install(SIGINT, onInterrupt, true);
    install(SIGTSTP, onStop, true);
    install(SIGCONT, onContinue, false);
    install(SIGWINCH, onResize, false);
    for (int number : FATAL_SIGNALS)
        install(number, onFatalSignal, true);
    // The printer's waits (a printer that takes nothing, a command that has not ended, a
    // lock) watch the self-pipe too.
    setWaitInterrupt(wakeRead, process_detail::serviceSignals);
}

void reserveStandardDescriptors() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int taken = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (taken >= 0 && taken != fd) {
            ::dup2(taken, fd);
            ::close(taken);
        }
    }
}

void addFatalSignalCleanup(FatalSignalCleanup cleanup) noexcept {
    const int count = cleanupCount;
    if (count < MAX_CLEANUPS) {
        cleanups[count] = cleanup;
        cleanupCount = count + 1;
    }
}

void setWaitObserver(WaitObserver* newObserver) noexcept {
    observer = newObserver;
}

void stopForJobControl() noexcept {
    struct sigaction ours {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTSTP, &fallback, &ours);
    sigset_t stopOnly;
    sigset_t previous;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stopOnly, &previous);
    // Stops here; in a process group that no shell watches the kernel drops the signal, as it
    // would drop the key's, and the program goes on.
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
}

int signalWakeDescriptor() noexcept {
    return wakeRead;
}

void process_detail::serviceSignals() {
    const unsigned signals = takePendingSignals();
    if ((signals & SIGNAL_BREAK) != 0)
        throw BreakRequest();
    deliverOthers(signals);
}

WaitResult waitUntilReady(int fd, short events, int timeoutMs) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    bool look = true; // first a look without waiting: the usual read finds its bytes there
    for (;;) {
        if (pendingSignals.load(std::memory_order_relaxed) != 0) {
            const unsigned signals = takePendingSignals();
            if ((signals & SIGNAL_BREAK) != 0)
                return WaitResult::BREAK;
            deliverOthers(signals);
        }
        int wait = 0;
        if (!look) {
            int left = -1;
            if (timeoutMs >= 0) {
                const auto rest =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (rest <= 0)
                    return WaitResult::TIMED_OUT;
                left = static_cast<int>(rest);
            }
            const int frame = observer != nullptr ? observer->whileWaiting() : -1;
            wait = frame < 0 ? left : (left < 0 || frame < left ? frame : left);
        }
        pollfd fds[2] = {{fd, events, 0}, {wakeRead, POLLIN, 0}};
        const int n = ::poll(fds, 2, wait);
        if (n < 0 && errno != EINTR)
            return WaitResult::READY; // the read or write that follows reports what is wrong
        if (n > 0 && fds[0].revents != 0)
            return WaitResult::READY;
        if (n > 0 && fds[1].revents != 0) {
            const unsigned signals = takePendingSignals();
            if ((signals & SIGNAL_BREAK) != 0)
                return WaitResult::BREAK;
            deliverOthers(signals);
            continue;
        }
        if (!look && n == 0 && timeoutMs >= 0 && Clock::now() >= deadline)
            return WaitResult::TIMED_OUT;
        look = false;
    }
}

bool waitForDescriptor(int fd, short events, int timeoutMs) {
    switch (waitUntilReady(fd, events, timeoutMs)) {
    case WaitResult::READY:
        return true;
    case WaitResult::TIMED_OUT:
        return false;
    case WaitResult::BREAK:
        break;
    }
    throw BreakRequest();
}

} // namespace logtally
