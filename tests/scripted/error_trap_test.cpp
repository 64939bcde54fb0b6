// The error trap through the real binary: what the operator sees on each failure path, where
// the run goes on, and what is left in the files.
#include "tests/scripted/report_run_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace testsupport {
namespace {

// Both questions end in a blank, and the dump shows the typed answer straight after it, so a test
// appends the answer to the constant: QUESTION + "n" is the row left behind when the operator ends
// the run in the trap.
const std::string QUESTION = "AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE? (Y/N)? ";
const std::string OUTPUT_QUESTION =
    "Do you want a <P>rintout, <F>ile, <B>oth, or <N>either (P/f/b/n)? ";

// One user connection of W1AW with a download inside it.
const std::string ONE_DOWNLOAD = logLine('C', "051050", "  ", "W1AW") +
                                 logLine('M', "051055", "D ", "W1AW files/new.zip") +
                                 logLine('X', "051110", "  ", "W1AW");

// Rows of the trap's block, starting at its "Last record inputed" line. The block is written
// over whatever the rows held (status lines among them), so a row only has to start with its
// line.
void expectBlock(const std::string& dump, const std::string& previousLine,
                 const std::string& callAndText, const std::vector<std::string>& cause) {
    // The block has no fixed place on the screen, so its first row is searched for and the other
    // rows are counted from there.
    const int row = rowStartingWith(dump, "Last record inputed -->");
    // A fatal assertion only leaves this helper, not the calling test. It is needed because the
    // row numbers below mean nothing without a found start.
    ASSERT_GT(row, 1) << dump;
    const std::vector<std::string> lines = {
        "Last record inputed -->" + previousLine + "<--",
        "THE FOLLOWING RECORD HAS AN ERROR IN IT......",
        callAndText,
        "CAUTION - If records have been read in from a defective file",
        "          calculations could be incorrect.",
    };
    int r = row;
    // The row counter runs on through all three groups, so the cause must follow the caution and
    // the question must follow the cause with no row between. With a one-line cause that is 5 + 1
    // + 1 = 7 rows.
    for (const auto& group : {lines, cause, std::vector<std::string>{QUESTION + "n"}})
        for (const std::string& line : group) {
            // Only the prefix is compared, so leftovers to the right of a line pass. An empty
            // expected line therefore matches whatever its row holds.
            EXPECT_EQ(dumpRow(dump, r).substr(0, line.size()), line) << "row " << r << "\n" << dump;
            ++r;
        }
}

TEST(ErrorTrapRun, MissingLogNamedThenEndedWithN) {
    TempDir dir;
    // The answers are used up in order: data file name, up/downloads listing, log or report, input
    // name, and last the reply to the trap.
    const auto result = runLogtally(typed({"out.dat", "n", "L", "missing.log", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    // No line was read before the failure, so nothing stands between the arrows. The empty call
    // and text leave that row unchecked.
    expectBlock(result.output, "", "", {" FILE NOT FOUND"});
    EXPECT_FALSE(dir.exists("out.dat")) << "the run ended in the trap, before the data file";
}

TEST(ErrorTrapRun, GoingOnClearsTheScreenAndAsksForTheInputAgain) {
    TempDir dir;
    const auto result = runLogtally(typed({"out.dat", "n", "L", "missing.log", "y"}), dir.path());
    EXPECT_EQ(result.exitStatus, 130) << "the script ends at the next question";
    EXPECT_EQ(dumpRow(result.output, 1), "Do you wish to input a <R>eport or <L>og? (R/L) ?")
        << result.output;
    EXPECT_EQ(dumpRow(result.output, 2), "*Break*");
    EXPECT_FALSE(dumpHas(result.output, "FILE NOT FOUND"));
}

TEST(ErrorTrapRun, TheStartAnswersSurviveTheTrap) {
    TempDir dir;
    dir.write("good.log", ONE_DOWNLOAD);
    // After the "y" the script goes on with "L" at once. If the program asked for the file name or
    // the listing again, the later answers would land on the wrong questions.
    const auto result = runLogtally(
        typed({"out.dat", "y", "L", "missing.log", "y", "L", "good.log", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("LPT1.PRN"), "W1AW > M    051055D  W1AW files/new.zip\r\n")
        << "the up/downloads answer is kept";
    // The connection runs from 10:50 to 11:10, which gives the 20 minutes; the one D record gives
    // the 1 after the connect count.
    EXPECT_EQ(dir.read("out.dat"), crlfLines({R"("START")", R"("W1AW",1,1,0,20,0,0,0,0,0,0)",
                                              R"("END",1,1,0,20,0,0,0,0,0,0)"}))
        << "the OUTPUT file name is kept";
}

TEST(ErrorTrapRun, EmptyFileNamesAreBadFileNumber) {
    for (const char* kind : {"L", "R"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const auto result = runLogtally(typed({"out.dat", "n", kind, "", "n"}), dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        // The leading line break ties the message to the start of a row, and the joined text
        // requires the question on the very next row.
        EXPECT_TRUE(dumpHas(result.output, "\n BAD FILE NUMBER\n" + QUESTION + "n"))
            << result.output;
    }
}

TEST(ErrorTrapRun, The501stStation) {
    TempDir dir;
    std::string log;
    // One station more than the 500 allowed, each with a connect and a disconnect, so only the
    // last call sign can set off the trap.
    for (int i = 1; i <= 501; ++i) {
        // Adding 10000 keeps the digits at a fixed width: 501 becomes 10501 and then A0501.
        std::string call = std::to_string(10000 + i); // A0001 to A0501
        call[0] = 'A';
        log += logLine('C', "051000", "  ", call) + logLine('X', "051001", "  ", call);
    }
    dir.write("big.log", log);
    const auto result = runLogtally(typed({"out.dat", "n", "L", "big.log", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    // The trap comes on the connect line of the new station, so the same line appears both as the
    // last one read and, after its call sign, as the record in error.
    expectBlock(result.output, "C    051000   A0501", "A0501C    051000   A0501",
                {"YOU HAVE OVER 500 STATIONS TO REPORT. TRY EDITING THE STATUS REPORT INPUT",
                 "TO CUT DOWN ON GARBAGE LINES OR EXTRA USERS YOU MAY NOT NEED. ELSE SPLIT",
                 "THE REPORT UP INTO SECTIONS. IF USING LOG INPUT, NEXT TIME USE A SMALLER LOG!"});
}

TEST(ErrorTrapRun, TimeOutAfter100000Lines) {
    TempDir dir;
    std::string log = logLine('C', "051000", "  ", "W1AW") + logLine('X', "051010", "  ", "W1AW");
    for (int i = 3; i <= 100001; ++i)
        log += "M    " + std::to_string(i) + "\r\n";
    dir.write("long.log", log);
    const auto result = runLogtally(typed({"out.dat", "n", "L", "long.log", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    expectBlock(result.output, "M    100000", "W1AW******* TIME OUT ********",
                {" CAUSE NOT KNOWN, ERROR NUMBER IS  0", " DEVICE NAME IS"});
}

TEST(ErrorTrapRun, ReportFileEndingInsideARecordIsError62) {
    TempDir dir;
    // The last record has two numbers where the one before it has ten. Its name is read before the
    // file runs out, so the block can show K1ABC.
    dir.write("cut.dat",
              crlfLines({R"("START")", R"("W1AW",1,0,0,0,0,0,0,0,0,0)", R"("K1ABC",1,2)"}));
    const auto result = runLogtally(typed({"out.dat", "n", "R", "cut.dat", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    expectBlock(result.output, "", "K1ABC",
                {" CAUSE NOT KNOWN, ERROR NUMBER IS  62", " DEVICE NAME IS"});
}

TEST(ErrorTrapRun, PrinterNotReadyGoesBackToTheOutputQuestion) {
    TempDir dir;
    dir.write("good.log", ONE_DOWNLOAD);
    // A FIFO that nobody reads stands in for a printer that does not answer, as opening it for
    // writing cannot complete normally.
    ASSERT_EQ(mkfifo((dir / "LPT1.PRN").c_str(), 0600), 0);
    const auto result = runLogtally(typed({"out.dat", "n", "L", "good.log", "P", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    const std::string& dump = result.output;
    const int message = rowStartingWith(dump, " LPT1: OUT OF PAPER OR NOT TURNED ON");
    ASSERT_GT(message, 0) << dump;
    EXPECT_FALSE(dumpHas(dump, QUESTION)) << "no continue question on a time-out";
    // The empty line after the message was row 23, where the printer-ready line is written.
    EXPECT_EQ(dumpRow(dump, message + 1),
              "If you wish to have a printout make sure your printer is ready");
    EXPECT_EQ(dumpRow(dump, message + 2), OUTPUT_QUESTION + "N");
    EXPECT_TRUE(dir.exists("out.dat")) << "the run goes on to the data file";
}

TEST(ErrorTrapRun, PrinterOutOfPaperAsksToContinue) {
    TempDir dir;
    dir.write("good.log", ONE_DOWNLOAD);
    // Here the open succeeds and each write fails for lack of space, which takes the other path:
    // this error does ask whether to continue.
    std::filesystem::create_symlink("/dev/full", dir / "LPT1.PRN");
    const auto result = runLogtally(typed({"out.dat", "n", "L", "good.log", "P", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(dumpHas(result.output, "\n PRINTER NOT AVAILABLE\n" + QUESTION + "n"))
        << result.output;
}

TEST(ErrorTrapRun, DataFileInAMissingDirectoryLeavesTheEarlierFileAlone) {
    TempDir dir;
    const std::string earlier =
        crlfLines({R"("START")", R"("W1AW",1,0,0,5,0,0,0,0,0,0)", R"("END",1,0,0,5,0,0,0,0,0,0)"});
    dir.write("old.dat", earlier);
    // The empty answer declines another report file and "N" declines the printout. The bad
    // directory shows only when the data file is written, so the final "n" answers the trap.
    const auto result =
        runLogtally(typed({"nodir/out.dat", "n", "R", "old.dat", "", "N", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(dumpHas(result.output, "\n CAUSE NOT KNOWN, ERROR NUMBER IS  76\n DEVICE NAME IS"))
        << result.output;
    EXPECT_EQ(dir.read("old.dat"), earlier);
    EXPECT_FALSE(dir.exists("nodir"));
}

// A printer that stops answering while downloads are listed: the log is closed, the minutes
// read so far are carried into hours, and the output question comes; the data file is then
// written instead of failing because the log is still open.
TEST(ErrorTrapRun, PrinterTimeOutInTheListingStillGivesASoundDataFile) {
    TempDir dir;
    // W1AW is connected from 10:50 to 12:10, 80 minutes, which must come out as 1 hour 20.
    dir.write("two.log", logLine('C', "051050", "  ", "W1AW") +
                             logLine('X', "051210", "  ", "W1AW") +
                             logLine('C', "051300", "  ", "K1ABC") +
                             logLine('M', "051301", "D ", "K1ABC files/a.zip") +
                             logLine('X', "051310", "  ", "K1ABC"));
    ASSERT_EQ(mkfifo((dir / "LPT1.PRN").c_str(), 0600), 0);
    // No reply to a continue question is scripted: after the time-out the next answer, "N", goes
    // to the output question.
    const auto result = runLogtally(typed({"out.dat", "y", "L", "two.log", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(dumpHas(result.output, " LPT1: OUT OF PAPER OR NOT TURNED ON")) << result.output;
    EXPECT_FALSE(dumpHas(result.output, "FILE ALREADY OPEN"));
    // K1ABC keeps its connect and its download, counted before the printer failed, but has no
    // minutes because the pass stopped before its disconnect line. The END record adds up to the
    // same state.
    EXPECT_EQ(dir.read("out.dat"),
              crlfLines({R"("START")", R"("W1AW",1,0,1,20,0,0,0,0,0,0)",
                         R"("K1ABC",1,1,0,0,0,0,0,0,0,0)", R"("END",2,1,1,20,0,0,0,0,0,0)"}));
}

} // namespace
} // namespace testsupport
