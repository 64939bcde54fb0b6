/*
 * Feeds small made-up logs through a whole analysis pass and checks what is left behind: the
 * counters by kind, the station rows, the status lines on the screen and the call sign last taken.
 * The helper functions build one record each, with the call sign in the column where the
 * classifier looks for it, and a log is a list of such records. The main table of cases fixes
 * which record opens a connection and which one is used up by the record before it. The later
 * tests cover the screen rows and a station table that is already full.
 */
#include "logtally/log/log_analysis.h"

#include "logtally/log/log_test_support.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logtally {
namespace {

using testing::logOf;
using testing::LogRun;
using testing::record;

// The blank code makes this a user connect: the classifier takes a "C" record as local when its
// code is "L " and as a user connect otherwise.
std::string connectUser(std::string_view stamp, std::string_view text) {
    return record("C", stamp, "  ", text);
}
std::string connectLocal(std::string_view stamp, std::string_view text) {
    return record("C", stamp, "L ", text);
}
// Timer forms: "Connect" at column 15 and the call sign at 23; "connect" at 22 and the call
// sign at 30; "Connect" at the end of the line and the call sign at 15.
std::string timerA(std::string_view stamp, std::string_view call) {
    // With "failed" as the call sign this becomes the failed connect, which opens no connection
    // and adds no station.
    return record("T", stamp, "  ", "Connect " + std::string{call});
}
std::string timerB(std::string_view stamp, std::string_view call) {
    // "Timer: " is seven characters long, which moves "connect" from column 15 to 22 and the call
    // sign from 23 to 30. The small "c" matters too, since the comparison is exact.
    return record("T", stamp, "  ", "Timer: connect " + std::string{call});
}
std::string timerC(std::string_view stamp, std::string_view call) {
    std::string text{call};
    // The call sign field is six characters wide, so a shorter one is filled up with blanks;
    // otherwise " auto" would run into it. "Connect" must be the very last text of the record,
    // because the form is recognised from the right end.
    text.resize(6, ' ');
    return record("T", stamp, "  ", text + " auto Connect");
}
// An "X" record closes a connection whatever its code, and its stamp is the end time. Outside a
// connection it is passed over.
std::string closing(std::string_view stamp) {
    return record("X", stamp, "  ");
}

// The part of a station row that the cases compare. Hours are left out, which is enough because
// the connections in the table of cases stay within one clock hour. The floats are compared
// exactly, which works for these small whole numbers.
struct StationSeen {
    std::string callSign;
    float conn;
    float minutes;
    bool operator==(const StationSeen&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print the rows when
// a comparison fails, instead of a dump of bytes.
void PrintTo(const StationSeen& s, std::ostream* os) {
    *os << "{\"" << s.callSign << "\", " << s.conn << ", " << s.minutes << "}";
}

// Keeps the order of the table, so a comparison also checks that stations stand in the order in
// which they were first met.
std::vector<StationSeen> stationsOf(const StationTable& table) {
    std::vector<StationSeen> seen;
    for (const StationRow& row : table.rows())
        seen.push_back({row.callSign, row[CounterColumn::CONN], row[CounterColumn::MNS]});
    return seen;
}

// What happens to the record that ends a connection depends on how that connection was opened. In
// "two form-A timers in a row" W1ABC is cut at 10:05 and gets no minutes, but the cutting record
// is tested again and opens K2XYZ, which runs to 10:20 for 15 minutes; the timer count is 2. In
// "form C cut by form C" the cutting record is not tested again, so K2XYZ gets no row and the
// count stays at 1. Connections opened by a "C" record behave like form C.
TEST(AnalyseLog, ClassifiesEachFormAndFollowsTheReEntryRule) {
    const struct {
        const char* name;
        std::string log;
        // The values of a case follow this order: system starts, local connects, user connects,
        // timer routines. A connection cut by a timer record still counts by its kind; one still
        // open when the log ends does not, although its station already has its CONN of 1.
        float starts, local, user, timer;
        std::vector<StationSeen> stations;
    } cases[] = {
        {"system starts only",
         logOf({record("S", "051000", "I ", "start"), "S1225051001I",
                record("S", "051002", "I ", ""), record("S", "051003", "  ", "I"),
                record("s", "051004", "I ", "start"), record("S", "051005", "I ", "start")}),
         3,
         0,
         0,
         0,
         {}},
        {"local and user connects of one station share its row",
         logOf({connectLocal("051000", "K2XYZ"), closing("051010"), connectUser("051100", "K2XYZ"),
                closing("051105")}),
         0,
         1,
         1,
         0,
         {{"K2XYZ", 2, 15}}},
        {"user call sign one column late",
         logOf({connectUser("051000", " W1ABC"), closing("051001")}),
         0,
         0,
         1,
         0,
         {{"W1ABC", 1, 1}}},
        {"user call sign two columns late",
         logOf({connectUser("051000", "  W1ABC"), closing("051001")}),
         0,
         0,
         1,
         0,
         {{"W1ABC", 1, 1}}},
        {"user call sign after three blanks keeps one",
         logOf({connectUser("051000", "   W1ABC"), closing("051001")}),
         0,
         0,
         1,
         0,
         {{" W1ABC", 1, 1}}},
        {"local call sign is never shifted",
         logOf({connectLocal("051000", " W1ABC"), closing("051001")}),
         0,
         1,
         0,
         0,
         {{" W1ABC", 1, 1}}},
        {"connect record shorter than column 15",
         logOf({"C1225051000", closing("051002")}),
         0,
         0,
         1,
         0,
         {{"", 1, 2}}},
        {"call sign cut at six characters",
         logOf({connectUser("051000", "w1abc-12 extra"), closing("051001")}),
         0,
         0,
         1,
         0,
         {{"W1ABC", 1, 1}}},
        {"failed connect followed by C",
         logOf({timerA("051000", "failed"), connectUser("051001", "W1ABC"), closing("051002")}),
         0,
         0,
         0,
         0,
         {}},
        {"log ending in a failed connect",
         logOf({record("S", "051000", "I ", "start"), timerA("051001", "failed")}),
         1,
         0,
         0,
         0,
         {}},
        {"failed connect followed by a timer connect",
         logOf({timerA("051000", "failed"), timerA("051001", "W1ABC"), closing("051011")}),
         0,
         0,
         0,
         1,
         {{"W1ABC", 1, 10}}},
        {"two failed connects, then C",
         logOf({timerA("051000", "failed"), timerA("051001", "failed"),
                connectUser("051002", "W1ABC"), closing("051003")}),
         0,
         0,
         0,
         0,
         {}},
        {"form B takes failed as a call sign",
         logOf({timerB("051000", "failed"), closing("051003")}),
         0,
         0,
         0,
         1,
         {{"FAILED", 1, 3}}},
        {"two form-A timers in a row",
         logOf({timerA("051000", "W1ABC"), timerA("051005", "K2XYZ"), closing("051020")}),
         0,
         0,
         0,
         2,
         {{"W1ABC", 1, 0}, {"K2XYZ", 1, 15}}},
        {"form A cut by form B opens the second",
         logOf({timerA("051000", "W1ABC"), timerB("051005", "K2XYZ"), closing("051020")}),
         0,
         0,
         0,
         2,
         {{"W1ABC", 1, 0}, {"K2XYZ", 1, 15}}},
        {"form B cut by form C opens the second",
         logOf({timerB("051000", "W1ABC"), timerC("051005", "K2XYZ"), closing("051020")}),
         0,
         0,
         0,
         2,
         {{"W1ABC", 1, 0}, {"K2XYZ", 1, 15}}},
        {"form C cut by form C",
         logOf({timerC("051000", "W1ABC"), timerC("051005", "K2XYZ"), closing("051020")}),
         0,
         0,
         0,
         1,
         {{"W1ABC", 1, 0}}},
        {"user connection cut by a form-A timer",
         logOf({connectUser("051000", "W1ABC"), timerA("051005", "K2XYZ"), closing("051020")}),
         0,
         0,
         1,
         0,
         {{"W1ABC", 1, 0}}},
        {"local connection cut by a form-B timer",
         logOf({connectLocal("051000", "W1ABC"), timerB("051005", "K2XYZ"), closing("051020")}),
         0,
         1,
         0,
         0,
         {{"W1ABC", 1, 0}}},
        {"C inside a connection opens nothing",
         logOf(
             {connectUser("051000", "W1ABC"), connectLocal("051001", "K2XYZ"), closing("051003")}),
         0,
         0,
         1,
         0,
         {{"W1ABC", 1, 3}}},
        {"the X that closes a timer connection is passed over",
         logOf({timerA("051000", "W1ABC"), closing("051004"), connectUser("051005", "K2XYZ"),
                closing("051006")}),
         0,
         0,
         1,
         1,
         {{"W1ABC", 1, 4}, {"K2XYZ", 1, 1}}},
        {"form A wins over form C",
         logOf({record("T", "051000", "  ", "Connect W1ABC Connect"), closing("051001")}),
         0,
         0,
         0,
         1,
         {{"W1ABC", 1, 1}}},
        {"form A with nothing after Connect",
         logOf({record("T", "051000", "  ", "Connect"), closing("051001")}),
         0,
         0,
         0,
         1,
         {{"", 1, 1}}},
        {"T record of no form is passed over",
         logOf({record("T", "051000", "  ", "Disconnect W1ABC"),
                record("T", "051001", "  ", "connect"), "T"}),
         0,
         0,
         0,
         0,
         {}},
        {"records between connections do nothing",
         logOf({closing("051000"), record("M", "051001", "D ", "F"),
                record("M", "051002", "Q ", ""), record("X", "051003", "ST", "1"), "", "#"}),
         0,
         0,
         0,
         0,
         {}},
        {"connection open at the end is not counted by kind",
         logOf({connectUser("051000", "W1ABC"), record("M", "051001", "D ", "F")}),
         0,
         0,
         0,
         0,
         {{"W1ABC", 1, 0}}},
        {"timer connection open at the end after re-entry",
         logOf({timerA("051000", "W1ABC"), timerA("051001", "K2XYZ")}),
         0,
         0,
         0,
         1,
         {{"W1ABC", 1, 0}, {"K2XYZ", 1, 0}}},
    };
    // Each case gets a run of its own, so no station or counter carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(c.log);
        run.analyse();
        // The pass returns only when the input has ended, including when that happens inside a
        // connection or right after a failed connect.
        EXPECT_TRUE(run.reader.endOfInput);
        EXPECT_EQ(run.counters.systemStarts, c.starts);
        EXPECT_EQ(run.counters.localConnects, c.local);
        EXPECT_EQ(run.counters.userConnects, c.user);
        EXPECT_EQ(run.counters.timerRoutines, c.timer);
        // The whole list is compared, so a station too many fails the case just as a missing one
        // does.
        EXPECT_EQ(stationsOf(run.table()), c.stations);
    }
}

// Ten records with one local, one user and two timer connections. The form B record at 10:07 cuts
// the form A connection of N3QRS and then opens that of G4TUV, which is why two timer routines are
// counted with a single closing record after them.
TEST(AnalyseLog, StatusRowsOfALogPass) {
    LogRun run(
        logOf({record("S", "051000", "I ", "start"), connectLocal("051001", "K2XYZ"),
               closing("051002"), connectUser("051003", "W1ABC"), record("M", "051004", "D ", "F"),
               closing("051005"), timerA("051006", "N3QRS"), timerB("051007", "G4TUV"),
               closing("051008"), record("M", "051009", "ST", "1")}));
    run.analyse();
    // Progress is written after a record has been classified, with the number of lines read by
    // then. The tenth record lies outside a connection, so it gets a pass of its own and the last
    // number is 10.
    EXPECT_EQ(run.row(13), "WORKING  10");
    EXPECT_EQ(run.row(15), "");
    EXPECT_EQ(run.row(16), "# USERS - 4   LAST > G4TUV");
    EXPECT_EQ(run.row(20), "LOCAL CONNECTS  1");
    EXPECT_EQ(run.row(21), "USER CONNECTS   1");
    EXPECT_EQ(run.row(22), "TIMER ROUTINES  2");
    // Every line ends with a line break: the cursor is left below the last one written.
    EXPECT_EQ(run.fake.io.screen.cursorRow(), 14);
    EXPECT_EQ(run.fake.io.screen.cursorColumn(), 1);
}

// The first record gives a full pass and shows 1. The second opens a connection that reads the
// third and fourth records itself and then meets the end of the log, so the pass returns before it
// reaches the progress line again.
TEST(AnalyseLog, ProgressIsShownOncePerPassNotInsideAConnection) {
    LogRun run(logOf({record("S", "051000", "I ", "start"), connectUser("051001", "W1ABC"),
                      record("M", "051002", "D ", "F"), record("M", "051003", "U ", "F")}));
    run.analyse();
    // Records read inside a connection do count as lines, although the screen still shows the
    // older number.
    EXPECT_EQ(run.counters.linesRead, 4);
    EXPECT_EQ(run.row(13), "WORKING  1");
    EXPECT_EQ(run.row(21), ""); // the open connection's kind is not counted or shown
}

TEST(AnalyseLog, OnlySystemStartsShowOnlyTheProgressLine) {
    LogRun run(logOf({record("S", "051000", "I ", "a"), record("S", "051001", "I ", "b")}));
    run.analyse();
    EXPECT_EQ(run.counters.systemStarts, 2);
    // Looks at every row from 1 to 25, so a stray status line for a kind that never occurred would
    // be noticed.
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(run.row(row), row == 13 ? "WORKING  2" : "");
    }
}

// The station is looked up before the connection is tallied, so the error for a full table leaves
// the counts as they were. A change of that order would show here as a CONN in the totals.
TEST(AnalyseLog, AFullTableStopsTheConnectionBeforeItIsTallied) {
    LogRun run(logOf({connectUser("051000", "NEW"), closing("051005")}));
    // Fills the table directly with S1, S2 and so on up to the limit, without a log, so the totals
    // are still zero when the pass begins.
    for (int n = 1; n <= MAX_STATIONS; ++n)
        run.stations.appendStation(std::string{"S"}.append(std::to_string(n)));
    try {
        run.analyse();
        // Reached only if no error was raised; without it the test would go on to the checks below
        // as if the error had come.
        FAIL() << "the 501st station was accepted";
    } catch (const RunError& e) {
        EXPECT_EQ(e.errorNumber, err::TABLE_FULL);
    }
    EXPECT_EQ(run.table().stationCount(), MAX_STATIONS);
    EXPECT_EQ(run.table().totals()[CounterColumn::CONN], 0);
    EXPECT_EQ(run.counters.userConnects, 0);
    // The call sign is stored before the lookup, so it names the station that found no room.
    EXPECT_EQ(run.callSign, "NEW");
}

// The limit applies to new stations only. The log has "s7" in small letters, and it must be found
// as the existing S7 rather than be added.
TEST(AnalyseLog, AStationAlreadyHeldIsFoundInAFullTable) {
    LogRun run(logOf({connectUser("051000", "s7"), closing("051005")}));
    for (int n = 1; n <= MAX_STATIONS; ++n)
        run.stations.appendStation(std::string{"S"}.append(std::to_string(n)));
    run.analyse();
    // S7 was appended seventh and rows are numbered from 1, so the connection from 10:00 to 10:05
    // lands in row 7.
    EXPECT_EQ(run.column(7, CounterColumn::CONN), 1);
    EXPECT_EQ(run.column(7, CounterColumn::MNS), 5);
    EXPECT_EQ(run.counters.userConnects, 1);
}

} // namespace
} // namespace logtally
