// The signals of the real logtally on a pseudo-terminal: the break, the suspend and continue
// and the fatal signals, each at a question and during work (a FIFO log fed slowly by the
// test, a FIFO that never gets a writer, /dev/zero), with the terminal's modes read back with
// `stty -a` afterwards and the screen compared cell for cell after a redraw; the progress
// frames while a read waits, measured against a FIFO fed one record at a time; NO_COLOR; and
// windows smaller and larger than 80x25 walked through a whole session. These tests run
// alone (RUN_SERIAL), since they bound how soon things happen.
#include "tests/e2e/dialogue_texts.h"
#include "tests/e2e/pty_harness.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using namespace e2e::dialogue;

// A break takes effect within half a second, whatever the program is doing.
constexpr auto BREAK_BOUND = 500ms;
// Each status the log pass writes is on the terminal within about 100 ms.
constexpr auto FRAME_LAG_BOUND = 100ms;

constexpr const char* CTRL_C = "\x03";
constexpr const char* CTRL_Z = "\x1a";

// A log of the three kinds of connection, as in the session tests.
constexpr const char* FIXTURE_LOG = "S1225050800I  System start\r\n"
                                    "C1225051010   w1abc-\r\n"
                                    "M1225051012D  FILE1.ZIP\r\n"
                                    "M1225051012D  FILE1.ZIP\r\n"
                                    "M1225051015U  UP.TXT\r\n"
                                    "M1225051016ST 100\r\n"
                                    "X1225051225\r\n"
                                    "C1225051300L  K2XYZ\r\n"
                                    "M1225051310K  5\r\n"
                                    "X1225051350\r\n"
                                    "T1225051400   Connect N3QRS\r\n"
                                    "M1225051410SB 7\r\n"
                                    "M1225051410SB 7\r\n"
                                    "X1225051505\r\n"
                                    "C1225051650    W1ABC\r\n"
                                    "M1225051700F  9\r\n"
                                    "X1225051740\r\n";

// A record outside any connection: a system start, a different minute each time, so that no
// record repeats the one before.
std::string systemStart(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "S122505%02d%02dI  System start\r\n", 8 + n / 60, n % 60);
    return text;
}

struct Options {
    int rows = 25;
    int columns = 80;
    bool jobControl = false;
    std::vector<std::string> environment;
};

e2e::ProgramOptions logtallyIn(const testsupport::TempDir& dir, const Options& options = {}) {
    e2e::ProgramOptions program;
    program.program = LOGTALLY_BIN;
    program.workingDirectory = dir.path();
    program.rows = options.rows;
    program.columns = options.columns;
    program.jobControl = options.jobControl;
    program.environment = options.environment;
    return program;
}

// The start answers, then R or L and the input's name.
void startInput(e2e::PtyProgram& program, std::string_view kind, std::string_view name,
                std::string_view upDownloads = "n") {
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << vt.dump();
    program.type("OUT.DAT\r");
    ASSERT_TRUE(program.waitForText(UPDOWN_QUESTION)) << vt.dump();
    program.type(std::string(upDownloads) + "\r");
    ASSERT_TRUE(program.waitForText(INPUT_QUESTION)) << vt.dump();
    program.type(std::string(kind) + "\r");
    ASSERT_TRUE(program.waitForText(kind == "l" ? LOG_QUESTION : REPORT_QUESTION)) << vt.dump();
    program.type(std::string(name) + "\r");
}

// The settings `stty -a` lists, as words ("icanon", "-echo", "min = 1;" gives "min").
bool sttyShows(const std::string& report, std::string_view setting) {
    std::size_t at = 0;
    while (at < report.size()) {
        const std::size_t from = report.find_first_not_of(" \t\n;", at);
        if (from == std::string::npos)
            break;
        std::size_t end = report.find_first_of(" \t\n;", from);
        if (end == std::string::npos)
            end = report.size();
        if (std::string_view(report).substr(from, end - from) == setting)
            return true;
        at = end;
    }
    return false;
}

