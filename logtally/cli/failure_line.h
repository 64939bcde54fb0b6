// The one line on standard error by which batch mode reports a failure instead of the error
// trap's dialogue: "logtally: NAME: WORDS (error N)", NAME the file as it was named (LPT1 for
// the printer). The two conditions that have no number, the limits of log lines and of
// merged records, have no "(error N)".
#pragma once

#include "logtally/cli/options.h"
#include "logtally/textio/run_error.h"

#include <string>
#include <string_view>

namespace logtally::cli {

// The words for a failure: the trap's own message for the numbers it names, the printer's
// "OUT OF PAPER OR NOT TURNED ON" for 24, "more than N stations" for 9; then the failure's
// own words, then the system's message (C locale) for a failure of a system call; else a
// few words for the number. For number 0, "more than N records merged" when merging, else
// "more than N log lines". N is the limit in force.
std::string failureWords(const RunError& failure, const RunLimits& limits, bool merging);

// The whole line, ended by LF.
std::string failureLine(const RunError& failure, std::string_view name, const RunLimits& limits,
                        bool merging);

} // namespace logtally::cli
