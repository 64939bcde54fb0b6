// The whole log pass over a fixture log of fifty lines that holds every record form. The
// expected table was worked out by hand from the rules, line by line; the comments give the
// lines (numbered from 1) that each figure comes from.
#include "logtally/log/log_analysis.h"

#include "logtally/log/log_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

namespace logtally {
namespace {

using Counters = std::array<float, COUNTER_COLUMNS>;

std::string fixture(const char* name) {
    std::ifstream in(std::string{"testdata/"} + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct ExpectedRow {
    const char* callSign;
    Counters counters; // CONN REJ/DL HRS MNS ST SP SB FWD/UL KILLED KT
};

// Before the minutes are carried into hours.
constexpr ExpectedRow HAND_CHECKED_ROWS[] = {
    // 3-17: every code once or twice, the repeated D on 5 dropped, DX and I not counted, the
    // ST of the closing X not counted, 9:05 to 9:50; 41-43: "W1ABC-1" cut to "W1ABC-", a D,
    // 1:00 to 2:45.
    {"W1ABC", {2, 3, 1, 90, 1, 1, 1, 2, 1, 2}},
    // 21-23: local, a D, 23:40 to 0:15 of the next day; 44-45: user, cut by a T record.
    {"K2XYZ", {2, 1, 0, 35, 0, 0, 0, 0, 0, 0}},
    // 24-26: form A, an SB, cut by the failed connect; 31-33: form A re-entered after the form
    // B connection, a K, 2:45 to 3:10; 46-47: user, cut by a T record with Q.
    {"N3QRS", {3, 0, 0, 25, 0, 0, 1, 0, 1, 0}},
    // 29-31: form B, an F, cut by a form-A record; 49-50: form A after a failed connect, an
    // FD, still open at the end of the log.
    {"G4TUV", {2, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
    // 34-36: form C, a U, 23:50 to 1:10 of the next day; 37-38: form C cut by form C.
    {"VE5AB", {2, 0, 0, 80, 0, 0, 0, 1, 0, 0}},
    // 39-40: call sign two columns late, in lower case, closed by a Q code from 31 23:30 to
    // 1 00:05 of the next month.
    {"OH6CD", {1, 0, 0, 35, 0, 0, 0, 0, 0, 0}},
};
constexpr Counters HAND_CHECKED_TOTALS = {12, 5, 1, 265, 1, 1, 2, 4, 2, 2};

TEST(LogPassFixture, HandCheckedTableCountersAndStatusRows) {
    testing::LogRun run(fixture("log_hand_checked_mixed.txt"), true);
    run.analyse();

    ASSERT_EQ(run.table().stationCount(), 6);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run.table().row(n).callSign, HAND_CHECKED_ROWS[n - 1].callSign);
        EXPECT_EQ(run.table().row(n).counters, HAND_CHECKED_ROWS[n - 1].counters);
    }
    EXPECT_EQ(run.table().totals().totals, HAND_CHECKED_TOTALS);

    const RunCounters& counters = run.counters;
    EXPECT_EQ(counters.linesRead, 50);
    EXPECT_EQ(counters.dupeLines, 3);     // lines 2, 5 and 19
    EXPECT_EQ(counters.systemStarts, 1);  // line 1; 16 lies inside a connection
    EXPECT_EQ(counters.localConnects, 1); // 21
    EXPECT_EQ(counters.userConnects, 5);  // 3, 39, 41, 44, 46; 27 follows a failed connect
    EXPECT_EQ(counters.timerRoutines, 5); // 24, 29, 31, 34, 37; 49 is open at the end

    EXPECT_EQ(run.row(13), "WORKING  47"); // the last pass that ended, after line 47
    EXPECT_EQ(run.row(15), "DUPE LINES  3");
    EXPECT_EQ(run.row(16), "# USERS - 6   LAST > OH6CD");
    EXPECT_EQ(run.row(20), "LOCAL CONNECTS  1");
    EXPECT_EQ(run.row(21), "USER CONNECTS   5");
    EXPECT_EQ(run.row(22), "TIMER ROUTINES  5");

    // Lines 4, 6, 22, 35 and 42; the D of line 28 lies outside any connection.
    EXPECT_EQ(run.fake.printed(), "W1ABC > M1225010906D  FILE1.ZIP\r\n"
                                  "W1ABC > M1225010910U  FILE2.TXT\r\n"
                                  "K2XYZ > M1225012345D  LOCAL.DOC\r\n"
                                  "VE5AB > M1225022355U  UP.BIN\r\n"
                                  "W1ABC > M1226010130D  FILE3.ZIP\r\n");

    normaliseTime(run.stations);
    const float carried[][2] = {{2, 30}, {0, 35}, {0, 25}, {0, 0}, {1, 20}, {0, 35}};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run.column(n, CounterColumn::HRS), carried[n - 1][0]);
        EXPECT_EQ(run.column(n, CounterColumn::MNS), carried[n - 1][1]);
    }
    // 1 hour and 265 minutes in the totals: 5 hours 25, not the rows' 3 hours 145.
    EXPECT_EQ(run.table().totals()[CounterColumn::HRS], 5);
    EXPECT_EQ(run.table().totals()[CounterColumn::MNS], 25);
}

TEST(LogPassFixture, SameCountsWithoutListingAndNothingPrinted) {
    testing::LogRun run(fixture("log_hand_checked_mixed.txt"), false);
    run.analyse();
    EXPECT_EQ(run.table().totals().totals, HAND_CHECKED_TOTALS);
    EXPECT_EQ(run.fake.printed(), "");
    EXPECT_EQ(*run.fake.printer.opens, 0);
}

} // namespace
} // namespace logtally
