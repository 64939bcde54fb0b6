// The log pass through the real program, scripted: the hand-checked fixture log, the
// up/download listing on the printer file, the line limit and logs that no BBS writes.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using testsupport::dumpRow;
using testsupport::runLogtally;
using testsupport::TempDir;

std::string fixture(const std::string& name) {
    return testsupport::readFile(std::filesystem::path(PROJECT_SOURCE_DIR) /
                                 "logtally/log/testdata" / name);
}

std::string logPassAnswers(const char* upDownloads) {
    return std::string{"OUT.DAT\n"} + upDownloads + "\nl\nLOG.TXT\nn\n";
}

// The answer to the output question, typed on row 24, scrolls the screen up by one row, so
// status row r is row r - 1 of the dump at the end.
constexpr int SCROLLED = 1;

void expectStatusRows(const std::string& dump, const char* working, const char* dupes,
                      const char* users, const char* local, const char* user, const char* timer) {
    EXPECT_EQ(dumpRow(dump, 13 - SCROLLED), working);
    EXPECT_EQ(dumpRow(dump, 15 - SCROLLED), dupes);
    EXPECT_EQ(dumpRow(dump, 16 - SCROLLED), users);
    EXPECT_EQ(dumpRow(dump, 20 - SCROLLED), local);
    EXPECT_EQ(dumpRow(dump, 21 - SCROLLED), user);
    EXPECT_EQ(dumpRow(dump, 22 - SCROLLED), timer);
}

// Every "D " and "U " record met inside a connection, after its station's normalised call
// sign; the D on line 28 of the fixture lies outside any connection.
constexpr const char* FIXTURE_PRINTOUT = "W1ABC > M1225010906D  FILE1.ZIP\r\n"
                                         "W1ABC > M1225010910U  FILE2.TXT\r\n"
                                         "K2XYZ > M1225012345D  LOCAL.DOC\r\n"
                                         "VE5AB > M1225022355U  UP.BIN\r\n"
                                         "W1ABC > M1226010130D  FILE3.ZIP\r\n";

TEST(LogPass, HandCheckedFixtureWithUpDownloadsListed) {
    TempDir dir;
    dir.write("LOG.TXT", fixture("log_hand_checked_mixed.txt"));
    const auto result = runLogtally(logPassAnswers("y"), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    // Worked out by hand from the fixture, line by line (see the unit test of the fixture).
    expectStatusRows(result.output, "WORKING  47", "DUPE LINES  3", "# USERS - 6   LAST > OH6CD",
                     "LOCAL CONNECTS  1", "USER CONNECTS   5", "TIMER ROUTINES  5");
    EXPECT_EQ(dir.read("LPT1.PRN"), FIXTURE_PRINTOUT);

    // The table after the minutes were carried into hours, as the data file holds it.
    if (dir.exists("OUT.DAT")) {
        const std::string data = dir.read("OUT.DAT");
        for (const char* line :
             {"\"W1ABC\",2,3,2,30,1,1,1,2,1,2\r\n", "\"K2XYZ\",2,1,0,35,0,0,0,0,0,0\r\n",
              "\"N3QRS\",3,0,0,25,0,0,1,0,1,0\r\n", "\"G4TUV\",2,1,0,0,0,0,0,1,0,0\r\n",
              "\"VE5AB\",2,0,1,20,0,0,0,1,0,0\r\n", "\"OH6CD\",1,0,0,35,0,0,0,0,0,0\r\n",
              "\"END\",12,5,5,25,1,1,2,4,2,2\r\n"}) {
            SCOPED_TRACE(line);
            EXPECT_NE(data.find(line), std::string::npos) << data;
        }
        EXPECT_LT(data.find("W1ABC"), data.find("OH6CD")); // first-seen order
    }
}

TEST(LogPass, AnUpperCaseYListsUpDownloadsToo) {
    TempDir dir;
    dir.write("LOG.TXT", fixture("log_hand_checked_mixed.txt"));
    const auto result = runLogtally(logPassAnswers("Y"), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(dir.read("LPT1.PRN"), FIXTURE_PRINTOUT);
}

TEST(LogPass, NothingPrintedWhenUpDownloadsAreNotListed) {
    for (const char* answer : {"n", "", "yes"}) {
        SCOPED_TRACE(answer);
        TempDir dir;
        dir.write("LOG.TXT", fixture("log_hand_checked_mixed.txt"));
        const auto result = runLogtally(logPassAnswers(answer), dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        expectStatusRows(result.output, "WORKING  47", "DUPE LINES  3",
                         "# USERS - 6   LAST > OH6CD", "LOCAL CONNECTS  1", "USER CONNECTS   5",
                         "TIMER ROUTINES  5");
        EXPECT_FALSE(dir.exists("LPT1.PRN"));
    }
}

TEST(LogPass, TheLine100001EndsThePassWithTimeOut) {
    std::string log;
    for (int i = 0; i <= 100000; ++i)
        log.append("M").append(std::to_string(1000000 + i)).append("\r\n");
    TempDir dir;
    dir.write("LOG.TXT", log);
    const auto result = runLogtally(logPassAnswers("n"), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\nWORKING  100000\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("-->M1099999<--"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\n******* TIME OUT ********\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("M1100000"), std::string::npos) << "the lost line was shown";
}

TEST(LogPass, BadLogsEndNormally) {
    using namespace std::string_literals;
    std::string random;
    std::mt19937 generator(20261222);
    while (random.size() < 200000) {
        const auto byte = static_cast<char>(generator() % 256);
        // Type marks in a stamp are a failure for the error trap, and a 1Ah would end the
        // log at once: neither is what is tried here.
        if (byte != '%' && byte != '&' && byte != '\x1A')
            random += byte;
    }
    const struct {
        const char* name;
        std::string log;
        const char* working; // the progress row at the end, "" when no pass ended
    } cases[] = {
        {"random bytes", random, nullptr},
        {"NUL and 1Ah",
         "C1225051010   W1\0ABC\r\nM1225051012D\0  FILE\r\n\0X1225051020\r\n\x1A"
         "C1225051030   K2XYZ\r\n"s,
         "WORKING  3"},
        {"lines of 40000 bytes",
         "C1225051010   W1ABC " + std::string(40000, 'x') + "\r\nM1225051011D  " +
             std::string(40000, 'y') + "\r\nX1225051020\r\n",
         "WORKING  3"},
        // As in CR LF form: the pass shows its count before the connection's own lines.
        {"Unix line ends", "S1225051000I  a\nS1225051001I  b\nC1225051010   W1ABC D FILE",
         "WORKING  2"},
        {"no line ends", "S1225051000I  aS1225051001I  bC1225051010   W1ABC D FILE", "WORKING  1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("LOG.TXT", c.log);
        const auto result = runLogtally(logPassAnswers("y"), dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        if (c.working)
            EXPECT_EQ(dumpRow(result.output, 13 - SCROLLED), c.working);
        else
            EXPECT_EQ(dumpRow(result.output, 13 - SCROLLED).rfind("WORKING  ", 0), 0U);
        EXPECT_EQ(dumpRow(result.output, 23 - SCROLLED),
                  "If you wish to have a printout make sure your printer is ready");
    }
}

} // namespace
