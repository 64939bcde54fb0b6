// Waits of the devices that may last seconds: a printer that takes nothing yet, a printer
// command that has not ended, the lock of a printer another run holds. Each is a poll() that
// also watches one descriptor of the signal side (the self-pipe its handlers write to), so a
// break reaches the program while a device keeps it waiting, with no busy loop.
#pragma once

#include <poll.h>

namespace logtally {

// Installs the descriptor to watch and the check that acts on what arrived there; -1 and
// null remove them. The check runs whenever the descriptor is readable during a wait: it
// throws to end the wait (BreakRequest for the break) or returns to let it go on. It must
// consume what made the descriptor readable, or the wait would wake at once again.
void setWaitInterrupt(int descriptor, void (*check)()) noexcept;

// Waits up to timeoutMilliseconds (negative: without limit) for events on fd (fd < 0: only
// the time, and the interrupt); returns fd's revents, 0 when the time ran out.
short waitForDevice(int fd, short events, int timeoutMilliseconds);

// The same without the interrupt, for the endings that run after a break or a fatal signal
// and must not be cut short by it. Async-signal-safe.
short waitForDeviceUninterrupted(int fd, short events, int timeoutMilliseconds) noexcept;

// CLOCK_MONOTONIC in milliseconds. Async-signal-safe.
long long monotonicMilliseconds() noexcept;

} // namespace logtally
