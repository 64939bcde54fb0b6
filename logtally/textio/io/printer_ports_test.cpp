// The real printers: files, FIFOs, devices and printer commands, with the waits shortened.
#include "logtally/textio/io/printer_ports.h"

#include "logtally/textio/io/device_wait.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/io/scratch_directory.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace logtally {
namespace {

namespace fs = std::filesystem;

using testing::errorOf;

// In field order: 200 ms of stall, 300 ms for a command to end, 200 ms for each step of
// terminating it, 300 ms for the lock. The tests compare measured waits against these same values.
constexpr PrinterTimings QUICK{200, 300, 200, 300};

// Hands the caught error back by value, so a test can check its number, device name and words
// together. When nothing was thrown the result carries -1, which matches none of the expected
// numbers, so a missing failure shows up as a failed comparison.
RunError failureOf(auto&& call) {
    try {
        call();
    } catch (const RunError& e) {
        return e;
    }
    return RunError(-1);
}

// The steady clock keeps a change of the system time out of the measurement, and the cast drops
// fractions of a millisecond. An exception would skip the result, so callers timing a failure put
// failureOf inside the call.
long long millisecondsOf(auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Whether a process is gone (or only a zombie that is no child of ours).
bool processGoneNow(pid_t pid) {
    // Signal 0 delivers nothing; it only asks whether the pid can be signalled.
    if (::kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    // The command name stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // the sure anchor. In "412 (sleep) Z 1" the state letter is two characters after it. An empty
    // text means the process ended before its file was read.
    const auto close = all.rfind(')');
    return close == std::string::npos || all.substr(close + 2, 1) == "Z";
}

// Whether any process of the group is left that is not a zombie.
bool groupGoneNow(pid_t group) {
    // The whole of /proc is scanned because members of a group can outlive its leader, so looking
    // at the leader's pid alone would miss them.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string all((std::istreambuf_iterator<char>(stat)), {});
        const auto close = all.rfind(')');
        // The process ended between the directory listing and the read, so it cannot count as
        // left.
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        // The three fields after the name are state, parent and process group: "412 (sleep) S 400
        // 400" yields S, 400 and 400, a living member of group 400.
        if (std::sscanf(all.c_str() + close + 2, "%c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z')
            return false;
    }
    return true;
}

// A process sent SIGKILL takes a moment to die: both are looked at for up to a second.
bool eventually(auto&& condition) {
    // The condition is tried before the first sleep, so one that already holds costs no delay;
    // otherwise it gets 100 tries, 10 ms apart.
    for (int i = 0; i < 100; ++i) {
        if (condition())
            return true;
        ::usleep(10000);
    }
    return false;
}
bool processGone(pid_t pid) {
    return eventually([&] { return processGoneNow(pid); });
}
bool groupGone(pid_t group) {
    return eventually([&] { return groupGoneNow(group); });
}

class PrinterPortsTest : public ::testing::Test {
protected:
    // The wait interrupt outlives a single test. Clearing it here, even after a failed assertion,
    // keeps later tests from waiting on a descriptor or calling back into a test that has ended.
    void TearDown() override { setWaitInterrupt(-1, nullptr); }

    std::string path(const std::string& name) const { return scratch.file(name); }
    static std::string contents(const std::string& file) { return fileContents(file); }
    static void put(const std::string& file, const std::string& bytes) { putFile(file, bytes); }
    std::unique_ptr<PrinterPort> port(const std::string& target,
                                      PrinterMode mode = PrinterMode::DIALOGUE) {
        return makePrinterPort(target, mode, QUICK);
    }
    static void send(PrinterPort& printer, const std::string& bytes) {
        printer.send(bytes.data(), bytes.size());
    }
    // The pid a command wrote to the file, which is also its process group.
    pid_t pidIn(const std::string& name) {
        // The shell writes its pid some time after send() returns, so the file is polled for up to
        // 200 times 10 ms, about two seconds. If it stays empty, atol turns the empty text into 0.
        for (int i = 0; i < 200 && contents(path(name)).empty(); ++i)
            ::usleep(10000);
        return static_cast<pid_t>(std::atol(contents(path(name)).c_str()));
    }

    // Another run, in a process of its own (advisory locks are per process), holds the lock
    // on the file for the time given.
    pid_t holdLock(const std::string& file, int milliseconds) {
        // The pipe is a handshake: the child writes its byte only after the locking call has
        // returned, so the caller goes on with the other run's lock already in place.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t other = ::fork();
        // The child leaves through _exit, so it runs no destructors of the test process and cannot
        // remove the scratch directory the parent still uses. Its exit also releases the lock.
        if (other == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
            // The zeroed start and length, counted from SEEK_SET, cover the file from its first
            // byte to its end, however far it grows.
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            ::fcntl(fd, F_SETLKW, &whole);
            ::write(ready[1], "L", 1);
            ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
            ::_exit(0);
        }
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        // The caller has to reap this process, and kills it first when the lock is meant to
        // outlast the test.
        return other;
    }

    // Must stay declared before dir, which is initialised from it; members are built in the order
    // of their declaration.
    ScratchDirectory scratch{"lt-printer"};
    fs::path dir = scratch.path();
};

// ---- Which printer.

TEST_F(PrinterPortsTest, ThePrinterOfTheRun) {
    const char* saved = std::getenv("LOGTALLY_PRINTER");
    // The value is copied because the setenv and unsetenv calls below may invalidate the pointer
    // from getenv. After the loop, saved serves only to tell "was set" from "was not set".
    const std::string previous = saved ? saved : "";
    const struct {
        const char* option;
        const char* environment; // null: not set
        std::string chosen;
    } cases[] = {
        {nullptr, nullptr, defaultPrinterTarget()},
        {nullptr, "", defaultPrinterTarget()},
        {nullptr, "|lp -d bbs", "|lp -d bbs"},
        {"/dev/usb/lp0", "|lp -d bbs", "/dev/usb/lp0"},
        {"", "|lp -d bbs", ""}, // given, even empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        if (c.environment)
            ::setenv("LOGTALLY_PRINTER", c.environment, 1);
        else
            ::unsetenv("LOGTALLY_PRINTER");
        EXPECT_EQ(choosePrinterTarget(c.option), c.chosen);
    }
    if (saved)
        ::setenv("LOGTALLY_PRINTER", previous.c_str(), 1);
    else
        ::unsetenv("LOGTALLY_PRINTER");
    EXPECT_EQ(defaultPrinterTarget(), "LPT1.PRN");
}

// ---- A path.

TEST_F(PrinterPortsTest, PathPrinterAppendsAndNeverErases) {
    put(path("LPT1.PRN"), "yesterday\r\n");
    // Each pass makes a new port, as two runs one after the other would, so the second opening has
    // to keep both the old text and the first job.
    for (const char* text : {"one", "two"}) {
        auto printer = port(path("LPT1.PRN"));
        printer->open();
        send(*printer, text);
        printer->finishJob();
        printer->close();
    }
    EXPECT_EQ(contents(path("LPT1.PRN")), "yesterday\r\nonetwo");
    EXPECT_EQ(port(path("LPT1.PRN"))->fileName(), path("LPT1.PRN"));
    EXPECT_EQ(port("|lp")->fileName(), "") << "a command has no file";
}

TEST_F(PrinterPortsTest, PathPrinterThatCannotBeOpened) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("dir"));
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the tests. The
    // slave side can be opened only after grantpt and unlockpt, so with both done the refusal
    // expected below is not just a locked terminal.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string pty = ::ptsname(terminal);
    const struct {
        std::string name;
        std::int16_t error;
    } cases[] = {
        {path("fifo"), err::DEVICE_TIMEOUT}, // no spooler reading
        {path("dir"), err::DEVICE_UNAVAILABLE},
        {path("nodir/LPT1"), err::DEVICE_UNAVAILABLE},
        {"", err::DEVICE_UNAVAILABLE},
        {pty, err::DEVICE_UNAVAILABLE},        // a terminal is never a printer
        {"/dev/tty", err::DEVICE_UNAVAILABLE}, // nor the terminal of the program, if any
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = port(c.name);
        const RunError failure = failureOf([&] { printer->open(); });
        EXPECT_EQ(failure.errorNumber, c.error);
        EXPECT_EQ(failure.deviceName, "LPT1");
    }
    ::close(terminal);
}

TEST_F(PrinterPortsTest, PathPrinterOnAFullDeviceIsOutOfPaper) {
    // Linux lets /dev/full be opened but answers every write with ENOSPC, so open() must succeed
    // here and the failure must come from send().
    fs::create_symlink("/dev/full", path("lp0"));
    auto printer = port(path("lp0"));
    printer->open();
    const RunError failure = failureOf([&] { send(*printer, "x\r\n"); });
    EXPECT_EQ(failure.errorNumber, err::OUT_OF_PAPER);
    EXPECT_EQ(failure.systemError, ENOSPC);
    EXPECT_EQ(failure.deviceName, "LPT1    ");
}

TEST_F(PrinterPortsTest, FifoPrinterWhoseReaderStopsReadingOrGoesAway) {
    // SIGPIPE at its default action: a write to a reader that left must not end the tests.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(::mkfifo(path("spool").c_str(), 0600), 0);
    // With O_NONBLOCK the reading end opens at once. A blocking open would wait for a writer,
    // which this same thread opens only afterwards.
    const int reader = ::open(path("spool").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto printer = port(path("spool"));
    printer->open();
    send(*printer, "ready\r\n");
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got, 7), "ready\r\n") << "the bytes arrive";

    // Nobody reads: the pipe fills part way through, and after the stall time it is not ready.
    const std::string batch(1 << 20, 'p');
    // This is 1,048,576 bytes, against the 65,536 a Linux pipe usually holds, so the send must run
    // into a full pipe with part of the text taken.
    RunError failure(-1);
    const long long waited =
        millisecondsOf([&] { failure = failureOf([&] { send(*printer, batch); }); });
    EXPECT_EQ(failure.errorNumber, err::DEVICE_TIMEOUT);
    // The 20 ms below the bound allow for rounding and timer grain, and the 2000 ms above it for a
    // busy machine.
    EXPECT_GE(waited, QUICK.stall - 20);
    EXPECT_LT(waited, QUICK.stall + 2000);
    EXPECT_GT(printer->acceptedBeforeFailure(), 0u);
    EXPECT_LT(printer->acceptedBeforeFailure(), batch.size());
    EXPECT_EQ(failure.deviceName, "LPT1    ");

    ::close(reader);
    // The accepted count has to be 0 after this send, not the amount left from the one before: it
    // describes the latest send alone.
    failure = failureOf([&] { send(*printer, "x"); });
    EXPECT_EQ(failure.errorNumber, err::DEVICE_FAULT) << "the spooler went away";
    EXPECT_EQ(failure.systemError, EPIPE);
    EXPECT_EQ(printer->acceptedBeforeFailure(), 0u);
    // A SIGPIPE that was merely held back would still be pending here and would end the process as
    // soon as it was unblocked, so surviving the write is not proof enough.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE left behind";
    std::signal(SIGPIPE, previous);
}

TEST_F(PrinterPortsTest, ReportWaitsForTheLockAnotherRunHoldsThenIsNotReady) {
    put(path("LPT1.PRN"), "");
    auto printer = port(path("LPT1.PRN"));
    // 5000 ms is far beyond the 300 ms bound of QUICK, so both waits below must run out while the
    // lock is held.
    pid_t other = holdLock(path("LPT1.PRN"), 5000);
    long long waited = millisecondsOf(
        [&] { EXPECT_EQ(errorOf([&] { printer->beginReport(); }), err::DEVICE_TIMEOUT); });
    EXPECT_GE(waited, QUICK.lock - 20);
    EXPECT_EQ(errorOf([&] { send(*printer, "listed line\r\n"); }), err::DEVICE_TIMEOUT)
        << "a line outside a report waits for the lock too";
    EXPECT_EQ(contents(path("LPT1.PRN")), "");
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);

