// The real logtally on a pseudo-terminal: the banner, the start questions and the answers as
// the operator sees them, and the terminal handed back in cooked mode on every way out.
#include "tests/e2e/dialogue_texts.h"
#include "tests/e2e/pty_harness.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Terminal colour numbers (SGR order), as the PC palette's colours must appear.
constexpr int T_RED = 1;
constexpr int T_BLUE = 4;
constexpr int T_CYAN = 6;
constexpr int T_WHITE = 7; // the PC's light grey
constexpr int T_BLACK = 0;
constexpr int T_BRIGHT_GREEN = 10;

using namespace e2e::dialogue;

e2e::ProgramOptions logtallyIn(const testsupport::TempDir& dir, int rows = 25, int columns = 80) {
    e2e::ProgramOptions options;
    options.program = LOGTALLY_BIN;
    options.workingDirectory = dir.path();
    options.rows = rows;
    options.columns = columns;
    return options;
}

void expectCookedAndShown(const e2e::PtyProgram& program) {
    const termios modes = program.terminalModes();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_NE(modes.c_iflag & ICRNL, 0u);
    EXPECT_TRUE(program.terminal().cursorVisible());
    EXPECT_FALSE(program.terminal().alternateScreen());
}

void expectRowColours(const e2e::VirtualTerminal& vt, int row, int foreground, int background,
                      int columns) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    for (int column = 1; column <= columns; ++column) {
        const e2e::CellView cell = vt.cell(row, column);
        ASSERT_EQ(cell.foreground, foreground) << "column " << column;
        ASSERT_EQ(cell.background, background) << "column " << column;
    }
}

TEST(StartDialogueTest, BannerQuestionsAnswersAndTheEnd) {
    testsupport::TempDir dir;
    dir.write("empty.log", "");
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();

    ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << vt.dump();
    // The banner: four title rows blue on light grey, three notice rows red on cyan (the
    // background 11 shows as 3), each 64 columns wide; the rest in light green on black.
    for (int row = 1; row <= 4; ++row)
        expectRowColours(vt, row, T_BLUE, T_WHITE, 64);
    for (int row = 5; row <= 7; ++row)
        expectRowColours(vt, row, T_RED, T_CYAN, 64);
    EXPECT_EQ(vt.cell(2, 65).background, T_BLACK);
    EXPECT_EQ(vt.rowText(1), "");
    EXPECT_NE(vt.rowText(2).find("logtally"), std::string::npos);
    // The notice rows: the MIT licence of the logtally project, as the file LICENSE gives it.
    EXPECT_EQ(vt.rowText(5), "   Copyright (c) 2026 the logtally project.");
    EXPECT_EQ(vt.rowText(6), "   Released under the MIT licence: free to use, copy and change.");
    EXPECT_EQ(vt.rowText(7), "   No warranty of any kind; see the file LICENSE for the terms.");
    EXPECT_GE(vt.bells(), 1);
    EXPECT_EQ(vt.rowText(8), OUTPUT_QUESTION);
    EXPECT_EQ(vt.cell(8, 1).foreground, T_BRIGHT_GREEN);
    EXPECT_EQ(vt.cell(8, 1).background, T_BLACK);
    EXPECT_EQ(vt.cursorRow(), 8);
    EXPECT_EQ(vt.cursorColumn(), 32); // after "? "

    // Raw while a question waits: the typed line is echoed by the program, not the terminal.
    EXPECT_EQ(program.terminalModes().c_lflag & (ICANON | ECHO), 0u);
    program.type("out.dat\r");
    ASSERT_TRUE(program.waitForText(UPDOWN_QUESTION)) << vt.dump();
    EXPECT_EQ(vt.rowText(8), std::string(OUTPUT_QUESTION) + " out.dat");
    EXPECT_EQ(vt.rowText(9), UPDOWN_QUESTION);

    program.type("a,b\r");
    ASSERT_TRUE(program.waitForText("Redo from start")) << vt.dump();
    ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
        return t.rowText(12) == UPDOWN_QUESTION;
    })) << vt.dump();
    EXPECT_EQ(vt.rowText(9), std::string(UPDOWN_QUESTION) + " a,b");
    EXPECT_EQ(vt.rowText(11), "Redo from start");

    program.type("n\r");
    ASSERT_TRUE(program.waitForText(INPUT_QUESTION)) << vt.dump();
    EXPECT_EQ(vt.findRow(INPUT_QUESTION), 13);
    program.type("x\r"); // no such choice: asked again on the next row, with no message
    ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
        return t.rowText(14) == INPUT_QUESTION;
    })) << vt.dump();
    EXPECT_EQ(vt.rowText(13), std::string(INPUT_QUESTION) + " x");

    program.type("L\r");
    ASSERT_TRUE(program.waitForText(LOG_QUESTION)) << vt.dump();
    program.type("empty.log\r");
    ASSERT_TRUE(program.waitForText(CHOICE_QUESTION)) << vt.dump();
    EXPECT_EQ(vt.rowText(23), PRINTER_LINE);
    EXPECT_EQ(vt.rowText(24), CHOICE_QUESTION);

    program.type("N\r");
    ASSERT_TRUE(program.waitForExit()) << vt.dump();
    EXPECT_EQ(program.exitStatus(), 0);
    expectCookedAndShown(program);
    // The last screen stays (the answer's line end scrolled it by one row); the shell's
    // prompt comes below it.
    EXPECT_EQ(vt.rowText(22), PRINTER_LINE);
    EXPECT_EQ(vt.rowText(23), std::string(CHOICE_QUESTION) + " N");
    EXPECT_EQ(vt.cursorRow(), 24);
    EXPECT_EQ(vt.cursorColumn(), 1);
    EXPECT_TRUE(dir.exists("out.dat"));
}

