// Batch mode on a terminal: the terminal stays as the shell left it (cooked, echoing), no
// screen is drawn, and only a failure's line reaches it, so a batch run started by hand or
// from a terminal-bound script behaves as any command-line tool does.
#include "tests/e2e/pty_harness.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

e2e::ProgramOptions batchIn(const testsupport::TempDir& dir, std::vector<std::string> arguments) {
    e2e::ProgramOptions options;
    options.program = LOGTALLY_BIN;
    options.arguments = std::move(arguments);
    options.workingDirectory = dir.path();
    return options;
}

void expectCooked(const e2e::PtyProgram& program) {
    const termios modes = program.terminalModes();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_NE(modes.c_iflag & ICRNL, 0u);
}

const std::string CONNECT = "C    251010   W1ABC  on port 1";
const std::string DOWNLOAD = "M    251011D  FILE1.ZIP";
const std::string DISCONNECT = "X    251025   W1ABC";

// The log typed on the terminal as standard input: while the run waits for it the terminal
// is in the shell's cooked mode, with its own echo and line editing, and Ctrl+D ends it.
TEST(BatchOnATerminal, ReadsTheLogTypedThereAndLeavesTheTerminalCooked) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(batchIn(dir, {"-o", "OUT.DAT", "-"}));
    program.type(CONNECT + "\n");
    ASSERT_TRUE(program.waitForText(CONNECT)) << "the terminal's own echo";
    expectCooked(program);
    program.type(DOWNLOAD + "\n" + DISCONNECT + "\n\x04");
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus(), 0);
    expectCooked(program);
    EXPECT_EQ(program.transcript(), CONNECT + "\r\n" + DOWNLOAD + "\r\n" + DISCONNECT + "\r\n")
        << "nothing but the echo: no screen, no escape sequence, no bell";
    EXPECT_EQ(dir.read("OUT.DAT"), "\"START\"\r\n\"W1ABC\",1,1,0,15,0,0,0,0,0,0\r\n"
                                   "\"END\",1,1,0,15,0,0,0,0,0,0\r\n");
}

TEST(BatchOnATerminal, WritesNothingThereButAFailuresLine) {
    testsupport::TempDir dir;
    dir.write("BBS.LOG", CONNECT + "\r\n" + DISCONNECT + "\r\n");
    {
        e2e::PtyProgram program(batchIn(dir, {"-o", "OUT.DAT", "BBS.LOG"}));
        ASSERT_TRUE(program.waitForExit());
        EXPECT_EQ(program.exitStatus(), 0);
        EXPECT_EQ(program.transcript(), "");
        expectCooked(program);
    }
    {
        e2e::PtyProgram program(batchIn(dir, {"-o", "OUT.DAT", "NOPE.LOG"}));
        ASSERT_TRUE(program.waitForExit());
        EXPECT_EQ(program.exitStatus(), 1);
        EXPECT_EQ(program.transcript(), "logtally: NOPE.LOG: FILE NOT FOUND (error 53)\r\n");
        expectCooked(program);
    }
}

} // namespace
