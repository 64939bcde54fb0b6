// The waits of the program and the signals that cut them short: through the self-pipe, a
// break ends a wait at once and only once, the other signals reach the observer, and the
// observer is asked to draw before a wait blocks. Real signals, real pipes and FIFOs.
#include "logtally/textio/io/process.h"

#include "logtally/textio/io/posix_devices.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace logtally {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (pipe(fds) != 0)
            std::abort();
    }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        installSignalHandlers();
        // Nothing left over from an earlier test.
        Pipe idle;
        waitUntilReady(idle.fds[0], POLLIN, 0);
    }
    void TearDown() override { setWaitObserver(nullptr); }

    // The signal sent to the process after a delay, from another thread.
    static std::thread later(int number, std::chrono::milliseconds delay) {
        return std::thread([number, delay] {
            std::this_thread::sleep_for(delay);
            kill(getpid(), number);
        });
    }
};

TEST_F(ProcessTest, ABreakEndsAWaitAtOnceAndOnlyOnce) {
    Pipe pipe;
    const auto start = Clock::now();
    std::thread sender = later(SIGINT, 50ms);
    EXPECT_EQ(waitUntilReady(pipe.fds[0], POLLIN), WaitResult::BREAK);
    sender.join();
    EXPECT_LT(Clock::now() - start, 300ms);
    // Taken: the next wait does not see it again.
    EXPECT_EQ(waitUntilReady(pipe.fds[0], POLLIN, 20), WaitResult::TIMED_OUT);
    ASSERT_EQ(write(pipe.fds[1], "x", 1), 1);
    EXPECT_EQ(waitUntilReady(pipe.fds[0], POLLIN), WaitResult::READY);
}

TEST_F(ProcessTest, ABreakThatCameBeforeTheWaitEndsIt) {
    Pipe pipe;
    ASSERT_EQ(write(pipe.fds[1], "x", 1), 1);
    kill(getpid(), SIGINT);
    EXPECT_THROW(waitForDescriptor(pipe.fds[0], POLLIN), BreakRequest);
    EXPECT_TRUE(waitForDescriptor(pipe.fds[0], POLLIN));
    kill(getpid(), SIGINT);
    EXPECT_THROW(checkSignals(), BreakRequest);
    EXPECT_NO_THROW(checkSignals());
}

TEST_F(ProcessTest, TimesOut) {
    Pipe pipe;
    const auto start = Clock::now();
    EXPECT_EQ(waitUntilReady(pipe.fds[0], POLLIN, 60), WaitResult::TIMED_OUT);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 60ms);
    EXPECT_LT(took, 500ms);
}

// The observer draws before the wait blocks, is called again when it asks, and gets the
// signals other than the break.
TEST_F(ProcessTest, TheObserverDrawsWhileWaitingAndGetsTheOtherSignals) {
    struct Recorder : WaitObserver {
        int calls = 0;
        unsigned signals = 0;
        void onSignals(unsigned s) override { signals |= s; }
        int whileWaiting() override { return ++calls < 3 ? 10 : -1; }
    } recorder;
    setWaitObserver(&recorder);
    Pipe pipe;
    ASSERT_EQ(write(pipe.fds[1], "x", 1), 1);
    EXPECT_EQ(waitUntilReady(pipe.fds[0], POLLIN), WaitResult::READY);
    EXPECT_EQ(recorder.calls, 0) << "nothing to draw when the bytes are there";
    char byte;
    ASSERT_EQ(read(pipe.fds[0], &byte, 1), 1);

    std::thread sender = later(SIGWINCH, 100ms);
    EXPECT_EQ(waitUntilReady(pipe.fds[0], POLLIN, 400), WaitResult::TIMED_OUT);
    sender.join();
    EXPECT_GE(recorder.calls, 3);
    EXPECT_EQ(recorder.signals, SIGNAL_RESIZE);
}

// A FIFO log opened before any writer: the open does not wait, a read waits for the writer's
// bytes, and a break cuts the read short.
TEST_F(ProcessTest, AFifoIsOpenedAtOnceAndItsReadIsInterruptible) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("logtally-fifo-" + std::to_string(getpid()));
    std::filesystem::create_directory(dir);
    const std::string fifo = (dir / "LOG").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto files = makePosixFileSystem();
    const auto start = Clock::now();
    auto input = files->openForReading(fifo);
    EXPECT_LT(Clock::now() - start, 100ms);

    std::thread writer([&] {
        std::this_thread::sleep_for(30ms);
        const int fd = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "S1\r\n", 4), 4);
        close(fd);
    });
    char buffer[16];
    EXPECT_EQ(input->read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "S1\r\n");
    writer.join();
    EXPECT_EQ(input->read(buffer, sizeof buffer), 0u); // the writer has gone: the end

    auto waiting = files->openForReading(fifo);
    std::thread sender = later(SIGINT, 50ms);
    EXPECT_THROW(waiting->read(buffer, sizeof buffer), BreakRequest);
    sender.join();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace logtally