    // Now 100 ms, which is inside the 300 ms bound, so the same port gets the lock on this attempt
    // despite its earlier failures.
    other = holdLock(path("LPT1.PRN"), 100);
    waited = millisecondsOf([&] { printer->beginReport(); });
    // Only 50 of the 100 ms are asked for, because the other process starts its sleep before this
    // one begins to measure.
    EXPECT_GE(waited, 50) << "waited for the other run's report";
    send(*printer, "report\r\n");
    printer->endReport();
    ::waitpid(other, nullptr, 0);
    EXPECT_EQ(contents(path("LPT1.PRN")), "report\r\n");
}

// ---- A command.

TEST_F(PrinterPortsTest, CommandGetsTheJobOnItsInputAndEachJobIsACommand) {
    // cat ends only when its input is closed, so the "job" line appears once per finished job and
    // counts the commands that were run.
    auto printer = port("|cat >> '" + path("spool") + "'; echo job >> '" + path("jobs") + "'");
    EXPECT_TRUE(fs::exists(path("spool")) == false) << "nothing starts before a byte is sent";
    send(*printer, " SYSTEM STARTS  0 \r\n");
    send(*printer, "TOTALS\r\n");
    printer->finishJob();
    // The files are read without polling: finishJob() returns only after the command has ended, so
    // its output must be complete.
    EXPECT_EQ(contents(path("spool")), " SYSTEM STARTS  0 \r\nTOTALS\r\n");
    EXPECT_EQ(contents(path("jobs")), "job\n") << "waited for";
    // The first command is gone, so this send starts a new one, and close() has to finish that job
    // without a finishJob() before it.
    send(*printer, "second\r\n");
    printer->close();
    EXPECT_EQ(contents(path("jobs")), "job\njob\n");
}

