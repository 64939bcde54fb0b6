// Printer commands that fail, that never end, and that stop reading, through the real binary
// with the real bounds (30 s for a command to end once its input is closed): in the dialogue
// the trap's report, in batch mode the failure line and exit 1; nothing else lost, and no
// process of the run left behind.
#include "tests/printer/printer_fixture.h"
#include "tests/printer/printer_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {
namespace {

const std::string EARLIER_DATA = "the data file of yesterday\r\n";

// Every process of the run's session has ended (a killed one may take a moment).
std::string leftBehind(pid_t session) {
    std::string left;
    for (int i = 0; i < 100; ++i) {
        left = processesOfSession(session);
        if (left.empty())
            break;
        ::usleep(10000);
    }
    return left;
}

struct Spooler {
    const char* command;
    int errorNumber;
    std::string batchWords;
    bool bigPrintout; // more than the 64 KiB a pipe holds
};

const Spooler FAILS{"|exit 3", 25, "printer command exited with status 3", false};
const Spooler NEVER_ENDS{"|sleep 1000", 24, "OUT OF PAPER OR NOT TURNED ON", false};
const Spooler STOPS_READING{"|head -c 10 >/dev/null", 25, "Broken pipe", true};

void dialogueWith(const Spooler& spooler) {
    TempDir dir;
    dir.write("day.log", transferLog(spooler.bigPrintout ? 3000 : 5));
    dir.write("out.dat", EARLIER_DATA);
    dir.write("LPT1.PRN", "the printout of yesterday\r\n");
    // A printer that is not ready sends the run back to the output question: N there. One
    // that stops reading fails in the listing already, where the continue question comes.
    LogtallyRun run(dir.path(), {}, std::string(spooler.command));
    if (spooler.bigPrintout)
        run.type(typed({"out.dat", "y", "L", "day.log", "n"}));
    else
        run.type(
            typed({"out.dat", "y", "L", "day.log", "P", spooler.errorNumber == 24 ? "N" : "n"}));
    run.endInput();
    const pid_t session = run.pid();
    const auto result = run.wait();
    EXPECT_EQ(result.exitStatus, 0);
    if (spooler.errorNumber == 24) {
        const int row = rowStartingWith(result.output, " LPT1: OUT OF PAPER OR NOT TURNED ON");
        EXPECT_GT(row, 0) << result.output;
        EXPECT_GT(rowStartingWith(result.output, "Do you want a <P>rintout", row), 0);
        EXPECT_EQ(rowStartingWith(result.output, "AN ERROR HAS OCCURRED"), 0);
        EXPECT_GE(result.seconds, 30.0) << "the command had its 30 s";
        EXPECT_LT(result.seconds, 45.0);
        EXPECT_NE(dir.read("out.dat"), EARLIER_DATA) << "the run went on to its data file";
    } else {
        EXPECT_TRUE(dumpHas(result.output, " CAUSE NOT KNOWN, ERROR NUMBER IS  25"))
            << result.output;
        EXPECT_TRUE(dumpHas(result.output, " DEVICE NAME IS LPT1"));
        EXPECT_GT(rowStartingWith(result.output, "AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE"),
                  0);
        EXPECT_EQ(dir.read("out.dat"), EARLIER_DATA) << "nothing after the failure";
        EXPECT_LT(result.seconds, 20.0);
    }
    EXPECT_EQ(dir.read("LPT1.PRN"), "the printout of yesterday\r\n");
    EXPECT_EQ(leftBehind(session), "");
}

void batchWith(const Spooler& spooler) {
    TempDir dir;
    dir.write("day.log", transferLog(spooler.bigPrintout ? 3000 : 5));
    dir.write("out.dat", EARLIER_DATA);
    dir.write("report.txt", "the report of yesterday\r\n");
    LogtallyRun run(dir.path(), {"-o", "out.dat", "-t", "report.txt", "-l", "-p", "day.log"},
                    std::string(spooler.command));
    run.endInput();
    const pid_t session = run.pid();
    const auto result = run.wait();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "logtally: LPT1: " + spooler.batchWords + " (error " +
                                 std::to_string(spooler.errorNumber) + ")\n");
    EXPECT_EQ(dir.read("out.dat"), EARLIER_DATA) << "nothing after the failure is written";
    if (spooler.bigPrintout) { // failed in the listing, before the text report
        EXPECT_EQ(dir.read("report.txt"), "the report of yesterday\r\n");
    } else { // written before the printout
        EXPECT_NE(dir.read("report.txt").find("TOTALS"), std::string::npos);
    }
    if (spooler.errorNumber == 24) {
        EXPECT_GE(result.seconds, 30.0);
    }
    EXPECT_EQ(leftBehind(session), "");
}

TEST(FailingSpooler, ExitStatusThreeInTheDialogue) {
    dialogueWith(FAILS);
}
TEST(FailingSpooler, ExitStatusThreeInBatchMode) {
    batchWith(FAILS);
}
TEST(FailingSpooler, NeverEndingInTheDialogue) {
    dialogueWith(NEVER_ENDS);
}
TEST(FailingSpooler, NeverEndingInBatchMode) {
    batchWith(NEVER_ENDS);
}
TEST(FailingSpooler, StopsReadingInTheDialogue) {
    dialogueWith(STOPS_READING);
}
TEST(FailingSpooler, StopsReadingInBatchMode) {
    batchWith(STOPS_READING);
}

// A break, or a signal that ends the program, while a printer command keeps the run waiting
// for its end: the program ends at once (130, or by the signal), the command gets its 2 s
// and then SIGTERM, and nothing of the run is left.
TEST(FailingSpooler, ABreakOrAFatalSignalWhileTheCommandIsWaitedForEndsItToo) {
    const struct {
        bool batch;
        int signal;
        int status;
    } cases[] = {
        {false, SIGINT, 130},
        {true, SIGINT, 130},
        {false, SIGTERM, 128 + SIGTERM},
        {true, SIGHUP, 128 + SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.batch ? "batch, " : "dialogue, ") + strsignal(c.signal));
        TempDir dir;
        dir.write("day.log", transferLog(5));
        LogtallyRun run(dir.path(),
                        c.batch ? std::vector<std::string>{"-o", "out.dat", "-p", "day.log"}
                                : std::vector<std::string>{},
                        std::string("|sleep 1000"));
        if (!c.batch)
            run.type(typed({"out.dat", "n", "L", "day.log", "P"})); // input stays open
        ::sleep(2); // the report is printed; its job is being waited for
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(run.pid(), c.signal), 0);
        const pid_t session = run.pid();
        const auto result = run.wait(60);
        const double after =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_GE(after, 1.5) << "the command had its 2 s to take the job";
        EXPECT_LT(after, 6.0);
        EXPECT_EQ(leftBehind(session), "");
    }
}

} // namespace
} // namespace testsupport
