// Whole sessions of the real logtally on a pseudo-terminal, typed as an operator types them
// (corrections included): a log pass with each output choice, a merge of several report data
// files, the error trap's paths and resizes and fatal signals in the middle of a run. The
// screen is read back through libvterm; the files are compared byte for byte with values
// worked out by hand from the fixtures below.
#include "tests/e2e/dialogue_texts.h"
#include "tests/e2e/pty_harness.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Terminal colour numbers (SGR order).
constexpr int T_BLACK = 0;
constexpr int T_BRIGHT_GREEN = 10; // the PC's light green

// Keys as the terminal sends them.
constexpr const char* LEFT = "\x1b[D";
constexpr const char* RIGHT = "\x1b[C";
constexpr const char* HOME = "\x1b[H";
constexpr const char* END = "\x1b[F";
constexpr const char* INSERT = "\x1b[2~";
constexpr const char* DELETE = "\x1b[3~";
constexpr const char* BACKSPACE = "\x7f";
constexpr const char* ENTER = "\r";

using namespace e2e::dialogue;

std::string answered(std::string_view question, std::string_view answer) {
    if (answer.empty())
        return std::string(question); // the row's trailing blank is not seen
    return std::string(question) + " " + std::string(answer);
}

// The fixture log. Stamps are columns 6-11 (day, hour, minute), the code columns 12-13, the
// call sign from column 15 (16 when column 15 is blank).
constexpr const char* FIXTURE_LOG = "S1225050800I  System start\r\n"
                                    "C1225051010   w1abc-\r\n"        // user, 10:10
                                    "M1225051012D  FILE1.ZIP\r\n"     // REJ/DL, listed
                                    "M1225051012D  FILE1.ZIP\r\n"     // duplicate 1
                                    "M1225051015U  UP.TXT\r\n"        // FWD/UL, listed
                                    "M1225051016ST 100\r\n"           // ST
                                    "X1225051225\r\n"                 // 2 h 15 min
                                    "C1225051300L  K2XYZ\r\n"         // local, 13:00
                                    "M1225051310K  5\r\n"             // KILLED
                                    "X1225051350\r\n"                 // 0 h 50 min
                                    "T1225051400   Connect N3QRS\r\n" // timer, 14:00
                                    "M1225051410SB 7\r\n"             // SB
                                    "M1225051410SB 7\r\n"             // duplicate 2
                                    "X1225051505\r\n"                 // 1 h 5 min
                                    "C1225051650    W1ABC\r\n"        // user again, 16:50
                                    "M1225051700F  9\r\n"             // FWD/UL, not listed
                                    "X1225051740\r\n";                // 50 min (borrowed)

// W1ABC holds 2 h 65 min before the carry, the totals 3 h 120 min.
constexpr const char* FIXTURE_DATA_FILE = "\"START\"\r\n"
                                          "\"W1ABC\",2,1,3,5,1,0,0,2,0,0\r\n"
                                          "\"K2XYZ\",1,0,0,50,0,0,0,0,1,0\r\n"
                                          "\"N3QRS\",1,0,1,5,0,0,1,0,0,0\r\n"
                                          "\"END\",4,1,5,0,1,0,1,2,1,0\r\n";

constexpr const char* REPORT_HEADING =
    " CALL    CONN  REJ/DL   HRS    MNS    ST     SP     SB   FWD/UL KILLED   KT\r\n";
// Values start at positions 10, 17, ... 73 with their sign position; the digit of a one-digit
// value stands at 11, 18, ... 74.
constexpr const char* FIXTURE_TABLE =
    "W1ABC     2      1      3      5      1      0      0      2      0      0 \r\n"
    "K2XYZ     1      0      0      50     0      0      0      0      1      0 \r\n"
    "N3QRS     1      0      1      5      0      0      1      0      0      0 \r\n"
    "TOTALS    4      1      5      0      1      0      1      2      1      0 \r\n";