::testing::AssertionResult modes(const e2e::PtyProgram& program,
                                 std::initializer_list<std::string_view> settings) {
    const std::string report = program.sttyReport();
    for (std::string_view setting : settings)
        if (!sttyShows(report, setting))
            return ::testing::AssertionFailure() << "no " << setting << " in\n" << report;
    return ::testing::AssertionSuccess();
}

// The terminal as a shell wants it back: `stty -a` shows canonical mode, echo, signals and
// CR to NL, and the cursor is shown.
::testing::AssertionResult cooked(const e2e::PtyProgram& program) {
    if (!program.terminal().cursorVisible())
        return ::testing::AssertionFailure() << "the cursor is hidden";
    return modes(program, {"icanon", "echo", "isig", "icrnl"});
}

// ... and as the program runs in it: keys one at a time, no echo, Ctrl+C and Ctrl+Z still
// signals, no quit key.
::testing::AssertionResult raw(const e2e::PtyProgram& program) {
    return modes(program, {"-icanon", "-echo", "isig", "noflsh", "quit"}) &&
                   program.sttyReport().find("quit = <undef>") != std::string::npos
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << "not raw:\n"
                                               << program.sttyReport();
}

std::vector<std::string> filesIn(const testsupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A FIFO in the test's directory that the test writes records into, one write at a time.
class FifoFeed {
public:
    FifoFeed(const testsupport::TempDir& dir, const std::string& name) : path_(dir / name) {
        if (mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    }
    ~FifoFeed() { close(); }
    FifoFeed(const FifoFeed&) = delete;
    FifoFeed& operator=(const FifoFeed&) = delete;

    // Opens the writing end once the program has the FIFO open for reading.
    bool connect(e2e::PtyProgram& program, std::chrono::milliseconds timeout = 5000ms) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0) {
                ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
                return true;
            }
            program.waitUntil([](const e2e::VirtualTerminal&) { return false; }, 10ms);
        }
        return false;
    }
    void put(const std::string& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    fs::path path_;
    int fd_ = -1;
};

// How long until the condition holds on the terminal (read as the program writes), or
// nothing when it does not hold within the timeout.
std::optional<std::chrono::microseconds>
timeUntil(e2e::PtyProgram& program, const std::function<bool(const e2e::VirtualTerminal&)>& what,
          std::chrono::milliseconds timeout = 5000ms) {
    const auto start = Clock::now();
    std::optional<Clock::time_point> seen;
    program.waitUntil(
        [&](const e2e::VirtualTerminal& t) {
            if (!seen && what(t))
                seen = Clock::now();
            return seen.has_value();
        },
        timeout);
    if (!seen)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(*seen - start);
}

// ------------------------------------------------------------------ work to interrupt

// What the program is busy with when the signal comes.
enum class Work {
    FED_FIFO_LOG,    // a FIFO log with a writer that has sent a few records and then waits
    SILENT_FIFO_LOG, // a FIFO log that never gets a writer: the program waits in the open
    ZERO_LOG,        // /dev/zero: reads that never end a line
    FED_FIFO_REPORT, // a report merge from a FIFO that stalls after one record
};

const char* nameOf(Work work) {
    switch (work) {
    case Work::FED_FIFO_LOG:
        return "a FIFO log fed slowly";
    case Work::SILENT_FIFO_LOG:
        return "a FIFO log without a writer";
    case Work::ZERO_LOG:
        return "/dev/zero as the log";
    case Work::FED_FIFO_REPORT:
        return "a FIFO report data file fed slowly";
    }
    return "?";
}