TEST(StartDialogueTest, CtrlCAtAQuestionBreaks) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << program.terminal().dump();
    program.type("abc\x03");
    ASSERT_TRUE(program.waitForExit()) << program.terminal().dump();
    EXPECT_EQ(program.exitStatus(), 130);
    EXPECT_EQ(program.terminal().rowText(9), "*Break*");
    expectCookedAndShown(program);
    EXPECT_FALSE(dir.exists("out.dat"));
}

// Editing keys as a terminal sends them reach the line editor.
TEST(StartDialogueTest, EditingKeysOfTheTerminal) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << vt.dump();
    // "outdat", Left x3, Insert, ".", Home, Delete, Insert, "O", End, Backspace, "T"
    program.type("outdat\x1b[D\x1b[D\x1b[D\x1b[2~.\x1b[H\x1b[3~\x1b[2~O\x1b[F\x7fT");
    ASSERT_TRUE(program.waitForText("? Out.daT")) << vt.dump();
    EXPECT_EQ(vt.cursorColumn(), 32 + 7);
    program.type("\x1b"); // Escape alone erases the line
    ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
        return t.rowText(8) == OUTPUT_QUESTION;
    })) << vt.dump();
    program.type("x\r");
    ASSERT_TRUE(program.waitForText(UPDOWN_QUESTION)) << vt.dump();
    EXPECT_EQ(vt.rowText(8), std::string(OUTPUT_QUESTION) + " x");
}

// A smaller window shows the part of the screen around the cursor, drawn again at each new
// size; it moves with the cursor, across and down, only when the cursor leaves it.
TEST(StartDialogueTest, ResizedWhileAQuestionWaits) {
    testsupport::TempDir dir;
    e2e::PtyProgram program(logtallyIn(dir));
    const e2e::VirtualTerminal& vt = program.terminal();
    ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << vt.dump();
    const e2e::Snapshot whole = vt.snapshot();
    program.resize(10, 40);
    // The next frame is a full redraw (it clears the terminal first).
    ASSERT_EQ(program.fullRedraws(), 1);
    ASSERT_TRUE(program.waitUntil([&](const e2e::VirtualTerminal&) {
        return program.fullRedraws() == 2;
    })) << vt.dump();
    ASSERT_TRUE(
        program.waitUntil([](const e2e::VirtualTerminal& t) { return t.cursorRow() == 8; }));
    // The cursor (row 8, column 32) is inside the corner's part: that is what is shown.
    EXPECT_EQ(vt.differencesFrom(whole, 1, 1), "");
    EXPECT_EQ(vt.cursorColumn(), 32);
    EXPECT_EQ(vt.cell(2, 40).background, T_WHITE);
    EXPECT_EQ(vt.cell(5, 40).background, T_CYAN);

    // The next question ends at column 47: the part moves right just far enough for the
    // cursor, so the window's columns 1-40 show the screen's columns 9-48.
    program.type("y\r");
    ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
        return t.rowText(9) == "ish to print out up/downloads? (y/N) ?" && t.cursorRow() == 9 &&
               t.cursorColumn() == 40;
    })) << vt.dump();
    EXPECT_EQ(vt.rowText(8), "nter OUTPUT filename ? y");
    EXPECT_EQ(vt.cell(2, 1).background, T_WHITE);
    EXPECT_EQ(vt.cell(2, 40).background, T_WHITE);

    program.resize(25, 80);
    ASSERT_TRUE(program.waitUntil([](const e2e::VirtualTerminal& t) {
        return t.rowText(9) == UPDOWN_QUESTION && t.cursorColumn() == 48;
    })) << vt.dump();
    EXPECT_EQ(vt.rowText(8), std::string(OUTPUT_QUESTION) + " y");
}

// A fatal signal still hands the terminal back in cooked mode, then ends the program with
// that signal.
TEST(StartDialogueTest, TerminatedWhileAQuestionWaits) {
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        testsupport::TempDir dir;
        e2e::PtyProgram program(logtallyIn(dir));
        ASSERT_TRUE(program.waitForText(OUTPUT_QUESTION)) << program.terminal().dump();
        ASSERT_EQ(program.terminalModes().c_lflag & ICANON, 0u);
        program.sendSignal(number);
        ASSERT_TRUE(program.waitForExit());
        EXPECT_EQ(program.exitStatus(), 128 + number);
        expectCookedAndShown(program);
    }
}

} // namespace