constexpr const char* FIXTURE_LISTING = "W1ABC > M1225051012D  FILE1.ZIP\r\n"
                                        "W1ABC > M1225051015U  UP.TXT\r\n";

std::string fixtureTextReport() {
    return std::string(REPORT_HEADING) + FIXTURE_TABLE;
}
std::string fixturePrintedReport() {
    return " SYSTEM STARTS  1 \r\n" + fixtureTextReport();
}

e2e::ProgramOptions logtallyIn(const testsupport::TempDir& dir) {
    e2e::ProgramOptions options;
    options.program = LOGTALLY_BIN;
    options.workingDirectory = dir.path();
    return options;
}

// Waits until the question stands on `row` with the cursor right after its "? ".
::testing::AssertionResult asked(e2e::PtyProgram& program, int row, std::string_view question) {
    const int column = static_cast<int>(question.size()) + 2;
    const bool ok = program.waitUntil([&](const e2e::VirtualTerminal& t) {
        return t.rowText(row) == question && t.cursorRow() == row && t.cursorColumn() == column;
    });
    if (ok)
        return ::testing::AssertionSuccess();
    const e2e::VirtualTerminal& t = program.terminal();
    return ::testing::AssertionFailure()
           << "no \"" << question << "\" on row " << row << " with the cursor at column " << column
           << "; cursor at " << t.cursorRow() << "," << t.cursorColumn() << "\n"
           << t.dump();
}

::testing::AssertionResult ended(e2e::PtyProgram& program, int status) {
    if (!program.waitForExit())
        return ::testing::AssertionFailure() << "still running\n" << program.terminal().dump();
    if (program.exitStatus() != status)
        return ::testing::AssertionFailure() << "exit status " << program.exitStatus() << "\n"
                                             << program.terminal().dump();
    return ::testing::AssertionSuccess();
}

void expectCookedAndShown(const e2e::PtyProgram& program) {
    const termios modes = program.terminalModes();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_TRUE(program.terminal().cursorVisible());
}

void expectRows(const e2e::VirtualTerminal& vt, int first,
                std::initializer_list<std::string_view> rows) {
    int row = first;
    for (std::string_view text : rows) {
        EXPECT_EQ(vt.rowText(row), text) << "row " << row << "\n" << vt.dump();
        ++row;
    }
}

void expectGreenOnBlack(const e2e::VirtualTerminal& vt, int row, int columns) {
    for (int column = 1; column <= columns; ++column) {
        const e2e::CellView cell = vt.cell(row, column);
        ASSERT_EQ(cell.foreground, T_BRIGHT_GREEN) << "row " << row << " column " << column;
        ASSERT_EQ(cell.background, T_BLACK) << "row " << row << " column " << column;
    }
}