// Starts the program on the work and returns once it is in it.
void startWork(e2e::PtyProgram& program, const testsupport::TempDir& dir, Work work,
               std::optional<FifoFeed>& feed) {
    const e2e::VirtualTerminal& vt = program.terminal();
    switch (work) {
    case Work::FED_FIFO_LOG:
        feed.emplace(dir, "LOG.FIFO");
        ASSERT_NO_FATAL_FAILURE(startInput(program, "l", "LOG.FIFO"));
        ASSERT_TRUE(feed->connect(program));
        for (int n = 0; n < 3; ++n)
            feed->put(systemStart(n));
        ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
            return t.rowText(13) == "WORKING  3";
        })) << vt.dump();
        return;
    case Work::SILENT_FIFO_LOG:
        feed.emplace(dir, "LOG.FIFO");
        ASSERT_NO_FATAL_FAILURE(startInput(program, "l", "LOG.FIFO"));
        break;
    case Work::ZERO_LOG:
        ASSERT_NO_FATAL_FAILURE(startInput(program, "l", "/dev/zero"));
        break;
    case Work::FED_FIFO_REPORT:
        feed.emplace(dir, "REPORT.FIFO");
        ASSERT_NO_FATAL_FAILURE(startInput(program, "r", "REPORT.FIFO"));
        ASSERT_TRUE(feed->connect(program));
        feed->put("\"START\"\r\n\"W1ABC\",1,2,3,4,5,6,7,8,9,10\r\n");
        ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
            return t.rowText(15) == "WORKING  1";
        })) << vt.dump();
        return;
    }
    // The program is in its open or its reads now. Waiting, it shows what the screen holds:
    // the cursor on the row below the answer. /dev/zero never makes it wait.
    if (work == Work::SILENT_FIFO_LOG) {
        ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
            return t.cursorRow() == 12 && t.cursorColumn() == 1;
        })) << vt.dump();
    }
    ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
        return t.rowText(11).find(" ? ") != std::string::npos;
    })) << vt.dump();
    program.waitUntil([](const e2e::VirtualTerminal&) { return false; }, 200ms);
}

// The screen row on which the work leaves the cursor.
int workRow(Work work) {
    switch (work) {
    case Work::FED_FIFO_LOG:
        return 14; // below WORKING
    case Work::FED_FIFO_REPORT:
        return 16; // below WORKING
    case Work::SILENT_FIFO_LOG:
    case Work::ZERO_LOG:
        return 12; // below the answer
    }
    return 0;
}

// ------------------------------------------------------------------ the break

// Ctrl+C, and SIGINT from elsewhere, during every kind of work: "*Break*" on a line of its
// own, the program ended with 130 within the bound, the terminal cooked, no file written.
TEST(SignalTest, BreakDuringWork) {
    for (Work work :
         {Work::FED_FIFO_LOG, Work::SILENT_FIFO_LOG, Work::ZERO_LOG, Work::FED_FIFO_REPORT}) {
        for (bool key : {true, false}) {
            SCOPED_TRACE(::testing::Message() << nameOf(work) << (key ? ", Ctrl+C" : ", SIGINT"));
            testsupport::TempDir dir;
            e2e::PtyProgram program(logtallyIn(dir));
            std::optional<FifoFeed> feed;
            ASSERT_NO_FATAL_FAILURE(startWork(program, dir, work, feed));
            const int cursorRow = workRow(work);
            const auto start = Clock::now();
            if (key)
                program.type(CTRL_C);
            else
                program.sendSignal(SIGINT);
            ASSERT_TRUE(program.waitForExit(5000ms)) << program.terminal().dump();
            const auto took = Clock::now() - start;
            EXPECT_LT(took, BREAK_BOUND);
            EXPECT_EQ(program.exitStatus(), 130);
            // At column 1 of the cursor's row, over what stood there, as the console writes.
            EXPECT_EQ(program.terminal().rowText(cursorRow).substr(0, 7), "*Break*")
                << program.terminal().dump();
            EXPECT_EQ(program.terminal().cursorRow(), cursorRow + 1);
            EXPECT_TRUE(cooked(program));
            const std::string input = work == Work::FED_FIFO_REPORT ? "REPORT.FIFO" : "LOG.FIFO";
            EXPECT_EQ(filesIn(dir), work == Work::ZERO_LOG ? std::vector<std::string>{}
                                                           : std::vector<std::string>{input});
        }
    }
}

