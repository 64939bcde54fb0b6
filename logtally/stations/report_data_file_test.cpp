/*
 * These tests write the report data file into an in-memory file system and compare its bytes
 * exactly, then feed such files to the merge and check the station rows, the totals, the counters
 * and the screen. Typed answers are queued as keys before a merge starts, because the merge asks
 * its questions while it runs. The two directions are also chained: what the writer produced is
 * merged into an empty state and compared or written again. Rows and totals are checked
 * separately, since the merge adds station records to rows and takes totals from END records
 * alone.
 */
#include "logtally/stations/report_data_file.h"

#include "logtally/stations/report_fixture.h"
#include "logtally/textio/io/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace logtally {
namespace {

using testing::addRow;
using testing::crlfLines;
using testing::errorOf;
using testing::failureOf;
using testing::FakeIo;
using testing::FIXTURE_DATA;
using testing::fixtureState;
using testing::screenRow;

using Counters = std::array<float, COUNTER_COLUMNS>;

// Writes through a FakeIo of its own, so the files, keys and screen of a merge done before are
// untouched and the commit count covers this one write. The state is not const because the output
// name is set in it. The checks on the channel and the commit do not stop the test, so the bytes
// are returned even when one of them fails.
std::string writtenDataFile(testing::StationsRun& state) {
    FakeIo fake;
    state.outputFileName = "out.dat";
    writeReportDataFile(state.stations, state.outputFileName, fake.io);
    EXPECT_FALSE(isChannelOpen(fake.io, DATA_FILE_CHANNEL));
    EXPECT_EQ(fake.files.commits, 1);
    return fake.files.files["out.dat"];
}

// Station names with their CONN counter, in table order.
std::vector<std::pair<std::string, float>> connByStation(const testing::StationsRun& state) {
    std::vector<std::pair<std::string, float>> out;
    for (const StationRow& row : state.stations.rows())
        out.emplace_back(row.callSign, row[CounterColumn::CONN]);
    return out;
}

// A station record with the given name and CONN, the other nine counters 0.
std::string record(std::string_view name, int conn) {
    // No line end is added here; crlfLines puts CR LF after each line. The name goes between the
    // quotes unchanged, so it must not contain a double quote itself.
    return "\"" + std::string(name) + "\"," + std::to_string(conn) + ",0,0,0,0,0,0,0,0,0";
}

// The fixture holds a negative value and fractions, so the number format is pinned as well: 0.5 is
// written as .5, and whole values carry no decimal point.
TEST(ReportDataFileWriter, StartStationRecordsAndEndWithTheTotals) {
    testing::StationsRun state = fixtureState();
    EXPECT_EQ(writtenDataFile(state), FIXTURE_DATA);
}

TEST(ReportDataFileWriter, EmptyTableIsTwoLines) {
    testing::StationsRun state;
    EXPECT_EQ(writtenDataFile(state), crlfLines({R"("START")", R"("END",0,0,0,0,0,0,0,0,0,0)"}));
}

// Written unchanged, the quote in AB"C would close the name early and the rest of the line would
// be read as further items. The totals are set by hand because adding a row does not change them.
TEST(ReportDataFileWriter, DoubleQuoteInACallSignIsWrittenAsAnApostrophe) {
    testing::StationsRun state;
    addRow(state, R"(AB"C)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    addRow(state, "W1AW", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    testing::setTotals(state, {2, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string bytes = writtenDataFile(state);
    EXPECT_EQ(bytes, crlfLines({R"("START")", R"("AB'C",1,2,3,4,5,6,7,8,9,10)",
                                R"("W1AW",1,0,0,0,0,0,0,0,0,0)", R"("END",2,2,3,4,5,6,7,8,9,10)"}));

    // Read back, every item stays in its record.
    FakeIo fake;
    fake.files.files["in.dat"] = bytes;
    // Enter alone is an answer other than Y, so the merge ends after this one file.
    fake.keys.keys = std::string{"\r"};
    testing::StationsRun merged;
    merged.inputFileName = "in.dat";
    mergeReportDataFile(merged.merge(), fake.io);
    // Must hold before the rows are looked at; rows are numbered from 1, in the order in which the
    // stations were added.
    ASSERT_EQ(merged.stations.stationCount(), 2);
    EXPECT_EQ(merged.stations.row(1).callSign, "AB'C");
    EXPECT_EQ(merged.stations.row(1).counters, (Counters{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(merged.stations.row(2).callSign, "W1AW");
    EXPECT_EQ(merged.stations.totals().totals, state.stations.totals().totals);
}

// A record "end" is a station (its name normalises to END); written back as "END" it would
// end the block and lose the stations after it on the next merge.
TEST(ReportDataFileWriter, StationNamedEndStaysAStationWhenReadBack) {
    // The merge compares the name as read, before it is normalised, and with regard to case: "end"
    // is not the END item and becomes a station, stored as END.
    FakeIo fake;
    fake.files.files["in.dat"] = crlfLines(
        {R"("START")", record("end", 2), record("W1AW", 1), R"("END",3,0,0,0,0,0,0,0,0,0)"});
    fake.keys.keys = "n\r";
    testing::StationsRun state;
    state.inputFileName = "in.dat";
    mergeReportDataFile(state.merge(), fake.io);
    const std::string bytes = writtenDataFile(state);
    EXPECT_EQ(bytes, crlfLines({R"("START")", record("END ", 2), record("W1AW", 1),
                                R"("END",3,0,0,0,0,0,0,0,0,0)"}));

    FakeIo again;
    again.files.files["in.dat"] = bytes;
    again.keys.keys = "n\r";
    testing::StationsRun merged;
    merged.inputFileName = "in.dat";
    mergeReportDataFile(merged.merge(), again.io);
    // "END " with its blank again differs from the END item, so both stations survive, and the
    // total of 3 comes from the real END record.
    EXPECT_EQ(connByStation(merged),
              (std::vector<std::pair<std::string, float>>{{"END", 2.0F}, {"W1AW", 1.0F}}));
    EXPECT_EQ(merged.stations.totals()[CounterColumn::CONN], 3);
    // Writing the merged table once more gives the same bytes, so the added blank does not pile up
    // over repeated merges.
    EXPECT_EQ(writtenDataFile(merged), bytes);
}

// The open itself fails, so the error reaches the caller before a record is written and the
// earlier content stays as it was.
TEST(ReportDataFileWriter, NameThatCannotBeCreatedLeavesTheEarlierFile) {
    FakeIo fake;
    fake.files.files["old.dat"] = "earlier";
    fake.files.openFailures["old.dat"] = err::PATH_FILE_ACCESS;
    testing::StationsRun state = fixtureState();
    state.outputFileName = "old.dat";
    EXPECT_EQ(errorOf([&] { writeReportDataFile(state.stations, state.outputFileName, fake.io); }),
              err::PATH_FILE_ACCESS);
    EXPECT_EQ(fake.files.files["old.dat"], "earlier");

    state.outputFileName = "";
    EXPECT_EQ(errorOf([&] { writeReportDataFile(state.stations, state.outputFileName, fake.io); }),
              err::BAD_FILE_NUMBER);
}

TEST(ReportDataFileMerge, MergingAWrittenFileAndWritingAgainGivesTheSameBytes) {
    FakeIo fake;
    fake.files.files["in.dat"] = FIXTURE_DATA;
    fake.keys.keys = "n\r";
    testing::StationsRun state;
    state.inputFileName = "in.dat";

    mergeReportDataFile(state.merge(), fake.io);

    EXPECT_FALSE(isChannelOpen(fake.io, DATA_FILE_CHANNEL));
    // Four station records; the END record adds its totals but is not counted.
    EXPECT_EQ(state.counters.linesRead, 4);
    EXPECT_EQ(writtenDataFile(state), FIXTURE_DATA);
}

// The name "w1aw-" normalises to W1AW, so its record adds to the first row instead of making a
// fourth station: CONN 3 + 2 = 5 and minutes 25 + 40 = 65. The totals are the sums of the two END
// records, for example 4 + 3 = 7 for CONN.
TEST(ReportDataFileMerge, TwoFilesSumTheirRowsAndTheirEndTotals) {
    FakeIo fake;
    fake.files.files["a.dat"] = crlfLines({
        R"("START")",
        R"("W1AW",3,0,1,25,0,0,2,1,0,0)",
        R"("K1ABC",1,1,0,10,0,0,0,0,0,0)",
        R"("END",4,1,1,35,0,0,2,1,0,0)",
    });
    fake.files.files["b.dat"] = crlfLines({
        R"("START")",
        R"("w1aw-",2,0,0,40,1,0,0,0,0,1)",
        R"("N0XYZ",1,0,0,5,0,0,0,0,0,0)",
        R"("END",3,0,0,45,1,0,0,0,0,1)",
    });
    // Three answers: yes to another file, its name, then Enter alone to stop.
    fake.keys.keys = "y\rb.dat\r\r";
    testing::StationsRun state;
    state.inputFileName = "a.dat";

    mergeReportDataFile(state.merge(), fake.io);

    ASSERT_EQ(state.stations.stationCount(), 3);
    EXPECT_EQ(state.stations.row(1).callSign, "W1AW");
    EXPECT_EQ(state.stations.row(1).counters, (Counters{5, 0, 1, 65, 1, 0, 2, 1, 0, 1}))
        << "minutes are not carried during the merge";
    EXPECT_EQ(state.stations.row(2).callSign, "K1ABC");
    EXPECT_EQ(state.stations.row(3).callSign, "N0XYZ");
    EXPECT_EQ(state.stations.totals().totals, (Counters{7, 1, 1, 80, 1, 0, 2, 1, 0, 1}));
    EXPECT_EQ(state.counters.linesRead, 4);
    // The name typed for the second file replaces the first one in the run state.
    EXPECT_EQ(state.inputFileName, "b.dat");
}

// Expected totals need not match the rows: without an END record they stay 0 although two stations
// were merged, and after the lower-case end they are 5 from the END record while the only row
// holds 4. Where no START is found, the items are read one at a time and dropped, and the merge
// still finishes normally.
TEST(ReportDataFileMerge, ItemRules) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, float>> rows;
        float totalConn;
    } CASES[] = {
        {"a heading before START is skipped",
         crlfLines({"BBS REPORT, 22 DEC", R"("START")", record("W1AW", 1), record("END", 1)}),
         {{"W1AW", 1}},
         1},
        {"no START: nothing is merged", crlfLines({record("W1AW", 1), record("END", 1)}), {}, 0},
        {"no END: the rows are merged, no totals",
         crlfLines({R"("START")", record("W1AW", 1), record("K1ABC", 2)}),
         {{"W1AW", 1}, {"K1ABC", 2}},
         0},
        {"a lower-case end is a station named END",
         crlfLines({R"("START")", record("end", 4), record("END", 5)}),
         {{"END", 4}},
         5},
        {"several blocks, with items between them skipped",
         crlfLines({R"("START")", record("W1AW", 1), record("END", 1), R"(1,2,"W1AW",3)",
                    R"("START")", record("W1AW", 2), record("K1ABC", 1), record("END", 3)}),
         {{"W1AW", 3}, {"K1ABC", 1}},
         4},
        {"items cross line ends",
         crlfLines({R"("START")", R"("W1AW",6,0,0)", "0,0,0,0,0,0,0", record("END", 6)}),
         {{"W1AW", 6}},
         6},
        {"a 1Ah byte ends the file",
         crlfLines({R"("START")", record("W1AW", 1), record("END", 1)}) + "\x1A" +
             record("K1ABC", 9),
         {{"W1AW", 1}},
         1},
    };
    // Each case gets a new fake and a new state, so no rows, totals or reader mode carry over from
    // the case before.
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        FakeIo fake;
        fake.files.files["in.dat"] = c.bytes;
        fake.keys.keys = std::string{"\r"};
        testing::StationsRun state;
        state.inputFileName = "in.dat";
        mergeReportDataFile(state.merge(), fake.io);
        EXPECT_EQ(connByStation(state), c.rows);
        EXPECT_EQ(state.stations.totals()[CounterColumn::CONN], c.totalConn);
        EXPECT_EQ(screenRow(fake.io, 21), "ANOTHER ? (y/N)?");
    }
}

// The end of the file is tested only between records. Once a name is due, a missing item raises
// the error, which is why START as the last item fails while a file that stops after a complete
// record does not. All ten numbers are read before the table is touched, so a record cut short
// adds neither a row nor a part of the totals.
TEST(ReportDataFileMerge, FileEndingInsideARecordIsError62AfterTheRecordsBefore) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, float>> rows;
    } CASES[] = {
        {"short record",
         crlfLines({R"("START")", record("W1AW", 1), R"("K1ABC",1,2)"}),
         {{"W1AW", 1}}},
        {"name only", crlfLines({R"("START")", record("W1AW", 1), R"("K1ABC")"}), {{"W1AW", 1}}},
        {"START as the last item", crlfLines({"HEADING", R"("START")"}), {}},
        {"END record cut short", crlfLines({R"("START")", R"("END",1,2,3)"}), {}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        FakeIo fake;
        fake.files.files["in.dat"] = c.bytes;
        // No keys are queued, because the failure leaves the merge before the ANOTHER question.
        testing::StationsRun state;
        state.inputFileName = "in.dat";
        EXPECT_EQ(errorOf([&] { mergeReportDataFile(state.merge(), fake.io); }),
                  err::INPUT_PAST_END);
        EXPECT_EQ(connByStation(state), c.rows);
        EXPECT_EQ(state.stations.totals()[CounterColumn::CONN], 0);
    }
}

// The reader mode lives in the run state and outlasts a file. If it were still IN_RECORDS when
// b.dat is opened, the START item would be taken for a station name and K1ABC would be read as its
// first number.
TEST(ReportDataFileMerge, EveryFileIsReadFromSeekingStart) {
    {
        SCOPED_TRACE("a first file without END");
        FakeIo fake;
        fake.files.files["a.dat"] = crlfLines({R"("START")", record("W1AW", 1)});
        fake.files.files["b.dat"] = crlfLines({R"("START")", record("K1ABC", 2), record("END", 2)});
        fake.keys.keys = "y\rb.dat\rn\r";
        testing::StationsRun state;
        state.inputFileName = "a.dat";
        mergeReportDataFile(state.merge(), fake.io);
        EXPECT_EQ(connByStation(state),
                  (std::vector<std::pair<std::string, float>>{{"W1AW", 1}, {"K1ABC", 2}}));
        EXPECT_EQ(state.stations.totals()[CounterColumn::CONN], 2);
    }
    {
        SCOPED_TRACE("a merge broken off by a failure earlier in the run");
        FakeIo fake;
        fake.files.files["b.dat"] = crlfLines({R"("START")", record("K1ABC", 2), record("END", 2)});
        fake.keys.keys = std::string{"\r"};
        testing::StationsRun state;
        state.readerMode = ReaderMode::IN_RECORDS;
        state.inputFileName = "b.dat";
        mergeReportDataFile(state.merge(), fake.io);
        EXPECT_EQ(connByStation(state), (std::vector<std::pair<std::string, float>>{{"K1ABC", 2}}));
    }
}

// The limit is tested after a record has been read and before it is merged, and it must be
// exceeded, not just reached. With 10000 records counted the next one still passes and makes
// 10001; the one after that is refused, be it a station or END. The count is shared with the log
// lines, so 9990 lines leave room for 11 records.
TEST(ReportDataFileMerge, RecordLimitRaisesTooManyRecords) {
    const struct {
        const char* what;
        float linesReadBefore;
        int records;      // station records in the file before the last one
        bool lastIsEnd;   // the record that meets the limit
        float mergedConn; // CONN of the one station after the failure
    } CASES[] = {
        {"10001 records merged, the next station refused", 0, 10001, false, 10001},
        {"10001 records merged, the END record refused", 0, 10001, true, 10001},
        {"log lines of the same run count", 9990, 11, false, 11},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        std::string bytes = crlfLines({R"("START")"});
        // All records carry the same name and a CONN of 1, so one row results and its CONN equals
        // the number of records merged.
        for (int i = 0; i < c.records; ++i)
            bytes += crlfLines({record("W1AW", 1)});
        bytes += crlfLines({c.lastIsEnd ? record("END", 1) : record("k1abc- ", 1)});
        FakeIo fake;
        fake.files.files["big.dat"] = bytes;
        testing::StationsRun state;
        state.counters.linesRead = c.linesReadBefore;
        state.inputFileName = "big.dat";

        const auto failure = failureOf([&] { mergeReportDataFile(state.merge(), fake.io); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->errorNumber, err::NO_NUMBER);
        EXPECT_EQ(failure->text, "TOO MANY RECORDS") << "the text the trap shows";
        // The refused name is already the current call sign but has not been normalised, so the
        // lower case, the dash and the blank are still there.
        EXPECT_EQ(state.callSign, c.lastIsEnd ? "END" : "k1abc- ") << "the name as read";
        EXPECT_EQ(connByStation(state),
                  (std::vector<std::pair<std::string, float>>{{"W1AW", c.mergedConn}}));
        EXPECT_EQ(state.stations.totals()[CounterColumn::CONN], 0);
        EXPECT_EQ(state.counters.linesRead, MAX_REPORT_RECORDS + 1);
    }
}

// b.dat has no END record on purpose: the last status line then comes from a station record. The
// count of 2 also shows that it runs on from the first file.
TEST(ReportDataFileMerge, NextFileIsAskedOnAClearedScreen) {
    FakeIo fake;
    fake.files.files["a.dat"] = crlfLines({R"("START")", record("W1AW", 1), record("END", 1)});
    fake.files.files["b.dat"] = crlfLines({R"("START")", record("K1ABC", 1)});
    fake.keys.keys = "y\rb.dat\r\r";
    testing::StationsRun state;
    state.inputFileName = "a.dat";

    mergeReportDataFile(state.merge(), fake.io);

    EXPECT_EQ(screenRow(fake.io, 1), " Please enter next REPORT Filename ? b.dat");
    EXPECT_EQ(screenRow(fake.io, 2), " WORKING ON REPORT WITH FILENAME OF b.dat");
    EXPECT_EQ(screenRow(fake.io, 15), "WORKING  2") << "after a station record: one blank";
    EXPECT_EQ(screenRow(fake.io, 16), "# USERS - 2   LAST > K1ABC");
    EXPECT_EQ(screenRow(fake.io, 21), "ANOTHER ? (y/N)?");
    // The question stands on row 21, and the Enter that answers it moves the cursor one row down.
    EXPECT_EQ(fake.io.screen.cursorRow(), 22);
    EXPECT_EQ(fake.io.screen.pendingBells, 2) << "one bell before each ANOTHER question";
}

TEST(ReportDataFileMerge, FirstFileStatusRows) {
    FakeIo fake;
    fake.files.files["a.dat"] = crlfLines({R"("START")", record("W1AW", 1), record("END", 1)});
    fake.keys.keys = std::string{"\r"};
    testing::StationsRun state;
    state.inputFileName = "a.dat";
    mergeReportDataFile(state.merge(), fake.io);
    EXPECT_EQ(screenRow(fake.io, 1), " WORKING ON REPORT WITH FILENAME OF a.dat");
    // The number brings a leading blank of its own, so the two blanks of the text show as three.
    // END does not raise the count, which stays at 1.
    EXPECT_EQ(screenRow(fake.io, 15), "WORKING   1") << "after an END record: two blanks";
    EXPECT_EQ(screenRow(fake.io, 16), "# USERS - 1   LAST > W1AW");
    EXPECT_EQ(screenRow(fake.io, 21), "ANOTHER ? (y/N)?");
}

TEST(ReportDataFileMerge, FilesThatCannotBeOpened) {
    const struct {
        const char* name;
        std::int16_t number;
    } CASES[] = {{"missing.dat", err::FILE_NOT_FOUND}, {"", err::BAD_FILE_NUMBER}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        FakeIo fake;
        testing::StationsRun state;
        state.inputFileName = c.name;
        EXPECT_EQ(errorOf([&] { mergeReportDataFile(state.merge(), fake.io); }), c.number);
        // The fixed text is 36 characters long, so 47 are compared for missing.dat. The row is cut
        // to length rather than trimmed, because trimming would also remove the blank that ends
        // the fixed text when no name follows.
        EXPECT_EQ(fake.io.screen.rowText(1).substr(0, 36 + std::string_view(c.name).size()),
                  " WORKING ON REPORT WITH FILENAME OF " + std::string(c.name))
            << "shown before the file is opened";
    }
}

} // namespace
} // namespace logtally