// Names in the directory, to see that nothing half-written (a temporary file) is left.
std::vector<std::string> filesIn(const testsupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Start answers, typed with corrections: the output name as "OUT.DTA" mended with two
// Backspaces, the log name as "LOF.TXT" mended by moving left and typing over the F.
void startLogPass(e2e::PtyProgram& program, std::string_view upDownloads) {
    ASSERT_TRUE(asked(program, 8, OUTPUT_QUESTION));
    program.type(std::string("OUT.DTA") + BACKSPACE + BACKSPACE + "AT" + ENTER);
    ASSERT_TRUE(asked(program, 9, UPDOWN_QUESTION));
    program.type(std::string(upDownloads) + ENTER);
    ASSERT_TRUE(asked(program, 10, INPUT_QUESTION));
    program.type(std::string("l") + ENTER);
    ASSERT_TRUE(asked(program, 11, LOG_QUESTION));
    program.type(std::string("LOF.TXT") + LEFT + LEFT + LEFT + LEFT + LEFT + "G" + END + ENTER);
}

// The screen when the output question waits after the fixture's pass.
void expectFixturePassScreen(const e2e::VirtualTerminal& vt, std::string_view upDownloads) {
    expectRows(vt, 8,
               {answered(OUTPUT_QUESTION, "OUT.DAT"), answered(UPDOWN_QUESTION, upDownloads),
                answered(INPUT_QUESTION, "l"), answered(LOG_QUESTION, "LOG.TXT"), "", "WORKING  17",
                "", "DUPE LINES  2", "# USERS - 3   LAST > N3QRS", "", "", "", "LOCAL CONNECTS  1",
                "USER CONNECTS   2", "TIMER ROUTINES  1", PRINTER_LINE, CHOICE_QUESTION});
    for (int row : {13, 15, 16, 20, 21, 22, 23})
        expectGreenOnBlack(vt, row, 12);
}

// ------------------------------------------------------------------ log pass

TEST(SessionTest, LogPassWithEachOutputChoice) {
    const struct {
        const char* choice;
        const char* upDownloads;
        bool textReport;
        bool printed;
    } cases[] = {
        {"p", "y", false, true},
        {"F", "n", true, false},
        {"b", "", true, true},
        {"N", "Y", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "choice " << c.choice << ", up/downloads \"" << c.upDownloads << "\"");
        testsupport::TempDir dir;
        dir.write("LOG.TXT", FIXTURE_LOG);
        e2e::PtyProgram program(logtallyIn(dir));
        const e2e::VirtualTerminal& vt = program.terminal();
        ASSERT_NO_FATAL_FAILURE(startLogPass(program, c.upDownloads));

        ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));
        expectFixturePassScreen(vt, c.upDownloads);
        EXPECT_EQ(vt.bells(), 2); // the banner's and the output question's
        const bool listed =
            std::string_view(c.upDownloads) == "y" || std::string_view(c.upDownloads) == "Y";
        // The listing went to the printer during the pass, before any question.
        EXPECT_EQ(dir.exists("LPT1.PRN"), listed);

        program.type(std::string(c.choice) + ENTER);
        int scrolled = 1; // the answer's line end on row 24
        if (c.textReport) {
            ASSERT_TRUE(asked(program, 24, TEXT_REPORT_QUESTION));
            EXPECT_EQ(vt.rowText(23), answered(CHOICE_QUESTION, c.choice));
            // "rep.txt" typed as "rp.txt", then Home, Right, Insert, "e"
            program.type(std::string("rp.txt") + HOME + RIGHT + INSERT + "e" + ENTER);
            ++scrolled;
        }
        ASSERT_TRUE(ended(program, 0));
        expectCookedAndShown(program);
        EXPECT_EQ(vt.rowText(13 - scrolled), "WORKING  17");
        EXPECT_EQ(vt.rowText(22 - scrolled), "TIMER ROUTINES  1");
        if (c.textReport) {
            EXPECT_EQ(vt.rowText(23), answered(TEXT_REPORT_QUESTION, "rep.txt"));
        }
        EXPECT_EQ(vt.cursorRow(), 24);
        EXPECT_EQ(vt.cursorColumn(), 1);
        EXPECT_EQ(vt.bells(), 2 + (c.textReport ? 1 : 0) + (c.printed ? 1 : 0));

        EXPECT_EQ(dir.read("OUT.DAT"), FIXTURE_DATA_FILE);
        if (c.textReport) {
            EXPECT_EQ(dir.read("rep.txt"), fixtureTextReport());
        }
        std::string printer = listed ? FIXTURE_LISTING : "";
        if (c.printed)
            printer += fixturePrintedReport();
        if (printer.empty()) {
            EXPECT_FALSE(dir.exists("LPT1.PRN"));
        } else {
            EXPECT_EQ(dir.read("LPT1.PRN"), printer);
        }
        std::vector<std::string> expected = {"LOG.TXT", "OUT.DAT"};
        if (!printer.empty())
            expected.push_back("LPT1.PRN");
        if (c.textReport)
            expected.push_back("rep.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(dir), expected);
    }
}

// ------------------------------------------------------------------ report merge

