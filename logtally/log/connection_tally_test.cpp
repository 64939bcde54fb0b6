/*
 * Runs tallyConnection over small logs and checks what one connection leaves behind: the station's
 * counters, the totals, the run counters, the record that is current afterwards and the printed
 * listing. A helper reads the opening record, enters the station and starts the tally, so the
 * classification of records takes no part. The cases cover which codes count, what ends a
 * connection, repeated lines, the line limit and the listing of transfers, including a printer
 * that fails.
 */
#include "logtally/log/log_analysis.h"

#include "logtally/log/log_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace logtally {
namespace {

using testing::logOf;
using testing::LogRun;
using testing::record;

using Counters = std::array<float, COUNTER_COLUMNS>;

// Opens a connection for W1ABC from the first record of the log, as the classification does.
ConnectionEnd tally(LogRun& run) {
    // The opening record must be current before the tally starts, because tallyConnection takes
    // the start time from it and then reads on from the next line.
    run.read();
    // The call sign is set here whatever the log's record holds. It is given unnormalised on
    // purpose: the listing tests expect "W1ABC" in print, so findOrAdd has to leave the normal
    // form in this string.
    run.callSign = "w1abc-";
    const int station = findOrAdd(run.stations, run.fake.io, run.callSign);
    return tallyConnection(run.pass(), run.fake.io, station);
}

// Every pair of bytes a log line can hold as its code, one record each inside one
// connection: only the codes of the table count, each once in its column, and only "Q " (left
// out here) and an "X" record close the connection.
TEST(TallyConnection, NoOtherCodeOfTwoBytesCounts) {
    std::string log = logOf({record("C", "051010", "  ", "W1ABC")});
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // These bytes cannot be part of a code in a line: NUL is dropped on reading, CR and LF
            // end the line and 1Ah ends the log.
            const auto isSpecial = [](int b) {
                return b == 0 || b == '\r' || b == '\n' || b == 0x1A;
            };
            if (isSpecial(first) || isSpecial(second) || (first == 'Q' && second == ' '))
                continue;
            const std::string code{static_cast<char>(first), static_cast<char>(second)};
            // Stamp and text stay the same, but the code differs from one record to the next, so
            // none is dropped as a repeat of the line before it.
            log += record("M", "051012", code, "1");
            log += "\r\n";
        }
    }
    log += logOf({record("X", "051020", "  ")});
    LogRun run(log);
    EXPECT_EQ(tally(run), ConnectionEnd::CLOSED);
    // Columns are numbered from 1 and the array from 0, hence the - 1 on each index. Whatever is
    // not set below must stay 0, so a code that counts by mistake in any column fails the
    // comparison.
    Counters expected{};
    expected[static_cast<std::size_t>(CounterColumn::CONN) - 1] = 1;
    // The connection runs from 10:10 to 10:20.
    expected[static_cast<std::size_t>(CounterColumn::MNS) - 1] = 10;
    expected[static_cast<std::size_t>(CounterColumn::ST) - 1] = 1;
    expected[static_cast<std::size_t>(CounterColumn::REJ_DL) - 1] = 2; // FD, D
    expected[static_cast<std::size_t>(CounterColumn::SP) - 1] = 1;
    expected[static_cast<std::size_t>(CounterColumn::SB) - 1] = 1;
    expected[static_cast<std::size_t>(CounterColumn::FWD_UL) - 1] = 2; // F, U
    expected[static_cast<std::size_t>(CounterColumn::KILLED) - 1] = 1;
    expected[static_cast<std::size_t>(CounterColumn::KT) - 1] = 2; // KT, SS
    EXPECT_EQ(run.table().row(1).counters, expected);
}

