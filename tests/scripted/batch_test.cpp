// Batch mode through the real binary: the files a set of options writes are byte for byte
// those of the dialogue given the same answers; each exit status; the failure line on
// standard error; the outputs checked before any input is read; usage errors.
#include "tests/scripted/report_run_support.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// Every run of these tests prints on the build's default printer, the file LPT1.PRN in the
// working directory, whatever the environment of the test says.
class Batch : public ::testing::Test {
protected:
    // A process started by fork and exec inherits this environment, so a printer set in the shell
    // would otherwise send the printouts elsewhere and LPT1.PRN would be missing from the
    // comparisons.
    void SetUp() override { unsetenv("LOGTALLY_PRINTER"); }
};

// A log with every kind of connection, transfers for the listing, a repeated line, and the
// call signs of the SSID rule: W1ABC-1 is cut to the six columns of the field (W1ABC-) and
// counts as W1ABC, W1AB-1 fits and stays a station of its own.
const std::string LOG =
    logLine('S', "251000", "I ", "system start") +
    logLine('C', "251010", "  ", "W1ABC  on port 1") + logLine('M', "251011", "D ", "FILE1.ZIP") +
    logLine('M', "251012", "U ", "FILE2.TXT") + logLine('X', "251025", "  ", "W1ABC") +
    logLine('C', "251030", "L ", "W1AB-1") + logLine('M', "251031", "ST", "status") +
    logLine('X', "251040", "  ", "") + logLine('T', "251100", "  ", "Connect W2DEF") +
    logLine('M', "251101", "F ", "forward") + logLine('X', "251104", "  ", "W2DEF") +
    logLine('C', "251110", "  ", "W1ABC-1 again") + logLine('M', "251111", "D ", "FILE3.ZIP") +
    logLine('M', "251111", "D ", "FILE3.ZIP") + logLine('X', "251120", "  ", "");

const std::string A_DAT = logtally::testing::FIXTURE_DATA;
// The END record holds the sums of the columns above it: 1 + 2 = 3 in the first, 50 + 45 = 95 in
// the fourth. Its first station is W1AW, its second K9NEW, and these two are what the record limit
// counts.
const std::string B_DAT = crlfLines({
    R"("START")",
    R"("W1AW",1,1,1,50,1,1,1,1,1,1)",
    R"("K9NEW",2,0,0,45,0,0,0,0,0,3)",
    R"("END",3,1,1,95,1,1,1,1,1,4)",
});

// The fixtures every run finds in its working directory.
const Files FIXTURES = {{"BBS.LOG", LOG}, {"A.DAT", A_DAT}, {"B.DAT", B_DAT}};

void writeAll(const TempDir& dir, const Files& files) {
    for (const auto& [name, bytes] : files)
        dir.write(name, bytes);
}

