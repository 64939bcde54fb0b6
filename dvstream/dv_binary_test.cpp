// The shipped programs run as a user runs them: stdout to a file or to /dev/full.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    // No finished child gives -1: an exit gives 0 to 255 and a signal gives 128 or more.
    int status = -1;
    std::string output;
    std::string errors; // standard error
};

// Reads through the descriptor the child inherited. Parent and child share one file offset, so
// after the child has written it stands at the end, and without the seek nothing would be read. A
// read error ends the loop like end of file and returns the text gathered so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Runs `program` with `args`, standard output to `stdoutPath` (a fresh temporary file when
// empty), and returns its exit status and, for the temporary file, what it wrote.
Outcome runProgram(const char* program, const std::vector<std::string>& args,
                   const std::string& stdoutPath = "") {
    // mkstemp writes the chosen name over the X's, so this must be a writable array, and the later
    // unlink depends on that changed name.
    char capture[] = "/tmp/dvstream-out-XXXXXX";
    int fd = -1;
    if (stdoutPath.empty()) {
        fd = mkstemp(capture);
    } else {
        fd = open(stdoutPath.c_str(), O_WRONLY);
    }
    char errorCapture[] = "/tmp/dvstream-err-XXXXXX";
    const int errorFd = mkstemp(errorCapture);
    EXPECT_GE(fd, 0);
    EXPECT_GE(errorFd, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(errorFd, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        execv(program, argv.data());
        // Reached only when execv fails. _exit leaves the stdio buffers copied from the test
        // process unflushed, so its pending output is not printed twice.
        _exit(127);
    }
    Outcome outcome;
    int raw = 0;
    waitpid(pid, &raw, 0);
    // A child killed by signal 11 gives 139, so a crash cannot pass for exit status 0.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // A caller's path was opened write-only, so there is nothing to read back, and the file is not
    // ours to remove.
    if (stdoutPath.empty()) {
        outcome.output = readAll(fd);
        unlink(capture);
    }
    outcome.errors = readAll(errorFd);
    unlink(errorCapture);
    close(errorFd);
    close(fd);
    return outcome;
}

const std::string REFUSAL = "This program requires DESQview version 2.00 or later.\r\n";

TEST(DvstreamBinary, RefusesWithoutDesqviewAndExitsZero) {
    // One, no and two arguments must all give the same refusal, and the count labels a failure.
    for (const auto& args : {std::vector<std::string>{"65"}, std::vector<std::string>{},
                             std::vector<std::string>{"7", "9"}}) {
        SCOPED_TRACE(args.size());
        const Outcome o = runProgram(DVSTREAM_BIN, args);
        EXPECT_EQ(o.output, REFUSAL);
        EXPECT_EQ(o.errors, "");
        EXPECT_EQ(o.status, 0);
    }
}

// Each write to /dev/full fails with ENOSPC, so the exit status is what shows that the line was
// lost.
TEST(DvstreamBinary, ExitsNonzeroWhenTheRefusalLineCannotBeWritten) {
    EXPECT_NE(runProgram(DVSTREAM_BIN, {}, "/dev/full").status, 0);
    EXPECT_NE(runProgram(DVSTREAM_BIN, {"65"}, "/dev/full").status, 0);
}

TEST(DvtraceBinary, ShowsTheCallsForTheVersionAsked) {
    // The cases go progressively further. Without --dv the trace stops after the INT 21 call, with
    // 0100 it adds a stream before the refusal, and with 201 it runs through to a plain EXIT 0.
    // There the argument $ff comes out as the last byte of the stream 1B 00 04 00 ED 40 88 FF.
    const struct {
        std::vector<std::string> args;
        const char* trace;
    } cases[] = {
        {{"65"},
         "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
         "STDOUT This program requires DESQview version 2.00 or later.\n"
         "EXIT 0\n"},
        {{"--dv", "0100", "65"},
         "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
         "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000100,00000006\n"
         "STREAM 1B 10 02 00 BC BE\n"
         "STDOUT This program requires DESQview version 2.00 or later.\n"
         "EXIT 0\n"},
        {{"--ax110b", "2", "--dv", "201", "$ff", "9"},
         "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
         "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
         "INT 15 AX=1112 BX=0001 CX=0000 DX=0000 ES=00C8\n"
         "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
         "INT 15 AX=110B BX=0002 CX=0000 DX=0000 ES=0000\n"
         "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000100,00000006\n"
         "STREAM 1B 10 02 00 BD BF\n"
         "INT 15 AX=1200 BX=0109 CX=0000 DX=0000 ES=0000 PUSHED=\n"
         "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
         "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
         "INT 15 AX=1200 BX=0500 CX=0000 DX=0000 ES=0000 PUSHED=10000110,00000008,00C80010\n"
         "STREAM 1B 00 04 00 ED 40 88 FF\n"
         "INT 15 AX=1200 BX=1300 CX=0000 DX=0000 ES=0000 PUSHED=00C80010\n"
         "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
         "INT 15 AX=1112 BX=0000 CX=0000 DX=0000 ES=00C8\n"
         "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000120,00000006\n"
         "STREAM 1B 10 02 00 BC BE\n"
         "INT 15 AX=1200 BX=0200 CX=0000 DX=0000 ES=0000 PUSHED=00D00020\n"
         "EXIT 0\n"},
        {{"--dv", "0200", "--", "--dv"}, nullptr}, // "--dv" is then the argument: sends 00h
    };
    for (const auto& c : cases) {
        // back() on an empty vector is undefined, hence the test for empty.
        SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
        const Outcome o = runProgram(DVTRACE_BIN, c.args);
        EXPECT_EQ(o.status, 0);
        // A null trace means that only one stream line is looked for, not the whole output.
        if (c.trace != nullptr) {
            EXPECT_EQ(o.output, c.trace);
        } else {
            EXPECT_NE(o.output.find("STREAM 1B 00 04 00 ED 40 88 00\n"), std::string::npos)
                << o.output;
        }
    }
}

TEST(DvtraceBinary, RejectsABadOptionValue) {
    // The bad values are a missing one, one of five digits and one that is not hexadecimal. Each
    // must stop the program before it traces anything, so standard output stays empty and the
    // usage text goes to standard error.
    for (const auto& args :
         {std::vector<std::string>{"--dv"}, std::vector<std::string>{"--dv", "12345"},
          std::vector<std::string>{"--ax110b", "xyz", "65"}}) {
        SCOPED_TRACE(args.back());
        const Outcome o = runProgram(DVTRACE_BIN, args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.output, "");
        EXPECT_NE(o.errors.find("usage: dvtrace [--dv HEX] [--ax110b HEX] [ARG...]"),
                  std::string::npos);
    }
}

} // namespace
