// The output choices through the real binary: the text report, the printed report (the
// printer is the file LPT1.PRN in the working directory) and the report data file.
#include "tests/scripted/report_run_support.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {
namespace {

const std::string& HEADING = logtally::testing::REPORT_HEADING;
const std::string& FIXTURE_DATA = logtally::testing::FIXTURE_DATA;

const std::string FIXTURE_TEXT_REPORT = logtally::testing::fixtureTextReport();
// The starts line shows zero because the run compared with this printout reads a saved data file
// and no log, so no start record is counted.
const std::string FIXTURE_PRINTOUT = logtally::testing::fixturePrintout(" SYSTEM STARTS  0 ");

// Both reports have a file from before, and the two are treated differently: report.txt is
// replaced whole, while LPT1.PRN keeps its old line and grows. The data read from in.dat must also
// come out in out.dat byte for byte.
TEST(ReportsRun, BothWritesTheTextReportPrintsAndWritesTheDataFile) {
    TempDir dir;
    dir.write("in.dat", FIXTURE_DATA);
    dir.write("LPT1.PRN", "earlier listing\r\n");
    dir.write("report.txt", "an older and longer report that must not survive in part\r\n");
    // R takes an empty answer after the file name, before the output choice; the runs that answer
    // L have no such answer.
    const auto result =
        runLogtally(typed({"out.dat", "n", "R", "in.dat", "", "B", "report.txt"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("report.txt"), FIXTURE_TEXT_REPORT);
    EXPECT_EQ(dir.read("LPT1.PRN"), "earlier listing\r\n" + FIXTURE_PRINTOUT)
        << "a printer never erases what it printed";
    EXPECT_EQ(dir.read("out.dat"), FIXTURE_DATA);
    // The question and the echoed answer share one row. The search returns 0 when no row matches,
    // so any positive row number passes.
    EXPECT_GT(rowStartingWith(result.output, "What filename for the TEXT report?)? report.txt"), 0)
        << result.output;
}

TEST(ReportsRun, EachOutputChoiceProducesItsReports) {
    // Case does not matter, and whatever is not N, F or B prints. "FILE" shows that the whole
    // answer counts: it starts with F, yet gives the printed report and no text file.
    const struct {
        const char* answer;
        bool text, printed;
    } CASES[] = {
        {"N", false, false}, {"n", false, false}, {"F", true, false}, {"f", true, false},
        {"b", true, true},   {"P", false, true},  {"", false, true},  {"FILE", false, true},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.answer);
        TempDir dir;
        dir.write("in.dat", FIXTURE_DATA);
        // Only F and B ask for a file name, so the other choices get no further answer.
        const auto result =
            runLogtally(c.text ? typed({"out.dat", "n", "R", "in.dat", "", c.answer, "report.txt"})
                               : typed({"out.dat", "n", "R", "in.dat", "", c.answer}),
                        dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(dir.exists("report.txt"), c.text);
        EXPECT_EQ(dir.exists("LPT1.PRN"), c.printed);
        EXPECT_EQ(dir.read("out.dat"), FIXTURE_DATA) << "written after every choice";
    }
}

TEST(ReportsRun, PrintedReportOfALogCountsSystemStartsAndCarriesMinutes) {
    TempDir dir;
    // The connect at 10:50 and the end at 12:10 are 80 minutes apart, which the report shows as 1
    // and 20 in its third and fourth numbers. The call sign typed as "w1aw-" is reported as W1AW.
    dir.write("day.log", logLine('S', "051000", "I ", "system start") +
                             logLine('S', "051005", "I ", "system start") +
                             logLine('C', "051050", "  ", "w1aw-") +
                             logLine('M', "051055", "D ", "W1AW files/a.zip") +
                             logLine('M', "051100", "U ", "W1AW files/b.zip") +
                             logLine('X', "051210", "  ", "W1AW"));
    const auto result = runLogtally(typed({"out.dat", "n", "L", "day.log", "P"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    const std::string row =
        "W1AW      1      1      1      20     0      0      0      1      0      0 ";
    const std::string totals =
        "TOTALS    1      1      1      20     0      0      0      1      0      0 ";
    EXPECT_EQ(dir.read("LPT1.PRN"), crlfLines({" SYSTEM STARTS  2 ", HEADING, row, totals}));
    // The same ten numbers as in the printed row, without padding. The two system starts appear in
    // the printout only.
    EXPECT_EQ(dir.read("out.dat"), crlfLines({R"("START")", R"("W1AW",1,1,1,20,0,0,0,1,0,0)",
                                              R"("END",1,1,1,20,0,0,0,1,0,0)"}));
}

TEST(ReportsRun, BothAsksForTheFileNameBeforeAnythingIsPrinted) {
    TempDir dir;
    dir.write("in.dat", FIXTURE_DATA);
    // The empty name after B fails as a bad file number, and the last "n" answers what follows the
    // error. The run then ends with status 0, although neither report nor data file exists.
    const auto result =
        runLogtally(typed({"out.dat", "n", "R", "in.dat", "", "B", "", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(dumpHas(result.output, "\n BAD FILE NUMBER\n")) << result.output;
    EXPECT_FALSE(dir.exists("LPT1.PRN")) << "a failed text report stops the printed one";
    EXPECT_FALSE(dir.exists("out.dat"));
}

} // namespace
} // namespace testsupport
