#include "logtally/stations/reports.h"

#include "logtally/stations/report_fixture.h"
#include "logtally/textio/fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace logtally {
namespace {

using testing::crlfLines;
using testing::errorOf;
using testing::FakeIo;
using testing::fixtureState;
using testing::screenRow;

const std::string HEADING =
    " CALL    CONN  REJ/DL   HRS    MNS    ST     SP     SB   FWD/UL KILLED   KT";

// The fixture table as a file holds it: no width test, so every row is one line unless the
// tab rule ends it (the 9-character call sign, the six-digit CONN values).
const std::string FIXTURE_TABLE = crlfLines({
    HEADING,
    "W1AW      3      0      1      25     0      0      2      1      0      0 ",
    "KA1XYZ-15 ",
    "          1      2      0     -5      0      0      0      0      .5     0 ",
    "N0CALL    123456 ",
    "                 0      0      0      0      0      0      0      0      2.5 ",
    "AB        0      0      0      0      0      0      0      0      0      100000 ",
    "TOTALS    123460 ",
    "                 2      1      20     0      0      2      1      .5     100002.5 ",
});

// The same table on the printer: the AB row fills 80 columns, so the printer's wrap and the
// line end give an empty line after it; " 100002.5 " does not fit after column 72 and goes
// to a line of its own.
const std::string FIXTURE_PRINTOUT = crlfLines({
    " SYSTEM STARTS  7 ",
    HEADING,
    "W1AW      3      0      1      25     0      0      2      1      0      0 ",
    "KA1XYZ-15 ",
    "          1      2      0     -5      0      0      0      0      .5     0 ",
    "N0CALL    123456 ",
    "                 0      0      0      0      0      0      0      0      2.5 ",
    "AB        0      0      0      0      0      0      0      0      0      100000 ",
    "",
    "TOTALS    123460 ",
    "                 2      1      20     0      0      2      1      .5    ",
    " 100002.5 ",
});

TEST(TextReport, AsksForTheNameAndWritesTheTableOnChannel2) {
    FakeIo fake;
    fake.keys.keys = "report.txt\r";
    RunState state = fixtureState();

    writeTextReport(state, fake.io);

    EXPECT_EQ(fake.files.files["report.txt"], FIXTURE_TABLE);
    EXPECT_EQ(fake.files.commits, 1);
    EXPECT_EQ(state.textReportFileName, "report.txt");
    EXPECT_FALSE(isChannelOpen(fake.io, TEXT_REPORT_CHANNEL));
    EXPECT_EQ(screenRow(fake.io, 1), "What filename for the TEXT report?)? report.txt");
    EXPECT_EQ(fake.io.screen.pendingBells, 1);
    EXPECT_EQ(fake.printed(), "") << "the text report never goes to the printer";
}

TEST(PrintedReport, SystemStartsLineThenTheTableThenTheBell) {
    FakeIo fake;
    const RunState state = fixtureState();

    printReport(state, fake.io);

    EXPECT_EQ(fake.printed(), FIXTURE_PRINTOUT);
    EXPECT_EQ(fake.io.screen.pendingBells, 1);
}

TEST(Reports, EmptyTableGivesHeadingAndTotalsOnly) {
    FakeIo fake;
    fake.keys.keys = "empty.txt\r";
    RunState state;
    const std::string totals =
        "TOTALS    0      0      0      0      0      0      0      0      0      0 ";

    writeTextReport(state, fake.io);
    printReport(state, fake.io);

    EXPECT_EQ(fake.files.files["empty.txt"], crlfLines({HEADING, totals}));
    EXPECT_EQ(fake.printed(), crlfLines({" SYSTEM STARTS  0 ", HEADING, totals}));
}

TEST(Reports, EmptyCallSignStartsTheRowWithItsBlank) {
    FakeIo fake;
    RunState state;
    testing::addRow(state, "", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    openForWriting(fake.io, TEXT_REPORT_CHANNEL, "rows.txt");

    writeStationRows(state, fake.io, OutputTarget::onChannel(TEXT_REPORT_CHANNEL));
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
        RunState state = fixtureState();
        EXPECT_EQ(errorOf([&] { writeTextReport(state, fake.io); }), err::BAD_FILE_NUMBER);
        EXPECT_TRUE(fake.files.files.empty());
    }
    {
        SCOPED_TRACE("text report in a missing directory");
        FakeIo fake;
        fake.keys.keys = "nodir/r.txt\r";
        fake.files.openFailures["nodir/r.txt"] = err::PATH_NOT_FOUND;
        RunState state = fixtureState();
        EXPECT_EQ(errorOf([&] { writeTextReport(state, fake.io); }), err::PATH_NOT_FOUND);
        EXPECT_FALSE(isChannelOpen(fake.io, TEXT_REPORT_CHANNEL));
    }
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
        const RunState state = fixtureState();
        EXPECT_EQ(errorOf([&] { printReport(state, fake.io); }), c.number);
        EXPECT_EQ(fake.io.screen.pendingBells, 0) << "the bell means the report is done";
    }
}

TEST(PrintedReport, PrintingAgainAfterAFailureStartsFromTheSystemStartsLine) {
    FakeIo fake;
    const RunState state = fixtureState();
    *fake.printer.failSendWith = err::DEVICE_TIMEOUT;
    EXPECT_EQ(errorOf([&] { printReport(state, fake.io); }), err::DEVICE_TIMEOUT);

    *fake.printer.failSendWith = 0;
    printReport(state, fake.io);

    EXPECT_EQ(fake.printed(), FIXTURE_PRINTOUT);
}

} // namespace
} // namespace logtally
