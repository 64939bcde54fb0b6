// How the process meets the system around it: the signals, and the waits that must notice
// them. A handler only records its signal and writes a byte to a self-pipe; every wait of the
// program (a key, a slow FIFO or device being read or written, the printer) is a poll that
// watches that pipe beside its own descriptor, so a break or a suspend is seen at once, never
// by a busy loop. The fatal signals (SIGTERM, SIGHUP, SIGQUIT) are the exception: their
// handler hands the terminal back, removes the live temporary files and lets the signal end
// the program, whatever it was doing.
#pragma once

#include <atomic>
#include <poll.h>

namespace logtally {

// Signals recorded by the handlers and not yet dealt with.
inline constexpr unsigned SIGNAL_BREAK = 1U;    // SIGINT: Ctrl+C in a terminal, or kill -INT
inline constexpr unsigned SIGNAL_SUSPEND = 2U;  // SIGTSTP: Ctrl+Z, or kill -TSTP
inline constexpr unsigned SIGNAL_CONTINUE = 4U; // SIGCONT
inline constexpr unsigned SIGNAL_RESIZE = 8U;   // SIGWINCH

// Installs the handlers and the self-pipe; called once, first thing in main. Signals that
// were ignored when the program started (a background job of a shell without job control,
// nohup) stay ignored.
void installSignalHandlers();

// Makes sure descriptors 0, 1 and 2 are open, so that no file the program opens later takes
// one of their numbers and gets the screen dump or a message written into it. A closed one is
// taken by /dev/null opened for reading only, where every write fails as it would have.
void reserveStandardDescriptors() noexcept;

// An async-signal-safe function called by the fatal signals' handler before the program dies
// (the console hands the terminal back here, the printer closes its job). At most four.
using FatalSignalCleanup = void (*)() noexcept;
void addFatalSignalCleanup(FatalSignalCleanup cleanup) noexcept;

// The part of the program that deals with the signals other than the break and shows
// progress while a wait lasts: the console.
class WaitObserver {
public:
    virtual ~WaitObserver() = default;
    // SIGNAL_SUSPEND, SIGNAL_CONTINUE and SIGNAL_RESIZE bits that came.
    virtual void onSignals(unsigned signals) = 0;
    // Called when a wait is about to block: draws what is due. Returns the milliseconds after
    // which it wants to be called again (a frame held back by the frame rate), -1 for never.
    virtual int whileWaiting() = 0;
};
void setWaitObserver(WaitObserver* observer) noexcept;

// Suspends the program as the default action of SIGTSTP would, and returns once it has been
// continued. Used by the observer after it has handed the terminal back.
void stopForJobControl() noexcept;

namespace process_detail {
extern std::atomic<unsigned> pendingSignals;
void serviceSignals(); // throws BreakRequest
} // namespace process_detail

// Cheap enough for every read of a file: a break that came throws BreakRequest, and the
// other signals are handed to the observer.
inline void checkSignals() {
    if (process_detail::pendingSignals.load(std::memory_order_relaxed) != 0)
        process_detail::serviceSignals();
}

enum class WaitResult { READY, TIMED_OUT, BREAK };

// Waits until fd is ready for events (POLLIN or POLLOUT; an error or hang-up on it counts as
// ready, so the read or write that follows reports it), at most timeoutMs milliseconds (-1:
// no limit). The observer draws progress frames meanwhile and gets the other signals. A break
// that came, before or during the wait, is returned as BREAK and taken: it is not seen again.
WaitResult waitUntilReady(int fd, short events, int timeoutMs = -1);

// The same for the file and printer layers: a break throws BreakRequest. Returns false when
// the time is up.
bool waitForDescriptor(int fd, short events, int timeoutMs = -1);

// The self-pipe's read end, for a wait that must poll several descriptors of its own: it
// becomes readable whenever a signal came; checkSignals() then deals with it. -1 before
// installSignalHandlers().
int signalWakeDescriptor() noexcept;

} // namespace logtally