// Every file in the directory with its bytes.
Files filesIn(const TempDir& dir) {
    // One level only: what lies inside a subdirectory does not appear, so a test that makes one
    // has to look into it separately. The keys are bare names, which lets two temporary
    // directories be compared.
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// Meant for the trace of a failing case, not for a shell: nothing is quoted, so an empty argument
// shows only as a space.
std::string joined(const Args& args) {
    std::string text;
    for (const auto& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// One job told twice, as options for batch mode and as answers for the dialogue. The two must
// describe the same work, output names included, since whole directories are compared.
// standardInput goes to the batch run alone.
struct Equivalence {
    const char* name;
    Args options;
    std::string typed; // the dialogue's answers
    std::string standardInput = {};
};

// The answers follow the order of the questions: data file, listing or not, log or report data,
// the input names (in a merge each followed by whether another comes), then the kind of report and
// its file name if it has one. Where batch mode reads "-", the dialogue reads the fixture with the
// same bytes.
const std::vector<Equivalence> EQUIVALENCES = {
    {"log, neither report",
     {"-o", "OUT.DAT", "BBS.LOG"},
     typed({"OUT.DAT", "n", "l", "BBS.LOG", "n"})},
    {"log with the listing, printout",
     {"-o", "OUT.DAT", "-l", "-p", "BBS.LOG"},
     typed({"OUT.DAT", "y", "l", "BBS.LOG", "p"})},
    {"log, file",
     {"-o", "OUT.DAT", "-t", "REPORT.TXT", "BBS.LOG"},
     typed({"OUT.DAT", "n", "l", "BBS.LOG", "f", "REPORT.TXT"})},
    {"log with the listing, both",
     {"-l", "-t", "REPORT.TXT", "-p", "-o", "OUT.DAT", "BBS.LOG"},
     typed({"OUT.DAT", "y", "l", "BBS.LOG", "b", "REPORT.TXT"})},
    {"long options, operand first",
     {"BBS.LOG", "--output=OUT.DAT", "--list-transfers", "--text=REPORT.TXT", "--print"},
     typed({"OUT.DAT", "y", "l", "BBS.LOG", "b", "REPORT.TXT"})},
    {"log from standard input",
     {"-o", "OUT.DAT", "-t", "REPORT.TXT", "-"},
     typed({"OUT.DAT", "n", "l", "BBS.LOG", "f", "REPORT.TXT"}),
     LOG},
    {"merge of three with a repeat",
     {"-o", "MERGED.DAT", "-m", "A.DAT", "B.DAT", "A.DAT"},
     typed({"MERGED.DAT", "n", "r", "A.DAT", "y", "B.DAT", "y", "A.DAT", "n", "n"})},
    {"merge, both reports",
     {"--merge", "-p", "-t", "MERGED.TXT", "-o", "MERGED.DAT", "B.DAT", "A.DAT"},
     typed({"MERGED.DAT", "n", "r", "B.DAT", "y", "A.DAT", "n", "b", "MERGED.TXT"})},
    {"merge with standard input in the middle",
     {"-o", "MERGED.DAT", "-m", "A.DAT", "-", "A.DAT"},
     typed({"MERGED.DAT", "n", "r", "A.DAT", "y", "B.DAT", "y", "A.DAT", "n", "n"}),
     B_DAT},
    {"-- ends the options",
     {"-o", "OUT.DAT", "--", "BBS.LOG"},
     typed({"OUT.DAT", "n", "l", "BBS.LOG", "n"})},
};

// Each side runs in a directory of its own with the same fixtures, so neither can find the other's
// output. Whole directories are compared, which covers printouts and also catches a stray file
// that only one side leaves.
TEST_F(Batch, WritesTheFilesOfTheDialogueGivenTheSameAnswers) {
    for (const auto& c : EQUIVALENCES) {
        SCOPED_TRACE(std::string(c.name) + ": " + joined(c.options));
        TempDir dialogueDir;
        writeAll(dialogueDir, FIXTURES);
        const auto dialogue = runLogtally(c.typed, dialogueDir.path());
        ASSERT_EQ(dialogue.exitStatus, 0) << dialogue.output;

        TempDir batchDir;
        writeAll(batchDir, FIXTURES);
        const auto batch = runLogtallyWith(c.options, batchDir.path(), c.standardInput);
        EXPECT_EQ(batch.exitStatus, 0) << batch.errors;
        EXPECT_EQ(batch.output, "") << "no screen is drawn";
        EXPECT_EQ(batch.errors, "");

        const Files expected = filesIn(dialogueDir);
        // Without this, two runs that wrote nothing would compare equal and the case would pass.
        EXPECT_GT(expected.size(), FIXTURES.size()) << "the dialogue wrote something";
        EXPECT_EQ(filesIn(batchDir), expected);
    }
}

// The SSID rule through the real binary: the log's call-sign field is six characters.
TEST_F(Batch, AnSsidCutByTheCallSignFieldCountsAsTheBareCallSign) {
    // W1ABC is connected from 10:10 to 10:25 and, as W1ABC-1, from 11:10 to 11:20: two connections
    // and 15 + 10 = 25 minutes in one record. W1AB-1 has 10 minutes and W2DEF 4, so END shows 4
    // connections and 39 minutes.
    TempDir dir;
    writeAll(dir, FIXTURES);
    const auto result = runLogtallyWith({"-o", "OUT.DAT", "BBS.LOG"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(dir.read("OUT.DAT"), crlfLines({
                                       R"("START")",
                                       R"("W1ABC",2,2,0,25,0,0,0,1,0,0)",
                                       R"("W1AB-1",1,0,0,10,1,0,0,0,0,0)",
                                       R"("W2DEF",1,0,0,4,0,0,0,1,0,0)",
                                       R"("END",4,2,0,39,1,0,0,2,0,0)",
                                   }));
}

// ---------------------------------------------------------------------------------------
// Line ends: a log or data file in Unix, old Mac or mixed form gives what its DOS form does.

std::string withLineEnds(const std::string& dos, const std::vector<std::string>& ends) {
    // Gives the lines the listed ends in turn, starting over when the list runs out: with four
    // ends, the fifth line gets the first one again. The list must not be empty, as its size is
    // the divisor.
    std::string out;
    std::size_t line = 0;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        // At the last character compare sees only one byte, which cannot equal CR LF, so no bound
        // has to be tested. The extra step of i skips the LF of a matched pair.
        if (dos.compare(i, 2, "\r\n") == 0) {
            out += ends[line++ % ends.size()];
            ++i;
        } else {
            out += dos[i];
        }
    }
    return out;
}

TEST_F(Batch, LogsAndDataFilesOfEveryLineEndCountAsTheirDosForm) {
    const struct {
        const char* name;
        std::vector<std::string> ends;
    } forms[] = {
        {"Unix", {"\n"}},
        {"old Mac", {"\r"}},
        {"LF CR", {"\n\r"}},
        {"mixed", {"\n", "\r\n", "\r", "\n\r"}},
    };
    // The DOS form is run once, for a log and for a merge, and its files are the reference for
    // every other form.
    TempDir dosDir;
    writeAll(dosDir, FIXTURES);
    ASSERT_EQ(
        runLogtallyWith({"-o", "OUT.DAT", "-t", "OUT.TXT", "BBS.LOG"}, dosDir.path()).exitStatus,
        0);
    ASSERT_EQ(
        runLogtallyWith({"-o", "MERGED.DAT", "-m", "A.DAT", "B.DAT"}, dosDir.path()).exitStatus, 0);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        TempDir dir;
        dir.write("BBS.LOG", withLineEnds(LOG, form.ends));
        dir.write("A.DAT", withLineEnds(A_DAT, form.ends));
        dir.write("B.DAT", withLineEnds(B_DAT, form.ends));
        // Guards the test itself: a conversion that changed nothing would compare the DOS form
        // with itself.
        ASSERT_NE(dir.read("BBS.LOG"), LOG);
        auto result = runLogtallyWith({"-o", "OUT.DAT", "-t", "OUT.TXT", "BBS.LOG"}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        // Only the input's line ends differ, so equal bytes here mean both that the counts agree
        // and that the ends of the input do not leak into the output.
        EXPECT_EQ(dir.read("OUT.DAT"), dosDir.read("OUT.DAT")) << "files written keep CR LF";
        EXPECT_EQ(dir.read("OUT.TXT"), dosDir.read("OUT.TXT"));
        result = runLogtallyWith({"-o", "MERGED.DAT", "-m", "A.DAT", "B.DAT"}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(dir.read("MERGED.DAT"), dosDir.read("MERGED.DAT"));
    }
}

// ---------------------------------------------------------------------------------------
// Failures: one line on standard error, exit 1, no question asked; files finished before the
// failure stay, and an earlier file of a name not yet replaced is left as it was.

const std::string EARLIER = "an earlier report data file\r\n";

// One failing run: what it is given, the exact message, and what may lie in the directory
// afterwards. A file absent from expectedFiles must not be there, so an empty map says that the
// failure came before any output was finished.
struct FailureCase {
    const char* name;
    Args options;
    std::string errors;  // the whole of standard error
    Files expectedFiles; // besides the fixtures (and the earlier OUT.DAT)
    Files extra = {};    // more fixtures for this case
};

TEST_F(Batch, AFailureIsOneLineOnStandardErrorAndExitOne) {
    // Most of these fail while reading, so even a text report that was asked for is absent, as in
    // the merge whose second file is missing. The printer case fails later: the text report is
    // finished by then, the data file not yet replaced.
    const std::vector<FailureCase> cases = {
        {"log not found",
         {"-o", "OUT.DAT", "NOPE.LOG"},
         "logtally: NOPE.LOG: FILE NOT FOUND (error 53)\n",
         {}},
        {"log in a missing directory",
         {"-o", "OUT.DAT", "nodir/NOPE.LOG"},
         "logtally: nodir/NOPE.LOG: No such file or directory (error 76)\n",
         {}},
        {"empty log name", {"-o", "OUT.DAT", ""}, "logtally: : BAD FILE NUMBER (error 52)\n", {}},
        {"log name the file-name rule refuses",
         {"-o", "OUT.DAT", "A+B.LOG"},
         "logtally: A+B.LOG: bad file name (error 64)\n",
         {}},
        {"a directory as the log",
         {"-o", "OUT.DAT", "."},
         "logtally: .: Is a directory (error 75)\n",
         {}},
        {"a report data file that ends inside a record",
         {"-o", "OUT.DAT", "-m", "A.DAT", "CUT.DAT", "B.DAT"},
         "logtally: CUT.DAT: input past end of file (error 62)\n",
         {},
         {{"CUT.DAT", "\"START\"\r\n\"W1AW\",1,2,3\r\n"}}},
        {"the second file of a merge missing",
         {"-o", "OUT.DAT", "-t", "OUT.TXT", "-m", "A.DAT", "GONE.DAT"},
         "logtally: GONE.DAT: FILE NOT FOUND (error 53)\n",
         {}},
        {"a printer that cannot be opened, after the text report",
         {"-o", "OUT.DAT", "-t", "OUT.TXT", "-p", "--printer=nodir/LPT1.PRN", "BBS.LOG"},
         "logtally: LPT1: DEVICE UNAVAILABLE (error 68)\n",
         {{"OUT.TXT", ""}}}, // bytes filled in below from a good run
    };
    // The text report the log gives, as a run without the printer writes it.
    TempDir good;
    // The expected text report is taken from a run that succeeds instead of being written out
    // here, so it follows the report's layout if that changes.
    writeAll(good, FIXTURES);
    ASSERT_EQ(
        runLogtallyWith({"-o", "OUT.DAT", "-t", "OUT.TXT", "BBS.LOG"}, good.path()).exitStatus, 0);
    const std::string textReport = good.read("OUT.TXT");

    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeAll(dir, FIXTURES);
        writeAll(dir, c.extra);
        // Every case names OUT.DAT as its data file. With earlier bytes in it, a file that was
        // emptied or replaced too soon can be told from one left alone.
        dir.write("OUT.DAT", EARLIER);
        const auto result = runLogtallyWith(c.options, dir.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.output, "");

        // The expectation is built up in layers: the fixtures, the case's own inputs, the
        // untouched OUT.DAT, and last the files finished before the failure.
        Files expected = FIXTURES;
        expected.insert(c.extra.begin(), c.extra.end());
        expected["OUT.DAT"] = EARLIER;
        // The bytes a case gives for OUT.TXT are not used; the report of the good run takes their
        // place.
        for (auto [name, bytes] : c.expectedFiles)
            expected[name] = name == "OUT.TXT" ? textReport : bytes;
        EXPECT_EQ(filesIn(dir), expected) << "nothing half-written, nothing after the failure";
    }
}

// A printer that is not ready (a FIFO nobody reads) is a failure like any other in batch
// mode: the dialogue would go back to the output question, which nobody is there to answer.
TEST_F(Batch, APrinterThatIsNotReadyIsAFailure) {
    TempDir dir;
    writeAll(dir, FIXTURES);
    dir.write("OUT.DAT", EARLIER);
    // Nobody opens this FIFO for reading, which is what makes the printer not ready.
    ASSERT_EQ(mkfifo((dir / "PRINTER").c_str(), 0600), 0);
    const auto result = runProgram(
        LOGTALLY_BIN, {"-o", "OUT.DAT", "-p", "--printer=PRINTER", "BBS.LOG"}, "", dir.path(), 30);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "logtally: LPT1: OUT OF PAPER OR NOT TURNED ON (error 24)\n");
    // Only this file is read back. filesIn would open the FIFO as well, and that can wait for a
    // writer that does not come.
    EXPECT_EQ(dir.read("OUT.DAT"), EARLIER);
}

// ---------------------------------------------------------------------------------------
// The outputs are checked before any input is read: a failure leaves every file as it was
// and creates none (the printer's file included).

TEST_F(Batch, OutputsThatCannotBeWrittenFailBeforeAnyInputIsRead) {
    // The cases that name NOPE.LOG have two faults, a bad output and a missing log. The message
    // must name the output, which shows which of the two is looked at first.
    const struct {
        const char* name;
        Args options;
        std::string errors;
    } cases[] = {
        {"data file in a missing directory",
         {"-o", "nodir/OUT.DAT", "-l", "-p", "BBS.LOG"},
         "logtally: nodir/OUT.DAT: No such file or directory (error 76)\n"},
        {"text report in a missing directory",
         {"-o", "OUT.DAT", "-t", "nodir/OUT.TXT", "-l", "BBS.LOG"},
         "logtally: nodir/OUT.TXT: No such file or directory (error 76)\n"},
        {"a path through a file",
         {"-o", "BBS.LOG/OUT.DAT", "BBS.LOG"},
         "logtally: BBS.LOG/OUT.DAT: Not a directory (error 76)\n"},
        {"a directory as the data file",
         {"-o", "sub", "BBS.LOG"},
         "logtally: sub: Is a directory (error 75)\n"},
        {"an empty data file name",
         {"-o", "", "BBS.LOG"},
         "logtally: : BAD FILE NUMBER (error 52)\n"},
        {"a name the file-name rule refuses",
         {"-o", "OUT;1.DAT", "BBS.LOG"},
         "logtally: OUT;1.DAT: bad file name (error 64)\n"},
        {"a terminal as the text report, before the missing log",
         {"-o", "OUT.DAT", "-t", "/dev/tty", "NOPE.LOG"},
         "logtally: /dev/tty: is a terminal (error 75)\n"},
        {"checked before the missing log",
         {"-o", "nodir/OUT.DAT", "NOPE.LOG"},
         "logtally: nodir/OUT.DAT: No such file or directory (error 76)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeAll(dir, FIXTURES);
        dir.write("OUT.DAT", EARLIER);
        // Serves the case that names a directory as its data file, and is there in the others as
        // well, so that all start alike.
        std::filesystem::create_directory(dir / "sub");
        // Taken after the set-up and before the run, so it holds the fixtures, the earlier OUT.DAT
        // and an entry for sub.
        const Files before = filesIn(dir);
        const auto result = runLogtallyWith(c.options, dir.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(filesIn(dir), before);
        // The snapshot does not look inside sub, so a file left in there would go unnoticed
        // without this.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
    }
}

// Standard input is not read when an output cannot be written: the log waiting there is
// left for whoever reads it next.
TEST_F(Batch, AFailedCheckReadsNoInput) {
    // A descriptor passed on through fork and dup2 shares its file offset with the original. The
    // test can therefore read from its own copy how far the child got in its standard input.
    TempDir dir;
    const int fd = ::open((dir / "LOG.IN").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, LOG.data(), LOG.size()), static_cast<ssize_t>(LOG.size()));
    // Writing left the offset at the end. Without the rewind the child would find no input, and an
    // offset of 0 afterwards would prove nothing.
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fd, 0);
        if (chdir(dir.path().c_str()) != 0)
            _exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        // The failure line goes to /dev/null to keep it out of the test's output; its words are
        // covered by the table of failing outputs above.
        dup2(null, 2);
        // The list of arguments ends with a null pointer that must have the type char*, because a
        // variadic call does not convert it.
        execl(LOGTALLY_BIN, LOGTALLY_BIN, "-o", "nodir/OUT.DAT", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Exactly 1 is asked for, since 126 and 127 are the child's own codes for a failed chdir or
    // exec.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "not a byte of standard input was taken";
    ::close(fd);
}

// ---------------------------------------------------------------------------------------
// A break: status 130, nothing half-written, the earlier data file kept.

TEST_F(Batch, ABreakExits130AndLeavesNothingHalfWritten) {
    TempDir dir;
    dir.write("OUT.DAT", EARLIER);
    // A pipe stands in for standard input, so the test decides when the input pauses and when it
    // ends.
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(toChild[0], 0);
        close(toChild[0]);
        // The child gives up its copy of the write end. If it kept that, the run would hold its
        // own standard input open and could not see it end.
        close(toChild[1]);
        if (chdir(dir.path().c_str()) != 0)
            _exit(126);
        execl(LOGTALLY_BIN, LOGTALLY_BIN, "-o", "OUT.DAT", "-t", "OUT.TXT", "-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    // Half the log, then nothing: the run waits for the rest of standard input.
    const std::string half = LOG.substr(0, LOG.size() / 2);
    // The half log is far smaller than a pipe's buffer, so the write completes whether or not the
    // child is reading yet.
    ASSERT_EQ(::write(toChild[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));
    // Gives the run time to set up its handling of the signal and reach the wait for more input. A
    // signal that came before the handler was in place would end the process itself, and the check
    // on WIFEXITED would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // Closed only after the run has ended. An earlier close would look like the end of the log,
    // and the run could finish normally with half of it.
    close(toChild[1]);
    // The exit code has a meaning only if the process exited by itself, hence the assertion before
    // the next check.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Comparing the whole directory also rules out an OUT.TXT and any temporary file.
    EXPECT_EQ(filesIn(dir), (Files{{"OUT.DAT", EARLIER}}));
}

// Whether the process has a handler for the signal, from the caught-signal mask the kernel
// shows in /proc; waits up to five seconds.
bool waitUntilCaught(pid_t pid, int signal) {
    // Polls once a millisecond, 5000 times at most. A forked child starts with the handlers of the
    // test process and loses them at exec, so the answer is about the program only as long as the
    // test process has no handler for the signal itself.
    for (int i = 0; i < 5000; ++i) {
        std::string line;
        // Opened afresh on each pass to get the current state. If the file cannot be opened no
        // line is read, and the loop simply tries again until its time is up.
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0)
                continue;
            // The text after "SigCgt:" is a hexadecimal number without a prefix, hence base 16;
            // stoull skips the blank before it.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            // Signal n has bit n - 1: SIGINT is 2 and tests the mask 0x2, SIGTERM is 15 and tests
            // 0x4000.
            if ((mask >> (signal - 1)) & 1ULL)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A signal at any moment of a run, writing included: the files are either as they were
// before the run or whole, and nothing else is left beside them. SIGINT exits 130, SIGTERM and
// SIGHUP end the program by the signal; a run that finished first exits 0.
TEST_F(Batch, ASignalAtAnyMomentLeavesEachFileWholeOrAsItWas) {
    // Three thousand stations make the run long enough for a signal to meet it at work, and its
    // files large enough for a partly written one to differ from a whole one.
    std::string log;
    for (int i = 0; i < 3000; ++i) {
        // "K" and five digits make six characters, which fill the log's call-sign field exactly
        // and leave room for the closing null.
        char call[8];
        std::snprintf(call, sizeof call, "K%05d", i);
        log += logLine('C', "251010", "  ", call) + logLine('M', "251011", "D ", "FILE") +
               logLine('X', "251012", "  ", "");
    }
    // The default limit of 500 stations would stop this log, so it is raised to just the number
    // the log has.
    const Args options = {"--max-stations=3000", "-o", "OUT.DAT", "-t", "OUT.TXT", "BBS.LOG"};
    // A run left in peace gives the whole files that the interrupted ones are measured against.
    TempDir whole;
    whole.write("BBS.LOG", log);
    ASSERT_EQ(runLogtallyWith(options, whole.path()).exitStatus, 0);
    const std::string wholeData = whole.read("OUT.DAT");
    const std::string wholeText = whole.read("OUT.TXT");

    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int interrupted = 0;
    for (int round = 0; round < 30; ++round) {
        // The three signals take turns, so each gets ten of the thirty rounds, spread over short
        // and long delays.
        const int signal = signals[round % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
        TempDir dir;
        dir.write("BBS.LOG", log);
        // OUT.DAT starts with earlier bytes and OUT.TXT does not exist, so both kinds of "as it
        // was" are covered: unchanged and still absent.
        dir.write("OUT.DAT", EARLIER);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0)
                _exit(126);
            // execv wants pointers to non-const char but does not write through them. They point
            // into options, which stays alive in the child until exec replaces it.
            std::vector<char*> argv{const_cast<char*>(LOGTALLY_BIN)};
            for (const auto& a : options)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(LOGTALLY_BIN, argv.data());
            _exit(127);
        }
        // From the moment the program catches the signal (its handler is in place), then a
        // little later each round, so that the signal meets the run at another point.
        ASSERT_TRUE(waitUntilCaught(pid, signal));
        // The delay grows from 0 in the first round to 400 * 29 = 11600 microseconds in the last.
        std::this_thread::sleep_for(std::chrono::microseconds(400 * round));
        // The run may have ended already. Until waitpid collects it, its process number is not
        // given to another process, so the signal cannot hit a stranger.
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        const Files files = filesIn(dir);
        // Status 0 means that the run got to its end before the signal took effect. It then owes
        // both files whole, with nothing beside them.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            EXPECT_EQ(files,
                      (Files{{"BBS.LOG", log}, {"OUT.DAT", wholeData}, {"OUT.TXT", wholeText}}));
            continue;
        }
        ++interrupted;
        if (signal == SIGINT) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 130);
        } else {
            // A program that caught the signal and left with a code of its own would fail here:
            // whoever waits for it must see that the signal ended it.
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        // OUT.DAT may be whole although the run was interrupted, as the signal can come after the
        // file was replaced. OUT.TXT has no earlier form: if it is there at all, it must be whole.
        for (const auto& [name, bytes] : files) {
            if (name == "OUT.DAT")
                EXPECT_TRUE(bytes == EARLIER || bytes == wholeData) << "OUT.DAT half-written";
            else if (name == "OUT.TXT")
                EXPECT_EQ(bytes, wholeText) << "OUT.TXT half-written";
            else
                EXPECT_EQ(name, "BBS.LOG") << "a file left behind";
        }
    }
    // If every run finished first, the checks on interrupted runs would not have been made once,
    // and the test would say nothing.
    EXPECT_GT(interrupted, 0) << "no run was caught before its end";
}

// ---------------------------------------------------------------------------------------
// Limits: the dialogue's by default, lower or higher ones from the options; the failure's
// words name the limit in force.

// Count distinct stations, one connection each.
std::string logOfStations(int count) {
    // The call signs run from K00000 upwards, so a count of 501 ends with K00500. Each station is
    // connected for one minute.
    std::string log;
    for (int i = 0; i < count; ++i) {
        char call[8];
        std::snprintf(call, sizeof call, "K%05d", i);
        log += logLine('C', "251010", "  ", call) + logLine('X', "251011", "  ", "");
    }
    return log;
}

// Count station records of one call sign, then an END record.
std::string dataFileOfRecords(int count) {
    // Every record adds one connection and one minute, but the END record carries only the
    // connections and leaves the minutes at 0. The check of the merged file relies on that
    // difference.
    std::string file = "\"START\"\r\n";
    for (int i = 0; i < count; ++i)
        file += "\"W1AW\",1,0,0,1,0,0,0,0,0,0\r\n";
    return file + "\"END\"," + std::to_string(count) + ",0,0,0,0,0,0,0,0,0\r\n";
}

// Each limit is tried at its default, raised, lowered and at the exact number needed, so that an
// error of one in the comparison shows on either side.
TEST_F(Batch, LimitsFollowTheOptions) {
    // BBS.LOG has 3 stations and 15 lines, its repeated line included, so limits of 2 and 14 fail
    // while 3 and 15 hold. A.DAT and B.DAT have 6 records together; a limit of 5 is passed only in
    // the second file, which is why the message names B.DAT.
    const struct {
        const char* name;
        Args options;
        std::string errors; // empty: the run succeeds
    } cases[] = {
        {"stations: the default",
         {"-o", "OUT.DAT", "STATIONS.LOG"},
         "logtally: STATIONS.LOG: more than 500 stations (error 9)\n"},
        {"stations: raised", {"--max-stations=501", "-o", "OUT.DAT", "STATIONS.LOG"}, ""},
        {"stations: lowered",
         {"--max-stations=2", "-o", "OUT.DAT", "BBS.LOG"},
         "logtally: BBS.LOG: more than 2 stations (error 9)\n"},
        {"stations: just enough", {"--max-stations=3", "-o", "OUT.DAT", "BBS.LOG"}, ""},
        {"lines: the default",
         {"-o", "OUT.DAT", "LINES.LOG"},
         "logtally: LINES.LOG: more than 100000 log lines\n"},
        {"lines: raised", {"--max-lines=100002", "-o", "OUT.DAT", "LINES.LOG"}, ""},
        {"lines: lowered",
         {"--max-lines=14", "-o", "OUT.DAT", "BBS.LOG"},
         "logtally: BBS.LOG: more than 14 log lines\n"},
        {"lines: just enough", {"--max-lines=15", "-o", "OUT.DAT", "BBS.LOG"}, ""},
        {"records: the default",
         {"-o", "OUT.DAT", "-m", "RECORDS.DAT"},
         "logtally: RECORDS.DAT: more than 10000 records merged\n"},
        {"records: raised", {"--max-records=10001", "-o", "OUT.DAT", "-m", "RECORDS.DAT"}, ""},
        {"records: lowered, counted over the files",
         {"--max-records=5", "-o", "OUT.DAT", "-m", "A.DAT", "B.DAT"},
         "logtally: B.DAT: more than 5 records merged\n"},
        {"records: just enough", {"--max-records=6", "-o", "OUT.DAT", "-m", "A.DAT", "B.DAT"}, ""},
    };
    // One directory serves all the cases, because the large inputs are costly to write and the
    // runs only read them.
    TempDir dir;
    writeAll(dir, FIXTURES);
    // This log, LINES.LOG and RECORDS.DAT each hold one more than the default limit: 501, 100001
    // and 10001.
    dir.write("STATIONS.LOG", logOfStations(501));
    std::string lines;
    for (int i = 0; i < 100001; ++i)
        lines += logLine('S', "251000", "I ", std::to_string(i)); // every line a new one
    dir.write("LINES.LOG", lines);
    dir.write("RECORDS.DAT", dataFileOfRecords(10001));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back before each run, or the output of a case that succeeded would be taken for a
        // change made by the next one that fails.
        dir.write("OUT.DAT", EARLIER);
        const auto result = runLogtallyWith(c.options, dir.path());
        EXPECT_EQ(result.errors, c.errors);
        // The expected message decides the status as well: an empty one means success, any other
        // exit status 1.
        EXPECT_EQ(result.exitStatus, c.errors.empty() ? 0 : 1);
        if (c.errors.empty())
            EXPECT_NE(dir.read("OUT.DAT"), EARLIER);
        else
            EXPECT_EQ(dir.read("OUT.DAT"), EARLIER);
    }
    // The raised limits hold everything: 501 stations, and the 10001 records summed.
    ASSERT_EQ(runLogtallyWith({"--max-stations=501", "-o", "OUT.DAT", "STATIONS.LOG"}, dir.path())
                  .exitStatus,
              0);
    const std::string stations = dir.read("OUT.DAT");
    // 501 stations and the START and END records make 503 lines.
    EXPECT_EQ(std::count(stations.begin(), stations.end(), '\n'), 503);
    EXPECT_NE(stations.find("\"K00500\",1,"), std::string::npos);
    ASSERT_EQ(
        runLogtallyWith({"--max-records=10001", "-o", "OUT.DAT", "-m", "RECORDS.DAT"}, dir.path())
            .exitStatus,
        0);
    // 10001 minutes are carried over into hours: 166 * 60 + 41 = 10001. The END record still shows
    // no minutes, so the merge adds up the END records it reads and does not sum the stations
    // again.
    EXPECT_EQ(dir.read("OUT.DAT"), crlfLines({R"("START")", R"("W1AW",10001,0,166,41,0,0,0,0,0,0)",
                                              R"("END",10001,0,0,0,0,0,0,0,0,0)"}));
}

// ---------------------------------------------------------------------------------------
// Help, version and usage errors.

TEST_F(Batch, HelpListsEveryOptionOnOneScreen) {
    TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const auto result = runLogtallyWith({option}, dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.errors, "");
        // Walks through the output line by line, counting the lines in the loop's step and
        // measuring each without its LF.
        int lines = 0;
        for (std::size_t start = 0; start < result.output.size(); ++lines) {
            const auto end = result.output.find('\n', start);
            // Has to stop the test: with no LF found, end + 1 would wrap round to 0 and the loop
            // would start again from the top without end.
            ASSERT_NE(end, std::string::npos) << "every line ends with LF";
            EXPECT_LE(end - start, 80U) << result.output.substr(start, end - start);
            start = end + 1;
        }
        EXPECT_LE(lines, 24) << "one screen";
        for (const char* name :
             {"-o, --output=FILE", "-l, --list-transfers", "-m, --merge", "-t, --text=FILE",
              "-p, --print", "--printer=TARGET", "--max-lines=N", "--max-records=N",
              "--max-stations=N", "-h, --help", "-V, --version", "--csv=FILE", "--json=FILE",
              "--html=FILE"})
            EXPECT_NE(result.output.find(name), std::string::npos) << name;
    }
    // The directory was given no fixtures, so anything in it would have come from one of the two
    // runs.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "help writes no file";
}

TEST_F(Batch, VersionIsTwoLines) {
    // The long and the short option must give the same text, compared in full, on standard output
    // and with nothing on standard error.
    TempDir dir;
    for (const char* option : {"--version", "-V"}) {
        const auto result = runLogtallyWith({option}, dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, "logtally 1.0\nCopyright (c) 2026 the logtally project; released "
                                 "under the MIT licence (see LICENSE).\n");
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(Batch, UsageErrorsAreOneLineAndExitTwo) {
    // The message about two exports names them in the order csv, json, html, whatever the order
    // typed: "--html=-" before "--csv=-" still reads "--csv and --html". The numbers tried lie
    // just outside the range on both sides (0 and 16000001), or are negative, fractional, empty or
    // very large, and each is quoted back as typed.
    const struct {
        Args options;
        std::string line;
    } cases[] = {
        {{"-x", "-o", "OUT.DAT", "BBS.LOG"}, "unknown option '-x'"},
        {{"--frobnicate", "-o", "OUT.DAT", "BBS.LOG"}, "unknown option '--frobnicate'"},
        {{"--print=yes", "-o", "OUT.DAT", "BBS.LOG"}, "option '--print' takes no argument"},
        {{"BBS.LOG", "-o"}, "option '-o' needs an argument"},
        {{"BBS.LOG", "--text"}, "option '--text' needs an argument"},
        {{"BBS.LOG"}, "no report data file named: give -o FILE (or --csv, --json, --html)"},
        {{"--csv=-", "--json=-", "BBS.LOG"},
         "only one export can go to standard output ('-'), not --csv and --json"},
        {{"--html=-", "-o", "OUT.DAT", "--csv=-", "BBS.LOG"},
         "only one export can go to standard output ('-'), not --csv and --html"},
        {{"--csv=A.CSV", "--json=-", "--html=-", "BBS.LOG"},
         "only one export can go to standard output ('-'), not --json and --html"},
        {{"BBS.LOG", "--html"}, "option '--html' needs an argument"},
        {{"-o", "OUT.DAT"}, "no log file named"},
        {{"-o", "OUT.DAT", "--"}, "no log file named"},
        {{"-o", "OUT.DAT", "-m"}, "--merge needs at least one report data file"},
        {{"-o", "OUT.DAT", "BBS.LOG", "OTHER.LOG"},
         "only one log file can be read (without --merge), not 2"},
        {{"-o", "OUT.DAT", "-m", "-", "A.DAT", "-"}, "standard input ('-') can be read only once"},
        {{"--max-lines=0", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-lines takes a whole number from 1 to 16000000, not '0'"},
        {{"--max-lines=-5", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-lines takes a whole number from 1 to 16000000, not '-5'"},
        {{"--max-records=16000001", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-records takes a whole number from 1 to 16000000, not '16000001'"},
        {{"--max-stations=1000001", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-stations takes a whole number from 1 to 1000000, not '1000001'"},
        {{"--max-stations=1.5", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-stations takes a whole number from 1 to 1000000, not '1.5'"},
        {{"--max-stations=", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-stations takes a whole number from 1 to 1000000, not ''"},
        {{"--max-lines=99999999999", "-o", "OUT.DAT", "BBS.LOG"},
         "--max-lines takes a whole number from 1 to 16000000, not '99999999999'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.options));
        TempDir dir;
        writeAll(dir, FIXTURES);
        const auto result = runLogtallyWith(c.options, dir.path());
        // Status 2 sets a wrong command line apart from a run that started and failed, which gives
        // 1.
        EXPECT_EQ(result.exitStatus, 2);
        // The whole of standard error is compared: the message after the program's name, then the
        // line that points to the help.
        EXPECT_EQ(result.errors, "logtally: " + c.line + "\nTry 'logtally --help'\n");
        EXPECT_EQ(result.output, "");
        // Most of the cases name OUT.DAT, so this also shows that it was not created on the way to
        // the error.
        EXPECT_EQ(filesIn(dir), FIXTURES) << "a usage error writes nothing";
    }
}

} // namespace
} // namespace testsupport