// The printer a FIFO whose reader takes nothing: the up/download listing fills the pipe and
// the printer's write waits (up to its 30 s before "not ready"); the break cuts that wait
// short, by key and by SIGINT.
TEST(SignalTest, BreakWhileThePrinterWaits) {
    std::string log = "C1225051010   W1ABC\r\n";
    for (int n = 0; n < 3000; ++n)
        log += "M1225051012D  FILE" + std::to_string(n) + ".ZIP\r\n";
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "Ctrl+C" : "SIGINT");
        testsupport::TempDir dir;
        dir.write("LOG.TXT", log);
        const std::string printer = (dir / "LPT1.FIFO").string();
        ASSERT_EQ(mkfifo(printer.c_str(), 0600), 0);
        const int reader = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        Options options;
        options.environment = {"LOGTALLY_PRINTER=" + printer};
        e2e::PtyProgram program(logtallyIn(dir, options));
        ASSERT_NO_FATAL_FAILURE(startInput(program, "l", "LOG.TXT", "y"));
        // Full: the pipe holds what it can and no more comes.
        int pending = 0;
        int before = -1;
        for (int look = 0; look < 200 && (pending == 0 || pending != before); ++look) {
            before = pending;
            program.waitUntil([](const e2e::VirtualTerminal&) { return false; }, 50ms);
            ASSERT_EQ(ioctl(reader, FIONREAD, &pending), 0);
        }
        ASSERT_GT(pending, 4096) << "the listing never filled the printer's pipe";
        const auto start = Clock::now();
        if (key)
            program.type(CTRL_C);
        else
            program.sendSignal(SIGINT);
        ASSERT_TRUE(program.waitForExit(5000ms)) << program.terminal().dump();
        EXPECT_LT(Clock::now() - start, BREAK_BOUND);
        EXPECT_EQ(program.exitStatus(), 130);
        EXPECT_EQ(program.terminal().rowText(17).substr(0, 7), "*Break*") // below the station line
            << program.terminal().dump();
        EXPECT_TRUE(cooked(program));
        EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"LOG.TXT", "LPT1.FIFO"}));
        ::close(reader);
    }
}

// Keys typed while the program works are not lost and not taken early: they answer the next
// question once the work is done.
TEST(SignalTest, KeysTypedDuringWorkWaitForTheNextQuestion) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    std::optional<FifoFeed> feed;
    ASSERT_NO_FATAL_FAILURE(startWork(program, dir, Work::FED_FIFO_LOG, feed));
    program.type("N\r");
    program.waitUntil([](const e2e::VirtualTerminal&) { return false; }, 100ms);
    EXPECT_EQ(program.terminal().rowText(13), "WORKING  3"); // nothing echoed, still working
    feed->put(systemStart(3));
    feed->close();
    ASSERT_TRUE(program.waitForExit()) << program.terminal().dump();
    EXPECT_EQ(program.exitStatus(), 0);
    const e2e::VirtualTerminal& vt = program.terminal();
    // The answer's line end scrolled the screen by one row.
    EXPECT_EQ(vt.rowText(12), "WORKING  4") << vt.dump();
    EXPECT_EQ(vt.rowText(23), std::string(CHOICE_QUESTION) + " N") << vt.dump();
    EXPECT_TRUE(cooked(program));
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"LOG.FIFO", "OUT.DAT"}));
}