TEST(SessionTest, MergeOfSeveralReportDataFiles) {
    testsupport::TempDir dir;
    dir.write("A.DAT", "\"START\"\r\n"
                       "\"W1ABC\",2,1,3,5,1,0,0,2,0,0\r\n"
                       "\"K2XYZ\",1,0,0,50,0,0,0,0,1,0\r\n"
                       "\"END\",3,1,3,55,1,0,0,2,1,0\r\n");
    // A heading before START, a station already met (in another spelling), two blocks.
    dir.write("B.DAT", "\"DAILY SUMMARY\",1,2\r\n"
                       "\"START\"\r\n"
                       "\"k2xyz-\",1,2,0,30,0,0,0,0,0,0\r\n"
                       "\"VE5AB\",1,0,0,-5,0,0,0,1,0,0\r\n"
                       "\"END\",2,2,0,25,0,0,0,1,0,0\r\n"
                       "\"START\"\r\n"
                       "\"OH6CD\",1,0,0,40,0,0,0,0,0,1.5\r\n"
                       "\"END\",1,0,0,40,0,0,0,0,0,1.5\r\n");
    dir.write("C.DAT", "\"nothing to merge\"\r\n"); // no START: merges nothing
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();

    ASSERT_TRUE(asked(program, 8, OUTPUT_QUESTION));
    program.type(std::string("SUM.DAT") + ENTER);
    ASSERT_TRUE(asked(program, 9, UPDOWN_QUESTION));
    program.type(ENTER);
    ASSERT_TRUE(asked(program, 10, INPUT_QUESTION));
    program.type(std::string("R") + ENTER);
    ASSERT_TRUE(asked(program, 11, REPORT_QUESTION));
    // "A.DAT" typed as "XA.DAT", the X removed with Home and Delete
    program.type(std::string("XA.DAT") + HOME + DELETE + ENTER);

    ASSERT_TRUE(asked(program, 21, ANOTHER_QUESTION));
    expectRows(vt, 11,
               {answered(REPORT_QUESTION, "A.DAT"), " WORKING ON REPORT WITH FILENAME OF A.DAT", "",
                "", "WORKING   2", "# USERS - 2   LAST > K2XYZ"});
    EXPECT_EQ(vt.bells(), 2);
    program.type(std::string("y") + ENTER);

    ASSERT_TRUE(asked(program, 1, NEXT_REPORT_QUESTION));
    for (int row = 2; row <= 25; ++row)
        EXPECT_EQ(vt.rowText(row), "") << vt.dump();
    program.type(std::string("B.DAT") + ENTER);
    ASSERT_TRUE(asked(program, 21, ANOTHER_QUESTION));
    expectRows(
        vt, 1,
        {answered(NEXT_REPORT_QUESTION, "B.DAT"), " WORKING ON REPORT WITH FILENAME OF B.DAT"});
    expectRows(vt, 15, {"WORKING   5", "# USERS - 4   LAST > OH6CD"});
    expectGreenOnBlack(vt, 15, 11);
    program.type(std::string("Y") + ENTER);

    ASSERT_TRUE(asked(program, 1, NEXT_REPORT_QUESTION));
    program.type("B.DAT"); // the same file again, noticed before Enter: Escape erases it
    ASSERT_TRUE(program.waitForText(answered(NEXT_REPORT_QUESTION, "B.DAT"))) << vt.dump();
    program.type("\x1b");
    ASSERT_TRUE(asked(program, 1, NEXT_REPORT_QUESTION));
    program.type(std::string("C.DAT") + ENTER);
    ASSERT_TRUE(asked(program, 21, ANOTHER_QUESTION));
    expectRows(
        vt, 1,
        {answered(NEXT_REPORT_QUESTION, "C.DAT"), " WORKING ON REPORT WITH FILENAME OF C.DAT"});
    for (int row : {15, 16})
        EXPECT_EQ(vt.rowText(row), "") << vt.dump();
    program.type(ENTER); // the empty answer declines

    ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));
    EXPECT_EQ(vt.rowText(21), answered(ANOTHER_QUESTION, ""));
    EXPECT_EQ(vt.rowText(23), PRINTER_LINE);
    program.type(std::string("f") + ENTER);
    ASSERT_TRUE(asked(program, 24, TEXT_REPORT_QUESTION));
    program.type(std::string("SUM.TXT") + ENTER);
    ASSERT_TRUE(ended(program, 0));
    expectCookedAndShown(program);

    // Rows add up by call sign, totals only from the END records; minutes carried once,
    // after all input (K2XYZ 80 min, totals 120 min); a negative value stays.
    EXPECT_EQ(dir.read("SUM.DAT"), "\"START\"\r\n"
                                   "\"W1ABC\",2,1,3,5,1,0,0,2,0,0\r\n"
                                   "\"K2XYZ\",2,2,1,20,0,0,0,0,1,0\r\n"
                                   "\"VE5AB\",1,0,0,-5,0,0,0,1,0,0\r\n"
                                   "\"OH6CD\",1,0,0,40,0,0,0,0,0,1.5\r\n"
                                   "\"END\",6,3,5,0,1,0,0,3,1,1.5\r\n");
    EXPECT_EQ(
        dir.read("SUM.TXT"),
        std::string(REPORT_HEADING) +
            "W1ABC     2      1      3      5      1      0      0      2      0      0 \r\n"
            "K2XYZ     2      2      1      20     0      0      0      0      1      0 \r\n"
            "VE5AB     1      0      0     -5      0      0      0      1      0      0 \r\n"
            "OH6CD     1      0      0      40     0      0      0      0      0      1.5 \r\n"
            "TOTALS    6      3      5      0      1      0      0      3      1      1.5 \r\n");
    EXPECT_FALSE(dir.exists("LPT1.PRN"));
}

