// The printer LPT1 of a run: a path (a file appended to, a FIFO to a spooler, a character
// device such as /dev/usb/lp0) or, beginning with '|', a command that receives the printout
// on its standard input, such as "|lp -d bbs". Writes wait for the printer up to a bound and
// then fail with the printer's error numbers; nothing printed is ever taken back.
#pragma once

#include "logtally/textio/io/devices.h"

#include <memory>
#include <string>

namespace logtally {

// Whether the run shows the dialogue or runs in batch mode: in batch mode a printer
// command's standard error passes through to the program's; in the dialogue it would draw on
// the screen, so it goes to /dev/null.
enum class PrinterMode { DIALOGUE, BATCH };

// The bounds of the waits, in milliseconds; the tests shorten them.
struct PrinterTimings {
    int stall = 30000;      // a printer that takes nothing this long is not ready (24)
    int commandEnd = 30000; // a command's time to end once its input is closed
    int terminate = 2000;   // from SIGTERM to SIGKILL, and a break's time before SIGTERM
    int lock = 10000;       // the wait for the lock another run holds on a path printer
};

// The printer of this run: optionValue when the option was given (null when not), else the
// environment variable LOGTALLY_PRINTER when it is set and not empty, else the build's
// default (the CMake cache variable LOGTALLY_PRINTER, "LPT1.PRN" unless set).
std::string choosePrinterTarget(const char* optionValue);
std::string defaultPrinterTarget();

// Every printer failure names its device in the RunError's deviceName ("LPT1" when the
// printer cannot be opened, "LPT1    " for what it reports once open).
std::unique_ptr<PrinterPort> makePrinterPort(const std::string& target, PrinterMode mode,
                                             const PrinterTimings& timings = {});

// Ends a printer command still running, the way a break does: its input is closed, so what
// it was given is submitted; after the break's time it gets SIGTERM on its process group,
// then SIGKILL, and is reaped. Async-signal-safe: the fatal-signal path calls it before the
// program dies by the signal, so that no printer command outlives the program.
void endLivePrinterCommand() noexcept;

} // namespace logtally