TEST_F(PrinterPortsTest, CommandThatFailsIsADeviceFaultWithItsStatus) {
    const std::string big(1 << 20, 'b'); // more than the pipe holds: the write sees the end
    const struct {
        std::string command;
        std::string bytes;
        std::string words;
    } cases[] = {
        {"cat >/dev/null; exit 3", "a line\r\n", "printer command exited with status 3"},
        {"exit 3", big, "printer command exited with status 3"},
        {"cat >/dev/null; kill -9 $$", "a line\r\n", "printer command killed by signal 9"},
        {"exec /no/such/spooler", "a line\r\n", "printer command exited with status 127"},
    };
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto printer = port("|" + c.command);
        // Both calls share one lambda because the failure may surface in either: the short line
        // fits in the pipe and fails when the job is finished, while the megabyte can break during
        // the send. The exit status must be reported both ways.
        const RunError failure = failureOf([&] {
            send(*printer, c.bytes);
            printer->finishJob();
        });
        EXPECT_EQ(failure.errorNumber, err::DEVICE_FAULT);
        EXPECT_EQ(failure.words, c.words);
        EXPECT_EQ(failure.deviceName, "LPT1    ");
    }
    std::signal(SIGPIPE, previous);
}

TEST_F(PrinterPortsTest, CommandThatStopsReadingIsADeviceFaultNeverASigpipeDeath) {
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    // head leaves after ten bytes with status 0, so there is no bad status to put into words; the
    // broken pipe itself is the failure, with EPIPE and empty words.
    auto printer = port("|head -c 10 >/dev/null");
    const std::string big(1 << 20, 'h');
    const RunError failure = failureOf([&] { send(*printer, big); });
    EXPECT_EQ(failure.errorNumber, err::DEVICE_FAULT);
    EXPECT_EQ(failure.systemError, EPIPE);
    EXPECT_EQ(failure.words, "");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    std::signal(SIGPIPE, previous);
}