// ------------------------------------------------------------------ error trap

// The trap's block from `row` on, after a failure with nothing read yet.
void expectTrapBlock(const e2e::VirtualTerminal& vt, int row, std::string_view previous,
                     std::string_view record, std::string_view message) {
    expectRows(vt, row,
               {"", "Last record inputed -->" + std::string(previous) + "<--",
                "THE FOLLOWING RECORD HAS AN ERROR IN IT......", record,
                "CAUTION - If records have been read in from a defective file",
                "          calculations could be incorrect.", message});
}

// A missing log, continued; then an empty report name, ended with N.
TEST(SessionTest, FileNotFoundContinuedThenBadFileNumberEnded) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_TRUE(asked(program, 8, OUTPUT_QUESTION));
    program.type(std::string("OUT.DAT") + ENTER);
    ASSERT_TRUE(asked(program, 9, UPDOWN_QUESTION));
    program.type(std::string("n") + ENTER);
    ASSERT_TRUE(asked(program, 10, INPUT_QUESTION));
    program.type(std::string("L") + ENTER);
    ASSERT_TRUE(asked(program, 11, LOG_QUESTION));
    program.type(std::string("NOSUCH.LOG") + ENTER);

    ASSERT_TRUE(asked(program, 19, CONTINUE_QUESTION));
    expectTrapBlock(vt, 12, "", "", " FILE NOT FOUND");
    EXPECT_EQ(vt.bells(), 2);
    for (int column = 1; column <= 16; ++column)
        EXPECT_EQ(vt.cell(18, column).foreground, T_BRIGHT_GREEN);
    program.type(std::string("y") + ENTER);

    ASSERT_TRUE(asked(program, 1, INPUT_QUESTION));
    for (int row = 2; row <= 25; ++row)
        EXPECT_EQ(vt.rowText(row), "") << vt.dump();
    program.type(std::string("r") + ENTER);
    ASSERT_TRUE(asked(program, 2, REPORT_QUESTION));
    program.type(std::string("x") + BACKSPACE + ENTER); // typed, then erased: empty

    ASSERT_TRUE(asked(program, 11, CONTINUE_QUESTION));
    expectRows(vt, 2, {REPORT_QUESTION, " WORKING ON REPORT WITH FILENAME OF"});
    expectTrapBlock(vt, 4, "", "", " BAD FILE NUMBER");
    program.type(std::string("n") + ENTER);

    ASSERT_TRUE(ended(program, 0));
    expectCookedAndShown(program);
    // The screen is kept as the trap left it; the prompt comes below.
    EXPECT_EQ(vt.rowText(1), answered(INPUT_QUESTION, "r"));
    EXPECT_EQ(vt.rowText(10), " BAD FILE NUMBER");
    EXPECT_EQ(vt.rowText(11), answered(CONTINUE_QUESTION, "n"));
    EXPECT_EQ(vt.cursorRow(), 12);
    EXPECT_EQ(vt.cursorColumn(), 1);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{}); // no data file after N
}