// Ctrl+\ is a key of the line editor (1Ch, cursor right: a blank at the line's end), not the
// terminal's quit key.
TEST(SignalTest, CtrlBackslashIsAKey) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << vt.dump();
    program.type("a\x1c"
                 "b\r");
    ASSERT_TRUE(program.waitForText(UPDOWN_QUESTION)) << vt.dump();
    EXPECT_EQ(vt.rowText(8), std::string(OUTPUT_QUESTION) + " a b");
    program.type(CTRL_C);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus(), 130);
}

// ------------------------------------------------------------------ progress while a read waits

// A FIFO log fed one system start at a time: each WORKING count the pass writes is on the
// terminal within the bound, while the next read waits; the row shows exactly what the pass
// wrote, one count per line.
TEST(SignalTest, ProgressFramesWhileAReadWaits) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    std::optional<FifoFeed> feed;
    ASSERT_NO_FATAL_FAILURE(startWork(program, dir, Work::FED_FIFO_LOG, feed));
    std::vector<std::chrono::microseconds> lags;
    int records = 3;
    for (int round = 0; round < 8; ++round) {
        // Records come at different moments of the frame interval. Every other round two
        // come 5 ms apart: the second one's frame is held back by the frame rate, and must
        // still come while the next read waits.
        program.waitUntil([](const e2e::VirtualTerminal&) { return false; },
                          std::chrono::milliseconds(40 + 7 * round));
        if (round % 2 == 1) {
            feed->put(systemStart(records++));
            std::this_thread::sleep_for(5ms);
        }
        feed->put(systemStart(records++));
        const std::string expected = "WORKING  " + std::to_string(records);
        const auto lag = timeUntil(
            program, [&](const e2e::VirtualTerminal& t) { return t.rowText(13) == expected; });
        ASSERT_TRUE(lag.has_value()) << expected << "\n" << program.terminal().dump();
        lags.push_back(*lag);
    }
    for (std::size_t i = 0; i < lags.size(); ++i)
        EXPECT_LE(lags[i], FRAME_LAG_BOUND) << "round " << i + 1;
    std::sort(lags.begin(), lags.end());
    RecordProperty("median_lag_us", static_cast<int>(lags[lags.size() / 2].count()));
    RecordProperty("max_lag_us", static_cast<int>(lags.back().count()));
    EXPECT_EQ(program.terminal().rowText(14), "");
    feed->close();
    ASSERT_TRUE(program.waitForText(CHOICE_QUESTION)) << program.terminal().dump();
    EXPECT_EQ(program.terminal().rowText(13), "WORKING  " + std::to_string(records));
    program.type("N\r");
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus(), 0);
}

// ------------------------------------------------------------------ suspend and continue