TEST_F(PrinterPortsTest, CommandThatNeverEndsIsEndedWithItsGroupAndIsNotReady) {
    // It reads nothing: the job fits in the pipe, and the wait for its end is what bounds it.
    auto printer = port("|echo $$ > '" + path("pid") + "'; sleep 1000 & echo $! > '" +
                        path("child") + "'; wait");
    send(*printer, "a small job\r\n");
    // The shell's $$ is the leader of the group, and $! is the sleep it put in the background.
    // Both pids are read before finishJob(), which ends the processes.
    const pid_t group = pidIn("pid");
    const pid_t child = pidIn("child");
    RunError failure(-1);
    const long long waited =
        millisecondsOf([&] { failure = failureOf([&] { printer->finishJob(); }); });
    EXPECT_EQ(failure.errorNumber, err::DEVICE_TIMEOUT);
    EXPECT_GE(waited, QUICK.commandEnd - 20);
    // The wait may take 300 ms for the command to end and 200 ms from SIGTERM to SIGKILL, plus
    // 2000 ms of slack: 2500 ms in all.
    EXPECT_LT(waited, QUICK.commandEnd + QUICK.terminate + 2000);
    EXPECT_TRUE(processGone(group));
    EXPECT_TRUE(processGone(child));
    EXPECT_TRUE(groupGone(group));

    // One that takes nothing while the pipe is full: not ready after the stall time.
    auto stalled = port("|echo $$ > '" + path("pid2") + "'; exec sleep 1000");
    const std::string big(1 << 20, 's');
    // No finishJob() follows: the failed send alone must have ended the command. Because of exec,
    // sleep runs under the very pid the shell wrote.
    failure = failureOf([&] { send(*stalled, big); });
    EXPECT_EQ(failure.errorNumber, err::DEVICE_TIMEOUT);
    EXPECT_TRUE(groupGone(pidIn("pid2")));
}