// A printer that is not ready (a FIFO nobody reads), when the report is printed and in the
// up/download listing in the middle of the pass: the time-out goes straight back to the
// printer line and the output question, with no continue question, and nothing is printed.
// After the listing's time-out the rest of the log is not read, but the log is closed and the
// time carried before the question, so the data file holds what was tallied up to it.
TEST(SessionTest, PrinterNotReadyGoesBackToTheOutputQuestion) {
    constexpr const char* FOLLOWING = "THE FOLLOWING RECORD HAS AN ERROR IN IT......";
    const struct {
        const char* name;
        const char* upDownloads;
        const char* choice; // typed at the output question before the failure, or null
        int firstRow;
        std::vector<std::string> rows; // from firstRow to row 24
        const char* dataFile;
    } cases[] = {
        {"printing the report",
         "n",
         "P",
         15,
         // The block ran at the bottom row: the answer, an empty line, the block, the
         // message and its empty line, which the printer line then covers on row 23.
         {answered(CHOICE_QUESTION, "P"), "", "Last record inputed -->X1225051740<--", FOLLOWING,
          "W1ABCX1225051740"},
         FIXTURE_DATA_FILE},
        {"listing a download",
         "y",
         nullptr,
         12,
         {"WORKING  1", "", "", "# USERS - 1   LAST > W1ABC", "",
          "Last record inputed -->M1225051012D  FILE1.ZIP<--", FOLLOWING,
          "W1ABCM1225051012D  FILE1.ZIP"},
         "\"START\"\r\n"
         "\"W1ABC\",1,1,0,0,0,0,0,0,0,0\r\n"
         "\"END\",1,1,0,0,0,0,0,0,0,0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        dir.write("LOG.TXT", FIXTURE_LOG);
        ASSERT_EQ(mkfifo((dir / "LPT1.PRN").c_str(), 0600), 0);
        e2e::PtyProgram program(logtallyIn(dir));
        const e2e::VirtualTerminal& vt = program.terminal();
        ASSERT_NO_FATAL_FAILURE(startLogPass(program, c.upDownloads));
        int bellsBefore = 1; // the banner's
        if (c.choice != nullptr) {
            ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));
            bellsBefore = vt.bells();
            program.type(std::string(c.choice) + ENTER);
        }

        ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
            return t.rowText(22) == " LPT1: OUT OF PAPER OR NOT TURNED ON";
        })) << vt.dump();
        ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));
        std::vector<std::string> rows = c.rows;
        for (const char* line :
             {"CAUTION - If records have been read in from a defective file",
              "          calculations could be incorrect.", " LPT1: OUT OF PAPER OR NOT TURNED ON"})
            rows.emplace_back(line);
        rows.emplace_back(PRINTER_LINE);
        rows.emplace_back(CHOICE_QUESTION);
        ASSERT_EQ(c.firstRow + static_cast<int>(rows.size()) - 1, 24);
        for (int row = c.firstRow; row <= 24; ++row)
            EXPECT_EQ(vt.rowText(row), rows[static_cast<std::size_t>(row - c.firstRow)])
                << "row " << row << "\n"
                << vt.dump();
        EXPECT_FALSE(vt.contains("AN ERROR HAS OCCURRED"));
        EXPECT_EQ(vt.bells(), bellsBefore + 2); // the trap's, then the output question's
        program.type(std::string("n") + ENTER);

        ASSERT_TRUE(ended(program, 0));
        expectCookedAndShown(program);
        EXPECT_EQ(dir.read("OUT.DAT"), c.dataFile);
        struct stat info {};
        ASSERT_EQ(lstat((dir / "LPT1.PRN").c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the printer was replaced";
        EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"LOG.TXT", "LPT1.PRN", "OUT.DAT"}));
    }
}