// Ctrl+Z or SIGTSTP, at a question and during work: the terminal is handed back cooked with
// the cursor shown, and the program stops. The shell writes over the screen and `stty sane`
// runs; SIGCONT puts raw mode back and redraws the whole screen as it was, and the program
// goes on where it was.
TEST(SignalTest, SuspendAndContinue) {
    const struct {
        std::optional<Work> work; // none: at the output question
        bool key;
    } cases[] = {
        {std::nullopt, true},
        {std::nullopt, false},
        {Work::FED_FIFO_LOG, true},
        {Work::ZERO_LOG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.work ? nameOf(*c.work) : "at a question")
                                          << (c.key ? ", Ctrl+Z" : ", SIGTSTP"));
        testsupport::TempDir dir;
        Options options;
        options.jobControl = true;
        e2e::PtyProgram program(logtallyIn(dir, options));
        const e2e::VirtualTerminal& vt = program.terminal();
        std::optional<FifoFeed> feed;
        if (c.work) {
            ASSERT_NO_FATAL_FAILURE(startWork(program, dir, *c.work, feed));
        } else {
            ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << vt.dump();
            program.type("half");
            ASSERT_TRUE(program.waitForText(std::string(OUTPUT_QUESTION) + " half"));
        }
        const e2e::Snapshot before = vt.snapshot();
        // Where the screen's cursor stands: /dev/zero gives the program no wait in which it
        // would have shown it below the answer.
        const int row = c.work ? workRow(*c.work) : vt.cursorRow();
        const int column = c.work ? 1 : vt.cursorColumn();
        ASSERT_TRUE(raw(program));

        if (c.key)
            program.type(CTRL_Z);
        else
            program.sendSignal(SIGTSTP);
        ASSERT_TRUE(program.waitForStopped(true)) << vt.dump();
        EXPECT_TRUE(cooked(program));

        program.writeToTerminal("\x1b[2J\x1b[H$ jobs\r\n[1]+  Stopped   logtally\r\n$ fg\r\n");
        program.stty("sane");
        const int redraws = program.fullRedraws();
        program.sendSignal(SIGCONT);
        ASSERT_TRUE(program.waitForStopped(false));
        ASSERT_TRUE(program.waitUntil([&](const e2e::VirtualTerminal& t) {
            return program.fullRedraws() > redraws && t.differencesFrom(before).empty();
        })) << vt.differencesFrom(before);
        EXPECT_EQ(vt.cursorRow(), row);
        EXPECT_EQ(vt.cursorColumn(), column);
        EXPECT_TRUE(raw(program));

        if (!c.work) {
            program.type(".dat\r");
            ASSERT_TRUE(program.waitForText(UPDOWN_QUESTION)) << vt.dump();
            EXPECT_EQ(vt.rowText(8), std::string(OUTPUT_QUESTION) + " half.dat");
        } else if (*c.work == Work::FED_FIFO_LOG) {
            feed->put(systemStart(3));
            ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
                return t.rowText(13) == "WORKING  4";
            })) << vt.dump();
        }
        program.type(CTRL_C); // the break key works again after `stty sane`
        ASSERT_TRUE(program.waitForExit()) << vt.dump();
        EXPECT_EQ(program.exitStatus(), 130);
        EXPECT_TRUE(cooked(program));
    }
}

// ------------------------------------------------------------------ fatal signals

// SIGTERM, SIGHUP and SIGQUIT, at a question and during work: the terminal handed back, no
// file left behind, and the program ended by that signal.
TEST(SignalTest, FatalSignalsEndTheProgramByThatSignal) {
    for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
        for (std::optional<Work> work : {std::optional<Work>{}, std::optional{Work::FED_FIFO_LOG},
                                         std::optional{Work::ZERO_LOG}}) {
            SCOPED_TRACE(::testing::Message()
                         << strsignal(number) << ", " << (work ? nameOf(*work) : "at a question"));
            testsupport::TempDir dir;
            e2e::PtyProgram program(logtallyIn(dir));
            std::optional<FifoFeed> feed;
            if (work) {
                ASSERT_NO_FATAL_FAILURE(startWork(program, dir, *work, feed));
            } else {
                ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << program.terminal().dump();
            }
            ASSERT_TRUE(raw(program));
            program.sendSignal(number);
            ASSERT_TRUE(program.waitForExit()) << program.terminal().dump();
            EXPECT_EQ(program.exitStatus(), 128 + number);
            EXPECT_TRUE(cooked(program));
            EXPECT_EQ(filesIn(dir), work == Work::FED_FIFO_LOG
                                        ? std::vector<std::string>{"LOG.FIFO"}
                                        : std::vector<std::string>{});
        }
    }
}

// ------------------------------------------------------------------ NO_COLOR