TEST_F(PrinterPortsTest, WhatACommandLeavesBehindGoesWithIt) {
    auto printer =
        port("|sleep 1000 >/dev/null 2>&1 & echo $! > '" + path("child") + "'; cat >/dev/null");
    send(*printer, "x\r\n");
    const pid_t child = pidIn("child");
    // An exception here would fail the test, so a leftover background process must not turn a
    // command that ended with status 0 into a failure.
    printer->finishJob(); // the command itself ended well
    EXPECT_TRUE(processGone(child));
}

TEST_F(PrinterPortsTest, BreakSubmitsWhatWasPrintedAndEndsACommandThatIgnoresSigterm) {
    auto printer = port("|cat > '" + path("spool") + "'");
    send(*printer, "printed so far\r\n");
    // Closing the input lets cat finish by itself within the break's time, which is why the text
    // is complete as soon as this returns.
    printer->closeAfterBreak();
    EXPECT_EQ(contents(path("spool")), "printed so far\r\n");

    // The empty trap makes the shell ignore SIGTERM, and its sleeps inherit that. The loop also
    // never reads its input, so closing it ends nothing and only SIGKILL is left.
    auto stubborn =
        port("|trap '' TERM; echo $$ > '" + path("pid") + "'; while :; do sleep 1; done");
    send(*stubborn, "x\r\n");
    const pid_t group = pidIn("pid");
    const long long waited = millisecondsOf([&] { stubborn->closeAfterBreak(); });
    // One terminate time passes before SIGTERM and another before SIGKILL: 2 times 200 ms, plus
    // 1500 ms of slack.
    EXPECT_LT(waited, 2 * QUICK.terminate + 1500);
    EXPECT_TRUE(groupGone(group)) << "SIGKILL after SIGTERM was ignored";
}

