/*
 * Waits with poll() for a device, a time limit or an interrupt. Each wait fixes its end time once
 * on the monotonic clock and recomputes the rest on every round, so wake-ups don't lengthen it.
 * setWaitInterrupt must run before a wait that a break should be able to end.
 */
#include "logtally/textio/io/device_wait.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace logtally {
namespace {

// Shared by all waits in the process; -1 means nothing is watched.
int interruptDescriptor = -1;
void (*interruptCheck)() = nullptr;

int remainingMilliseconds(long long deadline) noexcept {
    const long long left = deadline - monotonicMilliseconds();
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

} // namespace

void setWaitInterrupt(int descriptor, void (*check)()) noexcept {
    // Either argument missing clears both, so no descriptor is watched without a check to empty
    // it.
    interruptDescriptor = check ? descriptor : -1;
    interruptCheck = descriptor >= 0 ? check : nullptr;
}

long long monotonicMilliseconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

short waitForDevice(int fd, short events, int timeoutMilliseconds) {
    const long long deadline =
        timeoutMilliseconds < 0 ? -1 : monotonicMilliseconds() + timeoutMilliseconds;
    for (;;) {
        pollfd watched[2] = {{fd, events, 0}, {interruptDescriptor, POLLIN, 0}};
        const int timeout = deadline < 0 ? -1 : remainingMilliseconds(deadline);
        const int n = ::poll(watched, interruptDescriptor >= 0 ? 2 : 1, timeout);
        if (n < 0) {
            // A signal only interrupts the poll; the next round waits for the time left.
            if (errno == EINTR)
                continue;
            return POLLERR;
        }
        // Handled before the device, so a break wins when both are ready.
        if (watched[1].revents != 0 && interruptCheck)
            interruptCheck(); // throws for the break
        // poll() skips a negative fd, which turns the call into a plain timed wait.
        if (fd >= 0 && watched[0].revents != 0)
            return watched[0].revents;
        if (n == 0 || (deadline >= 0 && remainingMilliseconds(deadline) == 0))
            return 0;
    }
}

// Reads neither interrupt variable, so a pending break cannot wake it.
short waitForDeviceUninterrupted(int fd, short events, int timeoutMilliseconds) noexcept {
    const long long deadline =
        timeoutMilliseconds < 0 ? -1 : monotonicMilliseconds() + timeoutMilliseconds;
    for (;;) {
        pollfd watched{fd, events, 0};
        const int timeout = deadline < 0 ? -1 : remainingMilliseconds(deadline);
        const int n = ::poll(&watched, 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return POLLERR;
        if (n > 0 && fd >= 0)
            return watched.revents;
        if (deadline >= 0 && remainingMilliseconds(deadline) == 0)
            return 0;
    }
}

} // namespace logtally
