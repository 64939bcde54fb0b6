// A batch run: the dialogue's run flow with its answers taken from the options, no screen
// drawn and no key read (the terminal is never touched), failures reported as one line on
// standard error. The outputs are checked before any input is read.
#pragma once

#include "logtally/cli/options.h"

namespace logtally::cli {

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_BREAK = 130;

// The exit status: 0 when every file the options name was written, 1 after a failure (its
// line on standard error), 130 after a break (SIGINT), with nothing half-written left.
int runBatch(const BatchOptions& options);

// The whole command line: the dialogue's arguments are handled by main(); this takes the
// rest (help, version, usage errors, batch runs) and returns the exit status.
int runCommandLine(int argc, char* argv[]);

} // namespace logtally::cli