// Each case puts one record between the opening and the closing one. A code counts only as exactly
// two bytes, the trailing blank included and in upper case: "D " counts, while "DX", "st", " D"
// and a lone "D" at the end of the line do not. The record type makes no difference, unless it is
// T or X.
TEST(TallyConnection, EachCodeCountsInItsColumn) {
    const struct {
        const char* name;
        std::string line;
        // Empty when the record counts nowhere; then only the connection itself and its minutes
        // are expected.
        std::optional<CounterColumn> column;
    } cases[] = {
        {"ST", record("M", "051012", "ST", "12"), CounterColumn::ST},
        {"FD", record("M", "051012", "FD", "12"), CounterColumn::REJ_DL},
        {"D ", record("M", "051012", "D ", "FILE.ZIP"), CounterColumn::REJ_DL},
        {"SP", record("M", "051012", "SP", "12"), CounterColumn::SP},
        {"SB", record("M", "051012", "SB", "12"), CounterColumn::SB},
        {"F ", record("M", "051012", "F ", "12"), CounterColumn::FWD_UL},
        {"U ", record("M", "051012", "U ", "FILE.ZIP"), CounterColumn::FWD_UL},
        {"K ", record("M", "051012", "K ", "12"), CounterColumn::KILLED},
        {"KT", record("M", "051012", "KT", "12"), CounterColumn::KT},
        {"SS", record("M", "051012", "SS", "12"), CounterColumn::KT},
        {"D followed by a letter", record("M", "051012", "DX", "12"), std::nullopt},
        {"one-character code D", "M1225051012D", std::nullopt},
        {"lower-case code", record("M", "051012", "st", "12"), std::nullopt},
        {"code with a leading blank", record("M", "051012", " D", "12"), std::nullopt},
        {"S record counts by its code", record("S", "051012", "SP", "12"), CounterColumn::SP},
        {"C record counts by its code", record("C", "051012", "K ", "K2XYZ"),
         CounterColumn::KILLED},
        {"system start inside a connection", record("S", "051012", "I ", "start"), std::nullopt},
        {"short line", "M", std::nullopt},
        {"empty line", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(
            logOf({record("C", "051010", "  ", "W1ABC"), c.line, record("X", "051020", "  ")}));
        EXPECT_EQ(tally(run), ConnectionEnd::CLOSED);
        Counters expected{};
        expected[0] = 1;  // CONN
        expected[3] = 10; // MNS
        if (c.column)
            expected[static_cast<std::size_t>(*c.column) - 1] += 1;
        EXPECT_EQ(run.table().row(1).counters, expected);
        // With a single station the totals must equal its row.
        EXPECT_EQ(run.table().totals().totals, expected);
        // System starts are counted where records are classified, and a record inside a connection
        // does not get there, not even an "S" record with the code "I ".
        EXPECT_EQ(run.counters.systemStarts, 0);
    }
}

// The type is tested before the code: a "T" record cuts the connection even when its code is "Q ",
// and an "X" record closes it without counting its own code. The bare "X" has no stamp, so its day
// 0 is taken as the next day: hour 24 against 10 gives 60 * 14 = 840 minutes, less the 10 of the
// start is 830.
TEST(TallyConnection, HowAConnectionEnds) {
    const struct {
        const char* name;
        std::string closing;
        ConnectionEnd end;
        float minutes;
    } cases[] = {
        {"X record", record("X", "051025", "  "), ConnectionEnd::CLOSED, 15},
        {"X record with ST", record("X", "051025", "ST", "1"), ConnectionEnd::CLOSED, 15},
        {"X record with D", record("X", "051025", "D ", "F"), ConnectionEnd::CLOSED, 15},
        {"Q code", record("M", "051030", "Q ", "bye"), ConnectionEnd::CLOSED, 20},
        {"Q code on a C record", record("C", "051030", "Q ", "bye"), ConnectionEnd::CLOSED, 20},
        {"short X record", "X", ConnectionEnd::CLOSED, 830}, // a blank stamp: next day 00:00
        {"T record", record("T", "051030", "  ", "Connect K2XYZ"), ConnectionEnd::CUT, 0},
        {"T record with Q", record("T", "051030", "Q ", "timer"), ConnectionEnd::CUT, 0},
        {"T record alone", "T", ConnectionEnd::CUT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra line at the end shows a tally that reads too far: "after" would then be the
        // current record in place of the closing one.
        LogRun run(logOf({record("C", "051010", "  ", "W1ABC"), c.closing, "after"}));
        EXPECT_EQ(tally(run), c.end);
        EXPECT_EQ(run.reader.record.text, c.closing); // the record that ended it is current
        EXPECT_EQ(run.column(1, CounterColumn::CONN), 1);
        EXPECT_EQ(run.column(1, CounterColumn::HRS), 0);
        EXPECT_EQ(run.column(1, CounterColumn::MNS), c.minutes);
        EXPECT_EQ(run.column(1, CounterColumn::ST), 0);
        // ST and REJ/DL stay 0 although two of the closing "X" records carry the codes "ST" and "D
        // ".
        EXPECT_EQ(run.column(1, CounterColumn::REJ_DL), 0);
        EXPECT_EQ(run.table().totals()[CounterColumn::MNS], c.minutes);
    }
}

// Without a closing record there is no end stamp, so hours and minutes stay 0, while what was
// counted before the end remains in row and totals.
TEST(TallyConnection, EndOfInputKeepsTheCountsAndAddsNoTime) {
    LogRun run(logOf({record("C", "051010", "  ", "W1ABC"), record("M", "051011", "D ", "F"),
                      record("M", "051012", "K ", "1")}));
    EXPECT_EQ(tally(run), ConnectionEnd::END_OF_INPUT);
    Counters expected{};
    expected[0] = 1; // CONN
    expected[1] = 1; // REJ/DL
    expected[8] = 1; // KILLED
    EXPECT_EQ(run.table().row(1).counters, expected);
    EXPECT_EQ(run.table().totals().totals, expected);
    EXPECT_TRUE(run.reader.endOfInput);
    // Meeting the end of the log does not clear the record: the last one read is still there.
    EXPECT_EQ(run.reader.record.code(), "K ");
}

// A line is a repeat only if it equals the one before it in full, stamp included. The download
// written three times counts once and gives two dupes; the same file a minute later counts again,
// which makes 2.
TEST(TallyConnection, AMessageLineWrittenTwiceCountsOnce) {
    const std::string download = record("M", "051011", "D ", "FILE.ZIP");
    LogRun run(logOf({record("C", "051010", "  ", "W1ABC"), download, download, download,
                      record("M", "051012", "D ", "FILE.ZIP"), record("X", "051013", "  ")}));
    EXPECT_EQ(tally(run), ConnectionEnd::CLOSED);
    EXPECT_EQ(run.column(1, CounterColumn::REJ_DL), 2);
    EXPECT_EQ(run.counters.dupeLines, 2);
    // Repeats are lines read as well: all 6 are counted.
    EXPECT_EQ(run.counters.linesRead, 6);
}

// Inside a connection the records are taken in runs straight from the buffer; the line limit
// still falls on the right line: the line past it times out, what came before it is counted,
// and a repeat counts towards the limit as any line does.
TEST(TallyConnection, TheLineLimitFallsOnTheRightLineInsideAConnection) {
    const std::string log =
        logOf({record("C", "051010", "  ", "W1ABC"), record("M", "051011", "D ", "A.ZIP"),
               record("M", "051012", "ST", "1"), record("M", "051012", "ST", "1"),
               record("M", "051013", "K ", "2"), record("X", "051014", "  ")});
    const struct {
        const char* name;
        float limit;
        bool timeOut;
        float downloads;
        float st;
        float killed;
        float minutes;
        float dupes;
        const char* lastCode; // of the line accepted last
    } cases[] = {
        {"line 3 is past the limit", 2, true, 1, 0, 0, 0, 0, "D "},
        {"the repeat is past the limit", 3, true, 1, 1, 0, 0, 0, "ST"},
        {"the line after the repeat is past it", 4, true, 1, 1, 0, 0, 1, "ST"},
        {"the closing record is past it", 5, true, 1, 1, 1, 0, 1, "K "},
        {"the closing record is the last line", 6, false, 1, 1, 1, 4, 1, "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(log);
        // Has to be set before the tally, which reads the first line too.
        run.counters.maxLogLines = c.limit;
        bool timedOut = false;
        try {
            EXPECT_EQ(tally(run), ConnectionEnd::CLOSED);
        } catch (const RunError& e) {
            timedOut = true;
            // The time-out is told from other failures by its text, as its error number is 0.
            EXPECT_EQ(e.errorNumber, 0);
            EXPECT_EQ(e.text, "******* TIME OUT ********");
        }
        EXPECT_EQ(timedOut, c.timeOut);
        // The line that breaks the limit is counted before the error is raised, so the counter
        // then stands one past the limit.
        EXPECT_EQ(run.counters.linesRead, c.timeOut ? c.limit + 1 : c.limit);
        EXPECT_EQ(run.column(1, CounterColumn::CONN), 1);
        EXPECT_EQ(run.column(1, CounterColumn::REJ_DL), c.downloads);
        EXPECT_EQ(run.column(1, CounterColumn::ST), c.st);
        EXPECT_EQ(run.column(1, CounterColumn::KILLED), c.killed);
        // Time is added only by the closing record, so a tally that timed out has 0 minutes, and
        // the full one has 10:10 to 10:14.
        EXPECT_EQ(run.column(1, CounterColumn::MNS), c.minutes);
        EXPECT_EQ(run.counters.dupeLines, c.dupes);
        EXPECT_EQ(run.reader.record.code(), c.lastCode);
    }
}

// Only "D " and "U " are listed. "FD" and "F " count in the same two columns but must not be
// printed, and the counts are the same with the listing on or off.
TEST(ListTransfer, PrintsEachUpAndDownloadWhenAsked) {
    const std::string download = record("M", "051012", "D ", "FILE1.ZIP  12345 bytes");
    const std::string upload = record("M", "051013", "U ", "FILE2.TXT");
    const std::string log =
        logOf({record("C", "051010", "  ", "w1abc-"), download, record("M", "051014", "F ", "123"),
               upload, record("M", "051015", "FD", "123"), record("X", "051020", "  ")});
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing);
        LogRun run(log, listing);
        EXPECT_EQ(tally(run), ConnectionEnd::CLOSED);
        EXPECT_EQ(run.column(1, CounterColumn::REJ_DL), 2);
        EXPECT_EQ(run.column(1, CounterColumn::FWD_UL), 2);
        EXPECT_EQ(run.column(1, CounterColumn::MNS), 10);
        if (listing)
            EXPECT_EQ(run.fake.printed(),
                      "W1ABC > " + download + "\r\n" + "W1ABC > " + upload + "\r\n");
        else
            EXPECT_EQ(run.fake.printed(), "");
        // The printer is opened once for both lines, and not at all when nothing is listed.
        EXPECT_EQ(*run.fake.printer.opens, listing ? 1 : 0);
    }
}

TEST(ListTransfer, ALongRecordGoesToTheNextPrinterLineAndWraps) {
    // The 80 characters after the stamp and code make the record longer than a whole printer line,
    // so it has to wrap even when it starts on a line of its own.
    const std::string download = record("M", "051012", "D ", std::string(80, 'x'));
    LogRun run(logOf({record("C", "051010", "  ", "W1ABC"), download, record("X", "051020", "  ")}),
               true);
    tally(run);
    // The record does not fit after "W1ABC > ": it starts a line and is wrapped at 80.
    EXPECT_EQ(run.fake.printed(),
              "W1ABC > \r\n" + download.substr(0, 80) + "\r\n" + download.substr(80) + "\r\n");
}

// The error must pass through tallyConnection unchanged, with its number.
TEST(ListTransfer, APrinterFailureReachesTheCaller) {
    LogRun run(logOf({record("C", "051010", "  ", "W1ABC"), record("M", "051012", "U ", "F"),
                      record("X", "051020", "  ")}),
               true);
    *run.fake.printer.failSendWith = err::DEVICE_TIMEOUT;
    try {
        tally(run);
        // Reached only if the tally returned normally.
        FAIL() << "the printer failure was lost";
    } catch (const RunError& e) {
        EXPECT_EQ(e.errorNumber, err::DEVICE_TIMEOUT);
    }
    EXPECT_EQ(run.column(1, CounterColumn::FWD_UL), 1); // counted before it was listed
}

} // namespace
} // namespace logtally