// Out of paper (the printer is /dev/full): the continue question; going on clears the
// screen for the report-or-log question, where a hang-up then ends the program.
TEST(SessionTest, PrinterOutOfPaperContinuedThenHungUp) {
    testsupport::TempDir dir;
    dir.write("LOG.TXT", FIXTURE_LOG);
    fs::create_symlink("/dev/full", dir / "LPT1.PRN");
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_NO_FATAL_FAILURE(startLogPass(program, "n"));
    ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));
    program.type(std::string("p") + ENTER);

    ASSERT_TRUE(asked(program, 24, CONTINUE_QUESTION));
    expectRows(vt, 17,
               {"", "Last record inputed -->X1225051740<--",
                "THE FOLLOWING RECORD HAS AN ERROR IN IT......", "W1ABCX1225051740",
                "CAUTION - If records have been read in from a defective file",
                "          calculations could be incorrect.", " PRINTER NOT AVAILABLE",
                CONTINUE_QUESTION});
    program.type(std::string("Y") + ENTER);
    ASSERT_TRUE(asked(program, 1, INPUT_QUESTION));

    ASSERT_EQ(program.terminalModes().c_lflag & ICANON, 0u);
    program.sendSignal(SIGHUP);
    ASSERT_TRUE(ended(program, 128 + SIGHUP));
    expectCookedAndShown(program);
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"LOG.TXT", "LPT1.PRN"}));
}

// ------------------------------------------------------------------ resizes and signals

// The output question waits after a pass while the window shrinks and then grows past 80x25;
// the text report question is then ended by SIGTERM.
TEST(SessionTest, ResizedAtTheOutputQuestionThenTerminated) {
    testsupport::TempDir dir;
    dir.write("LOG.TXT", FIXTURE_LOG);
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_NO_FATAL_FAILURE(startLogPass(program, "n"));
    ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));

    // Each resize is answered by a full redraw, which clears the terminal first; until it
    // comes, libvterm shows its own reflow of the old contents.
    const int framesBefore = program.fullRedraws();
    const e2e::Snapshot whole = vt.snapshot();
    const int answerColumn = vt.cursorColumn();
    program.resize(20, 60);
    // The window shows the part of the screen whose bottom row and last column hold the
    // cursor: the question asked and the place of its answer stay in sight.
    ASSERT_TRUE(program.waitUntil([&](const e2e::VirtualTerminal& t) {
        return program.fullRedraws() == framesBefore + 1 && t.cursorRow() == 20 &&
               t.cursorColumn() == 60;
    })) << vt.dump();
    EXPECT_EQ(vt.differencesFrom(whole, 5, answerColumn - 59), "");

    program.resize(30, 100);
    ASSERT_TRUE(program.waitUntil([&](const e2e::VirtualTerminal& t) {
        return program.fullRedraws() == framesBefore + 2 && t.rowText(24) == CHOICE_QUESTION;
    })) << vt.dump();
    ASSERT_TRUE(asked(program, 24, CHOICE_QUESTION));
    expectFixturePassScreen(vt, "n");
    for (int row = 25; row <= 30; ++row)
        EXPECT_EQ(vt.rowText(row), "") << vt.dump();

    program.type(std::string("F") + ENTER);
    ASSERT_TRUE(asked(program, 24, TEXT_REPORT_QUESTION));
    program.type("half"); // typed, not yet entered
    ASSERT_TRUE(program.waitForText(answered(TEXT_REPORT_QUESTION, "half"))) << vt.dump();
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(ended(program, 128 + SIGTERM));
    expectCookedAndShown(program);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"LOG.TXT"});
}

} // namespace
