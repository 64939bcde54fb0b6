/*
 * These tests run the text and printed reports against fake keys, files, printer and screen, and
 * compare the whole output, so a shift of one blank in a column fails them. Most start from a
 * filled fixture state; the others build an empty or one-row table to pin the layout at its edges.
 * The failure cases plant an error number in a fake device and expect that same number to come out
 * of the report call.
 */
#include "logtally/stations/reports.h"

#include "logtally/stations/report_fixture.h"
#include "logtally/textio/io/fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace logtally {
namespace {

using testing::crlfLines;
using testing::errorOf;
using testing::FakeIo;
using testing::fixtureState;
using testing::screenRow;

const std::string& HEADING = testing::REPORT_HEADING;
const std::string FIXTURE_TABLE = testing::fixtureTextReport();
const std::string FIXTURE_PRINTOUT = testing::fixturePrintout(" SYSTEM STARTS  7 ");

TEST(TextReport, AsksForTheNameAndWritesTheTableOnChannel2) {
    FakeIo fake;
    fake.keys.keys = "report.txt\r";
    testing::StationsRun state = fixtureState();

    writeTextReport(state.stations, state.textReportFileName, fake.io);

    EXPECT_EQ(fake.files.files["report.txt"], FIXTURE_TABLE);
    EXPECT_EQ(fake.files.commits, 1);
    EXPECT_EQ(state.textReportFileName, "report.txt");
    EXPECT_FALSE(isChannelOpen(fake.io, TEXT_REPORT_CHANNEL));
    // The prompt's own text ends in "?)"; the "? " after it is added when the question is asked.
    EXPECT_EQ(screenRow(fake.io, 1), "What filename for the TEXT report?)? report.txt");
    // This bell rings before the question, so here it calls for an answer; in the printed report
    // it comes last and marks the end.
    EXPECT_EQ(fake.io.screen.pendingBells, 1);
    EXPECT_EQ(fake.printed(), "") << "the text report never goes to the printer";
}

TEST(PrintedReport, SystemStartsLineThenTheTableThenTheBell) {
    FakeIo fake;
    const testing::StationsRun state = fixtureState();

    printReport(state.stations, state.counters, fake.io);

    EXPECT_EQ(fake.printed(), FIXTURE_PRINTOUT);
    EXPECT_EQ(fake.io.screen.pendingBells, 1);
}

TEST(Reports, EmptyTableGivesHeadingAndTotalsOnly) {
    FakeIo fake;
    fake.keys.keys = "empty.txt\r";
    testing::StationsRun state;
    // Counter j is tabbed to position 7j+3 and a number prints with a blank before and after it.
    // The first 0 thus has its blank at 10 and its digit at 11, the second its digit at 18, and
    // the line ends in a blank.
    const std::string totals =
        "TOTALS    0      0      0      0      0      0      0      0      0      0 ";

    writeTextReport(state.stations, state.textReportFileName, fake.io);
    printReport(state.stations, state.counters, fake.io);

    EXPECT_EQ(fake.files.files["empty.txt"], crlfLines({HEADING, totals}));
    EXPECT_EQ(fake.printed(), crlfLines({" SYSTEM STARTS  0 ", HEADING, totals}));
}

TEST(Reports, EmptyCallSignStartsTheRowWithItsBlank) {
    FakeIo fake;
    testing::StationsRun state;
    // The row holds a 1 while the totals line below stays at 0: the report prints the table's
    // stored totals and never sums the rows.
    testing::addRow(state, "", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    openForWriting(fake.io, TEXT_REPORT_CHANNEL, "rows.txt");

    writeStationRows(state.stations, fake.io, OutputTarget::onChannel(TEXT_REPORT_CHANNEL));
    closeChannel(fake.io, TEXT_REPORT_CHANNEL);

    EXPECT_EQ(
        fake.files.files["rows.txt"],
        crlfLines({HEADING,
                   "          1      0      0      0      0      0      0      0      0      0 ",
                   "TOTALS    0      0      0      0      0      0      0      0      0      0 "}));
}

TEST(Reports, FailuresStopTheReportWithTheirNumber) {
    {
        SCOPED_TRACE("empty text report name");
        FakeIo fake;
        fake.keys.keys = std::string{"\r"};
        testing::StationsRun state = fixtureState();
        EXPECT_EQ(
            errorOf([&] { writeTextReport(state.stations, state.textReportFileName, fake.io); }),
            err::BAD_FILE_NUMBER);
        // An empty answer is not asked again: it ends in an error, and no file may be left behind.
        EXPECT_TRUE(fake.files.files.empty());
    }
    {
        SCOPED_TRACE("text report in a missing directory");
        FakeIo fake;
        fake.keys.keys = "nodir/r.txt\r";
        fake.files.openFailures["nodir/r.txt"] = err::PATH_NOT_FOUND;
        testing::StationsRun state = fixtureState();
        EXPECT_EQ(
            errorOf([&] { writeTextReport(state.stations, state.textReportFileName, fake.io); }),
            err::PATH_NOT_FOUND);
        // Channel 2 must stay free after a failed open, so that a later report can use it.
        EXPECT_FALSE(isChannelOpen(fake.io, TEXT_REPORT_CHANNEL));
    }
    // atOpen chooses whether the fake printer fails when it is opened or when data is sent to it.
    const struct {
        const char* what;
        bool atOpen;
        std::int16_t number;
    } PRINTER_CASES[] = {
        {"no printer port", true, err::DEVICE_UNAVAILABLE},
        {"printer not ready", false, err::DEVICE_TIMEOUT},
        {"out of paper", false, err::OUT_OF_PAPER},
    };
    for (const auto& c : PRINTER_CASES) {
        SCOPED_TRACE(c.what);
        FakeIo fake;
        *(c.atOpen ? fake.printer.failOpenWith : fake.printer.failSendWith) = c.number;
        const testing::StationsRun state = fixtureState();
        EXPECT_EQ(errorOf([&] { printReport(state.stations, state.counters, fake.io); }), c.number);
        EXPECT_EQ(fake.io.screen.pendingBells, 0) << "the bell means the report is done";
    }
}

TEST(PrintedReport, PrintingAgainAfterAFailureStartsFromTheSystemStartsLine) {
    FakeIo fake;
    const testing::StationsRun state = fixtureState();
    *fake.printer.failSendWith = err::DEVICE_TIMEOUT;
    EXPECT_EQ(errorOf([&] { printReport(state.stations, state.counters, fake.io); }),
              err::DEVICE_TIMEOUT);

    *fake.printer.failSendWith = 0;
    // With the failure number back at 0 the same printer accepts data again.
    printReport(state.stations, state.counters, fake.io);

    // Equality with a single printout shows that nothing from the failed attempt is printed ahead
    // of the second one.
    EXPECT_EQ(fake.printed(), FIXTURE_PRINTOUT);
}

} // namespace
} // namespace logtally