TEST_F(PrinterPortsTest, ABreakCutsEveryWaitOfThePrinterShort) {
    int selfPipe[2];
    ASSERT_EQ(::pipe(selfPipe), 0);
    // Static so that the callback below can reach it without a capture.
    static int breakPipe = -1;
    breakPipe = selfPipe[0];
    setWaitInterrupt(selfPipe[0], [] {
        char c;
        if (::read(breakPipe, &c, 1) == 1)
            throw BreakRequest();
    });
    put(path("LPT1.PRN"), "");
    // 20 seconds outlast even the real lock bound of 10 seconds, so the lock cannot come free
    // during its case.
    const pid_t other = holdLock(path("LPT1.PRN"), 20000);
    const std::string big(1 << 20, 'b');
    const struct {
        const char* wait;
        std::string target;
        std::function<void(PrinterPort&)> action;
    } cases[] = {
        {"the end of a command", "|echo $$ > '" + path("pid") + "'; exec sleep 1000",
         [&](PrinterPort& p) {
             send(p, "x\r\n");
             p.finishJob();
         }},
        {"a command that takes nothing", "|echo $$ > '" + path("pid") + "'; exec sleep 1000",
         [&](PrinterPort& p) { send(p, big); }},
        {"the lock of another run", path("LPT1.PRN"), [&](PrinterPort& p) { p.beginReport(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        std::error_code ignored;
        // The file of the case before would otherwise satisfy pidIn() at once with the pid of a
        // command already gone.
        fs::remove(path("pid"), ignored);
        // The real bounds: only the break can end these waits this soon.
        auto printer = makePrinterPort(c.target, PrinterMode::DIALOGUE, {});
        // The byte is in the pipe before the action starts, so the break is already waiting when
        // the printer begins to wait and no second thread is needed.
        ASSERT_EQ(::write(selfPipe[1], "b", 1), 1);
        bool broke = false;
        const long long waited = millisecondsOf([&] {
            try {
                c.action(*printer);
            } catch (const BreakRequest&) {
                broke = true;
            }
        });
        EXPECT_TRUE(broke);
        EXPECT_LT(waited, 1000);
        printer->closeAfterBreak();
        // Only the command cases write a pid file; the path case has no process group to look for.
        if (c.target[0] == '|') {
            EXPECT_TRUE(groupGone(pidIn("pid")));
        }
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(selfPipe[0]);
    ::close(selfPipe[1]);
}

TEST_F(PrinterPortsTest, CommandOutputGoesNowhereAndItsErrorsOnlyInBatchMode) {
    for (const PrinterMode mode : {PrinterMode::DIALOGUE, PrinterMode::BATCH}) {
        SCOPED_TRACE(mode == PrinterMode::BATCH ? "batch" : "dialogue");
        const std::string captured = path(mode == PrinterMode::BATCH ? "batch" : "dialogue");
        const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Copies of the real descriptors are kept because a command inherits 1 and 2 from this
        // process. Pointing both at the file shows whatever the port lets through.
        const int savedOut = ::dup(1);
        const int savedErr = ::dup(2);
        ::dup2(file, 1);
        ::dup2(file, 2);
        {
            // The port lives in its own block so that it is destroyed before the descriptors are
            // put back, and anything it writes on the way out is captured too.
            auto printer = port("|cat >/dev/null; echo out; echo err >&2", mode);
            send(*printer, "x\r\n");
            printer->finishJob();
        }
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
        ::close(file);
        // "out" must be missing in both modes, while "err" arrives only in batch mode.
        EXPECT_EQ(contents(captured), mode == PrinterMode::BATCH ? "err\n" : "");
    }
}

TEST_F(PrinterPortsTest, CommandStartsWithTheSignalsAtTheirDefaults) {
    // An ignored signal stays ignored across exec, unlike one with a handler, so the command would
    // inherit this setting unless the port resets it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // as the program runs
    auto printer = port("|cat >/dev/null; grep -E '^(SigIgn|SigBlk)' /proc/self/status > '" +
                        path("signals") + "'");
    send(*printer, "x\r\n");
    printer->finishJob();
    std::signal(SIGPIPE, previous);
    // The masks are hexadecimal with one bit per signal. SIGPIPE is 13 on Linux, so an inherited
    // ignore would show as 0000000000001000 in SigIgn. grep reports on itself, having inherited
    // its signals from the shell.
    EXPECT_EQ(contents(path("signals")), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(PrinterPortsTest, FatalSignalPathEndsTheLiveCommand) {
    auto printer = port("|echo $$ > '" + path("pid") + "'; cat > '" + path("spool") + "'");
    send(*printer, "submitted\r\n");
    const pid_t group = pidIn("pid");
    // Called directly, without a signal, so the test process survives to check the result. Waiting
    // for the pid first makes sure the shell is already running.
    endLivePrinterCommand();
    EXPECT_TRUE(groupGone(group));
    EXPECT_EQ(contents(path("spool")), "submitted\r\n");
    // The command was already ended behind the port's back, and close() must accept that without
    // an exception and without using up the 300 ms it may grant a command to end.
    const long long waited = millisecondsOf([&] { printer->close(); });
    EXPECT_LT(waited, 100) << "nothing left to wait for";
}

} // namespace
} // namespace logtally
