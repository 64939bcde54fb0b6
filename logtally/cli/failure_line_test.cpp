/*
 * Checks the exact text of the failure lines, for each source the words can come from and for the
 * order in which those sources are tried. failureOf makes the failures, one table of cases runs
 * them through failureLine, and a second test calls failureWords directly with default limits. The
 * expected system messages are the C library's English ones, so they also show that the
 * environment's locale has no effect.
 */
#include "logtally/cli/failure_line.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace logtally::cli {
namespace {

// With only a number given, the failure has no system error and no words of its own, so the text
// must come from the limits or from the fixed messages. The other two arguments add the competing
// sources.
RunError failureOf(std::int16_t number, int systemError = 0, std::string words = {}) {
    RunError failure(number);
    failure.systemError = systemError;
    failure.words = std::move(words);
    return failure;
}

TEST(FailureLine, WordsForEveryKindOfFailure) {
    // In order: log lines, merged records, stations. The three values differ from one another and
    // from the defaults, so a message that took the wrong limit, or ignored the one in force,
    // would not match.
    const RunLimits limits{250000, 30000, 20000};
    const struct {
        const char* name;
        RunError failure;
        bool merging;
        std::string line;
    } cases[] = {
        {"the trap's message without its blanks", failureOf(err::FILE_NOT_FOUND, ENOENT), false,
         "logtally: NAME: FILE NOT FOUND (error 53)\n"},
        {"27", failureOf(err::OUT_OF_PAPER, ENOSPC), false,
         "logtally: NAME: PRINTER NOT AVAILABLE (error 27)\n"},
        {"52", failureOf(err::BAD_FILE_NUMBER), false,
         "logtally: NAME: BAD FILE NUMBER (error 52)\n"},
        {"54", failureOf(err::BAD_FILE_MODE), false, "logtally: NAME: BAD FILE MODE (error 54)\n"},
        {"55", failureOf(err::FILE_ALREADY_OPEN), false,
         "logtally: NAME: FILE ALREADY OPEN (error 55)\n"},
        {"57 before the system's words", failureOf(err::DEVICE_IO_ERROR, EIO), false,
         "logtally: NAME: DEVICE IN/OUT ERROR (error 57)\n"},
        {"68", failureOf(err::DEVICE_UNAVAILABLE), false,
         "logtally: NAME: DEVICE UNAVAILABLE (error 68)\n"},
        {"24", failureOf(err::DEVICE_TIMEOUT), false,
         "logtally: NAME: OUT OF PAPER OR NOT TURNED ON (error 24)\n"},
        {"9 with the limit in force", failureOf(err::TABLE_FULL), false,
         "logtally: NAME: more than 20000 stations (error 9)\n"},
        {"the system's message", failureOf(err::DISK_FULL, ENOSPC), false,
         "logtally: NAME: No space left on device (error 61)\n"},
        {"75 from the system", failureOf(err::PATH_FILE_ACCESS, EACCES), false,
         "logtally: NAME: Permission denied (error 75)\n"},
        {"the failure's own words",
         failureOf(err::DEVICE_FAULT, 0, "printer command exited with status 3"), false,
         "logtally: NAME: printer command exited with status 3 (error 25)\n"},
        {"own words before the system's", failureOf(err::PATH_FILE_ACCESS, ENOTTY, "is a terminal"),
         false, "logtally: NAME: is a terminal (error 75)\n"},
        {"6", failureOf(err::OVERFLOW), false, "logtally: NAME: overflow (error 6)\n"},
        {"14", failureOf(err::OUT_OF_STRING_SPACE), false,
         "logtally: NAME: out of memory (error 14)\n"},
        {"62", failureOf(err::INPUT_PAST_END), false,
         "logtally: NAME: input past end of file (error 62)\n"},
        {"64", failureOf(err::BAD_FILE_NAME), false, "logtally: NAME: bad file name (error 64)\n"},
        {"the log lines' limit", failureOf(err::NO_NUMBER), false,
         "logtally: NAME: more than 250000 log lines\n"},
        {"the merged records' limit", failureOf(err::NO_NUMBER), true,
         "logtally: NAME: more than 30000 records merged\n"},
    };
    // Some cases set more than one source on purpose: FILE_NOT_FOUND with ENOENT must keep the
    // trap's message, and PATH_FILE_ACCESS with ENOTTY and "is a terminal" must keep the failure's
    // own words.
    for (const auto& c : cases) {
        // Names the case in a failed comparison; EXPECT_EQ lets the loop go on, so one run shows
        // every case that differs.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureLine(c.failure, "NAME", limits, c.merging), c.line);
    }
}

// The empty braces leave RunLimits at its defaults, so this test fails when a default changes; the
// help text quotes the same three numbers.
TEST(FailureLine, DefaultLimitsInTheWords) {
    EXPECT_EQ(failureWords(failureOf(err::TABLE_FULL), {}, false), "more than 500 stations");
    EXPECT_EQ(failureWords(failureOf(err::NO_NUMBER), {}, false), "more than 100000 log lines");
    EXPECT_EQ(failureWords(failureOf(err::NO_NUMBER), {}, true), "more than 10000 records merged");
}

} // namespace
} // namespace logtally::cli