// The first part of a session with and without NO_COLOR: the same characters in the same
// cells, the same cursor; without colour no SGR colour parameter is ever sent, and an empty
// NO_COLOR counts as not set.
TEST(SignalTest, NoColourDrawsTheSameCellsWithoutColours) {
    auto session = [](const std::vector<std::string>& environment, std::string& transcript) {
        testsupport::TempDir dir;
        dir.write("LOG.TXT", FIXTURE_LOG);
        Options options;
        options.environment = environment;
        e2e::PtyProgram program(logtallyIn(dir, options));
        startInput(program, "l", "LOG.TXT");
        EXPECT_TRUE(program.waitForText(CHOICE_QUESTION)) << program.terminal().dump();
        e2e::Snapshot cells = program.terminal().snapshot();
        transcript = program.transcript();
        program.type("N\r");
        EXPECT_TRUE(program.waitForExit());
        return cells;
    };
    std::string coloured;
    std::string plain;
    std::string empty;
    const e2e::Snapshot withColour = session({}, coloured);
    const e2e::Snapshot without = session({"NO_COLOR=1"}, plain);
    const e2e::Snapshot emptyValue = session({"NO_COLOR="}, empty);
    EXPECT_EQ(withColour, emptyValue);
    ASSERT_EQ(withColour.size(), without.size());
    int colouredCells = 0;
    for (std::size_t row = 0; row < withColour.size(); ++row)
        for (std::size_t column = 0; column < withColour[row].size(); ++column) {
            const e2e::CellView& a = withColour[row][column];
            const e2e::CellView& b = without[row][column];
            EXPECT_EQ(a.ch, b.ch) << "row " << row + 1 << " column " << column + 1;
            EXPECT_EQ(b.foreground, e2e::TERMINAL_DEFAULT_COLOUR);
            EXPECT_EQ(b.background, e2e::TERMINAL_DEFAULT_COLOUR);
            colouredCells += a.background != e2e::TERMINAL_DEFAULT_COLOUR;
        }
    EXPECT_GT(colouredCells, 7 * 64); // the banner, at least
    // Every SGR parameter sent without colour is a reset or the blink.
    for (std::size_t at = plain.find("\x1b["); at != std::string::npos;
         at = plain.find("\x1b[", at + 1)) {
        const std::size_t end = plain.find_first_not_of("0123456789;", at + 2);
        ASSERT_NE(end, std::string::npos);
        if (plain[end] != 'm')
            continue;
        std::string parameters = plain.substr(at + 2, end - at - 2) + ";";
        for (std::size_t from = 0, semicolon;
             (semicolon = parameters.find(';', from)) != std::string::npos; from = semicolon + 1) {
            const std::string p = parameters.substr(from, semicolon - from);
            EXPECT_TRUE(p == "0" || p == "5" || p == "25" || p.empty()) << "SGR " << p;
        }
    }
    EXPECT_NE(coloured.find(";34;47m"), std::string::npos); // blue on light grey, coloured
}

// ------------------------------------------------------------------ window sizes

// A whole session, the fixture log with a correction typed at the log question, walked
// through in a window of the given size. At every question the row of the cursor shows the
// end of the question and the answer typed so far, right up to the cursor.
struct Walk {
    std::vector<e2e::Snapshot> atQuestions; // at each question, the answer typed
    e2e::Snapshot atEnd;
    std::vector<std::pair<int, int>> cursors; // (row, column) on the terminal
};

