// The scripted logtally (standard input and output not terminals) and what ends it from
// outside: SIGINT at a question and during a pass, within the break's bound, and the final
// screen dump to an output that cannot take it.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::TempDir;

constexpr auto BREAK_BOUND = 500ms;

// logtally with standard input a pipe that the test keeps open (so a question can wait for
// more), standard output the named file, a pipe (empty name) or closed ("-"), and standard
// error captured.
class ScriptedRun {
public:
    ScriptedRun(const TempDir& dir, const std::string& output) {
        int in[2];
        int out[2];
        int err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(err[1], 2);
            if (output.empty()) {
                dup2(out[1], 1);
            } else if (output == "-") {
                close(1);
            } else {
                const int fd = open(output.c_str(), O_WRONLY);
                if (fd < 0)
                    _exit(125);
                dup2(fd, 1);
                close(fd);
            }
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            if (chdir(dir.path().c_str()) != 0)
                _exit(126);
            ::signal(SIGINT, SIG_DFL);
            execl(LOGTALLY_BIN, LOGTALLY_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
    }
    ~ScriptedRun() {
        if (status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeInput();
        close(output_);
        close(errors_);
    }
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

    void type(const std::string& keys) {
        ASSERT_EQ(write(input_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void closeInput() {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }
    void sendSignal(int number) { kill(pid_, number); }

    // Waits for the end, reading its output and errors meanwhile; the exit status, or
    // 128 + signal, or -1 when it has not ended in time.
    int wait(std::chrono::milliseconds timeout = 10000ms) {
        const auto deadline = Clock::now() + timeout;
        while (status_ < 0 && Clock::now() < deadline) {
            drain(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        drain(0);
        return status_;
    }
    const std::string& output() const { return outputText_; }
    const std::string& errors() const { return errorText_; }

private:
    void drain(int timeoutMs) {
        pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0)
            return;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? outputText_ : errorText_).append(buffer, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string outputText_;
    std::string errorText_;
};

// The program takes a moment to start and reach the question or the read.
void settle() {
    std::this_thread::sleep_for(200ms);
}

// The dump is the scripted run's only output: when it cannot be written, the run says so in
// one line and fails, although its files were written.
TEST(ScriptedSignals, ScreenDumpThatCannotBeWritten) {
    const struct {
        const char* output;
        const char* line;
    } cases[] = {
        {"/dev/full", "logtally: standard output: No space left on device\n"},
        {"-", "logtally: standard output: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        TempDir dir;
        dir.write("LOG.TXT", "S1225050800I  System start\r\n");
        ScriptedRun run(dir, c.output);
        run.type("OUT.DAT\nn\nl\nLOG.TXT\nn\n");
        run.closeInput();
        EXPECT_EQ(run.wait(), 1);
        EXPECT_EQ(run.errors(), c.line);
        EXPECT_EQ(testsupport::readFile(dir / "OUT.DAT").substr(0, 9), "\"START\"\r\n");
    }
}

// A closed standard output is not reused for a file the run opens: the data file gets the
// data, not the screen.
TEST(ScriptedSignals, ClosedOutputIsNotTakenByAFile) {
    TempDir dir;
    dir.write("LOG.TXT", "S1225050800I  System start\r\n");
    ScriptedRun run(dir, "-");
    run.type("OUT.DAT\nn\nl\nLOG.TXT\nn\n");
    run.closeInput();
    EXPECT_EQ(run.wait(), 1);
    const std::string data = testsupport::readFile(dir / "OUT.DAT");
    EXPECT_EQ(data.find("Please enter"), std::string::npos) << data;
    EXPECT_EQ(data.find("WORKING"), std::string::npos) << data;
}

// SIGINT while a scripted question waits for its next byte, and while the pass waits for a
// FIFO log that never gets a writer: "*Break*" in the dump, 130, within the bound.
TEST(ScriptedSignals, SigintAtAQuestionAndDuringAPass) {
    const struct {
        const char* typed;
        int breakRow;
    } cases[] = {
        {"OUT.DAT\n", 10},                    // at the up/downloads question
        {"OUT.DAT\nn\nl\nLOG.FIFO\n", 12},    // in the open of the FIFO log
        {"OUT.DAT\nn\nl\nLOG.FIFO\nN\n", 12}, // the same, with an answer waiting unread
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir dir;
        ASSERT_EQ(mkfifo((dir / "LOG.FIFO").c_str(), 0600), 0);
        ScriptedRun run(dir, "");
        run.type(c.typed);
        settle();
        const auto start = Clock::now();
        run.sendSignal(SIGINT);
        EXPECT_EQ(run.wait(), 130);
        EXPECT_LT(Clock::now() - start, BREAK_BOUND);
        EXPECT_EQ(testsupport::dumpRow(run.output(), c.breakRow), "*Break*") << run.output();
        EXPECT_EQ(run.errors(), "");
        EXPECT_FALSE(dir.exists("OUT.DAT"));
    }
}

} // namespace