Walk walkSession(int rows, int columns) {
    Walk walk;
    testsupport::TempDir dir;
    dir.write("LOG.TXT", FIXTURE_LOG);
    Options options;
    options.rows = rows;
    options.columns = columns;
    e2e::PtyProgram program(logtallyIn(dir, options));
    const e2e::VirtualTerminal& vt = program.terminal();
    const struct {
        std::string_view question;
        const char* typed;
        const char* shown;
    } steps[] = {
        {OUTPUT_QUESTION, "OUT.DAT", "OUT.DAT"},
        {UPDOWN_QUESTION, "n", "n"},
        {INPUT_QUESTION, "L", "L"},
        {LOG_QUESTION, "LOF.TXT\x1b[D\x1b[D\x1b[D\x1b[D\x1b[DG\x1b[F", "LOG.TXT"},
        {CHOICE_QUESTION, "N", "N"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.question);
        // The question and the answer, as far as they fit left of the cursor.
        auto endsWith = [](const std::string& row, const std::string& text, int column) {
            const std::string left =
                row.substr(0, std::min(row.size(), static_cast<std::size_t>(column - 1)));
            const std::size_t keep = std::min(left.size(), text.size());
            return left.size() == static_cast<std::size_t>(column - 1) &&
                   left.substr(left.size() - keep) == text.substr(text.size() - keep);
        };
        const std::string asked = std::string(step.question) + " ";
        EXPECT_TRUE(program.waitUntil([&](const e2e::VirtualTerminal& t) {
            return endsWith(t.rowText(t.cursorRow()) + " ", asked, t.cursorColumn());
        })) << vt.dump();
        program.type(step.typed);
        const std::string answered = asked + step.shown;
        EXPECT_TRUE(program.waitUntil([&](const e2e::VirtualTerminal& t) {
            return endsWith(t.rowText(t.cursorRow()), answered, t.cursorColumn());
        })) << vt.dump();
        EXPECT_LE(vt.cursorRow(), rows);
        EXPECT_LE(vt.cursorColumn(), columns);
        walk.atQuestions.push_back(vt.snapshot());
        walk.cursors.emplace_back(vt.cursorRow(), vt.cursorColumn());
        program.type("\r");
    }
    EXPECT_TRUE(program.waitForExit()) << vt.dump();
    EXPECT_EQ(program.exitStatus(), 0);
    EXPECT_TRUE(cooked(program));
    EXPECT_EQ(testsupport::readFile(dir / "OUT.DAT").substr(0, 9), "\"START\"\r\n");
    walk.atEnd = vt.snapshot();
    return walk;
}

// The cells of `expected` that a window of `shown`'s size with its corner on (top, left)
// shows: empty when `shown` has them all, cell for cell; else where it differs first.
std::string differences(const e2e::Snapshot& shown, const e2e::Snapshot& expected, int top,
                        int left) {
    for (std::size_t r = 0; r < shown.size(); ++r)
        for (std::size_t c = 0; c < shown[r].size(); ++c) {
            const std::size_t er = r + static_cast<std::size_t>(top - 1);
            const std::size_t ec = c + static_cast<std::size_t>(left - 1);
            const bool inside = er < expected.size() && ec < expected[er].size();
            if (shown[r][c] != (inside ? expected[er][ec] : e2e::CellView{}))
                return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
        }
    return "";
}

TEST(SignalTest, WindowsSmallerAndLargerThanTheScreen) {
    const Walk whole = walkSession(25, 80);
    ASSERT_EQ(whole.atQuestions.size(), 5u);

    // 100x40: the screen from the corner and nothing else, cell for cell.
    const Walk large = walkSession(40, 100);
    ASSERT_EQ(large.atQuestions.size(), 5u);
    for (std::size_t i = 0; i < whole.atQuestions.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "question " << i + 1);
        EXPECT_EQ(large.cursors[i], whole.cursors[i]);
        EXPECT_EQ(differences(large.atQuestions[i], whole.atQuestions[i], 1, 1), "");
    }
    EXPECT_EQ(differences(large.atEnd, whole.atEnd, 1, 1), "");

    // 60x15: each time the part of the screen that holds the cursor, cell for cell; it moved
    // down with the cursor, and across only as far as the cursor needed.
    const Walk small = walkSession(15, 60);
    ASSERT_EQ(small.atQuestions.size(), 5u);
    for (std::size_t i = 0; i < whole.atQuestions.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "question " << i + 1);
        const auto [row, column] = whole.cursors[i];
        const int top = row > 15 ? row - 14 : 1;
        const int left = column > 60 ? column - 59 : 1;
        EXPECT_EQ(small.cursors[i], std::make_pair(row - top + 1, column - left + 1));
        EXPECT_EQ(differences(small.atQuestions[i], whole.atQuestions[i], top, left), "");
    }
}

} // namespace
