#include "logtally/textio/console/terminal.h"

#include "logtally/textio/console/renderer.h"
#include "logtally/textio/console/terminal_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace logtally {
namespace {

// ------------------------------------------------------------------ renderer

TEST(RenderDiffTest, NothingChangedWritesNothing) {
    Screen a;
    a.putText("hello");
    Screen b = a;
    b.pendingBells = 3; // bells are the display's business
    EXPECT_EQ(renderDiff(a, b), "");
}

TEST(RenderDiffTest, OneChangedCell) {
    Screen a;
    a.moveCursor(3, 6);
    Screen b = a;
    b.cellAt(3, 5).ch = 'X';
    // The cursor already stands at 3,6 after the character: no second move.
    EXPECT_EQ(renderDiff(a, b), "\x1b[?25l\x1b[3;5H\x1b[0;37;40mX\x1b[0m\x1b[?25h");
}

TEST(RenderDiffTest, CursorMoveAlone) {
    Screen a;
    Screen b = a;
    b.moveCursor(25, 80);
    EXPECT_EQ(renderDiff(a, b), "\x1b[25;80H");
    b.moveCursor(2, 80);
    b.putByte('z'); // column 81: shown on the last column
    const std::string out = renderDiff(a, b);
    EXPECT_EQ(out.substr(out.size() - 13), "\x1b[2;80H\x1b[?25h") << out;
}

// A run of changed cells in one colour needs one move and one SGR; a colour change needs
// only the parameters that changed.
TEST(RenderDiffTest, MovesAndRenditionsOnlyWhereNeeded) {
    Screen a;
    Screen b;
    b.moveCursor(2, 1);
    b.putText("abcdefghij");
    b.setColours(7, 1);
    b.putText("kl");
    b.setColours(20, 1);
    b.putText("m");
    b.setColours(12, 9);
    b.putText("n");
    b.setColours(14, 6);
    b.putText("o");
    // The PC's blue (1) is the terminal's colour 4, its red (4) the terminal's 1, its brown (6)
    // the terminal's 3; 8-15 are the bright forms, and backgrounds show only 0-7.
    const std::string out = renderDiff(a, b);
    EXPECT_EQ(out, "\x1b[?25l\x1b[2;1H\x1b[0;37;40mabcdefghij\x1b[44mkl\x1b[5;31mm\x1b[25;91mn"
                   "\x1b[93;43mo\x1b[0m\x1b[?25h");
}

TEST(RenderDiffTest, ClippedToTheTerminalSize) {
    Screen a;
    Screen b;
    b.moveCursor(2, 9);
    b.putText("abcdef"); // columns 9-14 on a 10-column terminal: 9 and 10 fit
    b.moveCursor(12, 1);
    b.putText("gone"); // below a 10-row terminal
    b.moveCursor(20, 40);
    const std::string out = renderDiff(a, b, 10, 10);
    EXPECT_EQ(out, "\x1b[?25l\x1b[2;9H\x1b[0;37;40mab\x1b[0m\x1b[10;10H\x1b[?25h");
}

// Writing the terminal's last column leaves its cursor waiting to wrap: the next row needs a
// move of its own.
TEST(RenderDiffTest, NoRelianceOnAutoWrap) {
    Screen a;
    Screen b;
    b.moveCursor(1, 80);
    b.putText("xy");
    const std::string out = renderDiff(a, b);
    EXPECT_NE(out.find("x\x1b[2;1Hy"), std::string::npos) << out;
}

// The renderer's own sequences taken out: CSI, parameters (digits, ';', '?'), final letter.
std::string withoutSequences(const std::string& out) {
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) ||
                                      out[j] == ';' || out[j] == '?'))
                ++j;
            if (j < out.size() && std::string_view("HJlhm").find(out[j]) != std::string::npos) {
                i = j;
                continue;
            }
        }
        text.push_back(out[i]);
    }
    return text;
}

// What is left of a frame without its own sequences must be free of control bytes.
TEST(RenderDiffTest, ScreenBytesNeverBecomeControls) {
    Screen blank;
    Screen b;
    for (int i = 0; i < 256; ++i)
        b.cellAt(1 + i / 80, 1 + i % 80).ch = static_cast<unsigned char>(i);
    for (const std::string& out : {renderDiff(blank, b), renderFull(b)}) {
        for (char c : withoutSequences(out)) {
            const auto u = static_cast<unsigned char>(c);
            ASSERT_FALSE(u < 0x20 || u == 0x7F) << "control byte " << static_cast<int>(u);
        }
    }
}

TEST(RenderFullTest, ClearsThenDrawsEveryCellThatFits) {
    Screen b;
    b.cellAt(1, 2).ch = 'Q';
    const std::string out = renderFull(b, 2, 3);
    EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[?25l\x1b[1;1H\x1b[0;37;40m Q \x1b[2;1H   \x1b[0m"
                   "\x1b[1;1H\x1b[?25h");
}

// ------------------------------------------------------------------ the view of a terminal

TerminalView viewOf(int rows, int columns, int top = 1, int left = 1) {
    TerminalView view;
    view.rows = rows;
    view.columns = columns;
    view.top = top;
    view.left = left;
    return view;
}

// The part shown moves only when the cursor leaves it, and only as far as it must; it stays
// within the screen, and a terminal of 80x25 or more shows the screen from its corner.
TEST(FollowCursorTest, MovesOnlyWhenTheCursorLeaves) {
    const struct {
        int rows, columns, top, left; // the terminal and the view before
        int cursorRow, cursorColumn;  // the screen's cursor
        int expectTop, expectLeft;
    } cases[] = {
        {15, 60, 1, 1, 8, 32, 1, 1},    // inside: nothing moves
        {15, 60, 1, 1, 16, 1, 2, 1},    // one row below: one row down
        {15, 60, 1, 1, 24, 67, 10, 8},  // the output question
        {15, 60, 1, 1, 24, 81, 10, 21}, // a filled row counts as its last column
        {15, 60, 10, 8, 12, 30, 10, 8}, // back inside: nothing moves
        {15, 60, 10, 8, 1, 1, 1, 1},    // after a clear: back to the corner
        {15, 60, 10, 8, 24, 5, 10, 5},  // left of it: just far enough
        {10, 40, 30, 70, 8, 32, 8, 32}, // kept within the screen, then to the cursor
        {25, 80, 1, 1, 25, 80, 1, 1},   // the whole screen fits
        {40, 100, 5, 9, 24, 67, 1, 1},  // grown past the screen: the corner again
        {20, 100, 1, 1, 24, 67, 5, 1},  // only the rows are short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns << " cursor " << c.cursorRow
                                          << "," << c.cursorColumn);
        Screen screen;
        if (c.cursorColumn > SCREEN_COLUMNS) {
            screen.moveCursor(c.cursorRow, 1);
            screen.putText(std::string(80, 'x'));
        } else {
            screen.moveCursor(c.cursorRow, c.cursorColumn);
        }
        const TerminalView view = followCursor(viewOf(c.rows, c.columns, c.top, c.left), screen);
        EXPECT_EQ(view.top, c.expectTop);
        EXPECT_EQ(view.left, c.expectLeft);
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_EQ(view.columns, c.columns);
    }
}

// The frame of a view: each terminal cell shows the screen cell at its place in the view,
// and the cursor stands where the screen's cursor is seen.
TEST(RenderViewTest, FullFrameOfAPart) {
    Screen screen;
    screen.moveCursor(20, 30);
    screen.putText("AB");
    const std::string frame = renderFull(screen, viewOf(15, 60, 10, 21));
    // Screen row 20 is terminal row 11; screen column 30 is terminal column 10.
    EXPECT_NE(frame.find("\x1b[11;1H         AB  "), std::string::npos) << frame;
    EXPECT_NE(frame.find("\x1b[11;12H"), std::string::npos) << frame; // the cursor after B
    EXPECT_EQ(frame.find("\x1b[16;"), std::string::npos) << frame;    // nothing below row 15
    EXPECT_EQ(frame.find(";61H"), std::string::npos) << frame;        // nor right of column 60
}

// After the view moved, only the terminal cells whose shown screen cell changed are drawn.
TEST(RenderViewTest, DifferenceAfterTheViewMoved) {
    Screen screen;
    screen.moveCursor(1, 1);
    screen.putText("abc");
    screen.moveCursor(2, 1);
    screen.putText("abc");
    screen.moveCursor(3, 1);
    const TerminalView before = viewOf(2, 60, 1, 1);
    const TerminalView after = followCursor(before, screen);
    ASSERT_EQ(after.top, 2);
    const std::string frame = renderDiff(screen, before, screen, after);
    // Terminal row 1 showed "abc" and shows "abc" again (screen row 2): not drawn. Row 2
    // showed "abc" and now shows the blank row 3: three blanks.
    EXPECT_EQ(frame.find('a'), std::string::npos) << frame;
    EXPECT_NE(frame.find("\x1b[2;1H\x1b[0;37;40m   \x1b[0m"), std::string::npos) << frame;
    EXPECT_NE(frame.find("\x1b[2;1H\x1b[?25h"), std::string::npos) << frame;
}

// Without colour the same characters in the same places, and no SGR but the reset and the
// blink.
TEST(RenderViewTest, NoColourSendsNoColourSequences) {
    Screen screen;
    screen.setColours(1, 7);
    screen.putText("banner");
    screen.setColours(20, 0); // blinking red
    screen.putText("!");
    TerminalView plain = viewOf(25, 80);
    plain.colour = false;
    const std::string coloured = renderFull(screen, viewOf(25, 80));
    const std::string frame = renderFull(screen, plain);
    EXPECT_NE(coloured.find("\x1b[0;34;47mbanner\x1b[5;31;40m!"), std::string::npos) << coloured;
    EXPECT_NE(frame.find("\x1b[0mbanner\x1b[5m!"), std::string::npos) << frame;
    for (std::size_t at = frame.find("\x1b["); at != std::string::npos;
         at = frame.find("\x1b[", at + 1)) {
        const std::size_t end = frame.find_first_not_of("0123456789;?", at + 2);
        ASSERT_NE(end, std::string::npos);
        if (frame[end] != 'm')
            continue;
        std::string parameters = frame.substr(at + 2, end - at - 2);
        EXPECT_TRUE(parameters == "0" || parameters == "5" || parameters == "25") << parameters;
    }
}

// ------------------------------------------------------------------ keys

TEST(DecodeTerminalKeyTest, Keys) {
    struct Case {
        std::string bytes;
        bool atEnd;
        std::size_t used;
        int code;
    };
    const Case cases[] = {
        {"\r", false, 1, 0x0D},
        {"a", false, 1, 'a'},
        {"\x7f", false, 1, 0x08},
        {"\x08", false, 1, 0x08},
        {"\x1b[3~", false, 4, 0x7F},
        {"\x1b[D", false, 3, 0x1D},
        {"\x1b[C", false, 3, 0x1C},
        {"\x1bOD", false, 3, 0x1D},
        {"\x1bOC", false, 3, 0x1C},
        {"\x1b[H", false, 3, 0x0B},
        {"\x1bOH", false, 3, 0x0B},
        {"\x1b[1~", false, 4, 0x0B},
        {"\x1b[7~", false, 4, 0x0B},
        {"\x1b[F", false, 3, 0x0E},
        {"\x1bOF", false, 3, 0x0E},
        {"\x1b[4~", false, 4, 0x0E},
        {"\x1b[8~", false, 4, 0x0E},
        {"\x1b[1;5D", false, 6, 0x02},
        {"\x1b[1;5C", false, 6, 0x06},
        {"\x1b[1;5F", false, 6, 0x05},
        {"\x1b[4;5~", false, 6, 0x05},
        {"\x1b[1;2D", false, 6, 0x1D}, // Shift+Left: plain Left
        {"\x1b[2~", false, 4, 0x12},
        {"\t", false, 1, 0x09},
        {"\x03", false, 1, 0x03},
        {"\x02", false, 1, 0x02},
        {"\x15", false, 1, 0x15},
        {"\xc3", false, 1, 0xC3},
        {"\x1b", true, 1, 0x15},         // Escape alone
        {"\x1b", false, 0, KEY_IGNORED}, // wait for more
        {"\x1b[", false, 0, KEY_IGNORED},
        {"\x1b[1;5", false, 0, KEY_IGNORED},
        {"\x1bO", false, 0, KEY_IGNORED},
        {"\x1b[1;5", true, 5, KEY_IGNORED}, // cut off for good: dropped
        {"\x1b\x1b[D", false, 1, 0x15},
        {"\x1bOP", false, 3, KEY_IGNORED},   // F1
        {"\x1b[15~", false, 5, KEY_IGNORED}, // F5
        {"\x1b[[A", false, 4, KEY_IGNORED},  // F1 of the Linux console
        {"\x1b[A", false, 3, KEY_IGNORED},   // Up
        {"\x1b[6~", false, 4, KEY_IGNORED},  // Page Down
        {"\x1b[200~", false, 6, KEY_IGNORED},
        {"\x1b[<0;3;4M", false, 9, KEY_IGNORED},
        {"\x1bx", false, 2, KEY_IGNORED},   // Alt+x
        {"\x1b[\r", false, 2, KEY_IGNORED}, // broken off; the CR is a key of its own
        {"\x1b[D\x1b[C", false, 3, 0x1D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + (c.atEnd ? " at end" : ""));
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        const DecodedKey key = decodeTerminalKey(bytes, c.bytes.size(), c.atEnd);
        EXPECT_EQ(key.used, c.used);
        EXPECT_EQ(key.code, c.code);
    }
}

TEST(DecodeTerminalKeyTest, OverlongSequenceIsDropped) {
    std::string junk = "\x1b[" + std::string(100, '1');
    const auto* bytes = reinterpret_cast<const unsigned char*>(junk.data());
    const DecodedKey key = decodeTerminalKey(bytes, junk.size(), false);
    EXPECT_GT(key.used, 0u);
    EXPECT_LE(key.used, 40u);
    EXPECT_EQ(key.code, KEY_IGNORED);
}

// ------------------------------------------------------------------ the session on pipes

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (pipe(fds) != 0)
            std::abort();
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fds[0] >= 0)
            close(fds[0]);
        fds[0] = -1;
    }
    void closeWrite() {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
    void put(const std::string& bytes) {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string takeAll() {
        closeWrite();
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
};

TEST(ScriptedSessionTest, InputBytesAreKeysAndEndIsBreak) {
    Pipe in;
    Pipe out;
    in.put("ab\r\nc\rd\n\r\r\n\x1b[D\x03");
    in.closeWrite();
    ConsoleSession session(in.fds[0], out.fds[1]);
    Keyboard& keys = session.keyboard();
    const int expected[] = {'a',  'b',  0x0D, 'c', 0x0D, 'd',       0x0D,     0x0D,
                            0x0D, 0x1B, '[',  'D', 0x03, KEY_BREAK, KEY_BREAK};
    for (int code : expected)
        EXPECT_EQ(keys.readKey(), code);
    Screen screen;
    session.finish(screen);
}

// Nothing but the final dump reaches a standard output that is not a terminal: no escape
// sequence, no bell; rows without trailing blanks, code page 437 as UTF-8.
TEST(ScriptedSessionTest, FinishWritesTheRowsAsText) {
    Pipe in;
    Pipe out;
    in.closeWrite();
    Screen screen;
    {
        ConsoleSession session(in.fds[0], out.fds[1]);
        screen.putText("Hello  ");
        screen.newLine();
        screen.putText("\x80t\xb3");
        screen.cellAt(3, 2).ch = 0x1B;
        screen.soundBell();
        session.display().update(screen);
        session.display().flush(screen);
        screen.moveCursor(25, 1);
        screen.putText("end");
        session.finish(screen);
        session.finish(screen); // a second call writes nothing more
    }
    std::string expected = "Hello\n\u00C7t\u2502\n \u2190\n";
    for (int row = 4; row <= 24; ++row)
        expected += "\n";
    expected += "end\n";
    EXPECT_EQ(out.takeAll(), expected);
}

// A dump that cannot be written is reported, with errno telling why.
TEST(ScriptedSessionTest, FinishReportsADumpThatCannotBeWritten) {
    Pipe in;
    in.closeWrite();
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Screen screen;
    {
        ConsoleSession session(in.fds[0], full);
        screen.putText("lost");
        errno = 0;
        EXPECT_FALSE(session.finish(screen));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_TRUE(session.finish(screen)); // once only
    }
    close(full);
}

// ------------------------------------------------------------------ the session on a pty

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            std::abort();
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            std::abort();
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
    }
    ~Pty() {
        close(slave);
        close(master);
    }
    // What the program wrote, read until `needle` appears (bounded).
    std::string readUntil(const std::string& needle, int timeoutMs = 3000) {
        std::string seen;
        for (int waited = 0; seen.find(needle) == std::string::npos && waited < timeoutMs;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                waited += 50;
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    tcflag_t localFlags() const {
        termios t{};
        tcgetattr(slave, &t);
        return t.c_lflag;
    }
    cc_t controlCharacter(int which) const {
        termios t{};
        tcgetattr(slave, &t);
        return t.c_cc[which];
    }
};

TEST(TerminalSessionTest, RawWhileRunningCookedAfterFinish) {
    Pty pty;
    ASSERT_NE(pty.localFlags() & ICANON, 0u);
    Screen screen;
    {
        ConsoleSession session(pty.slave, pty.slave);
        // Keys one at a time without echo; Ctrl+C and Ctrl+Z stay signals (so they act also
        // during work), the quit key is switched off so that Ctrl+\ is a key, and the keys
        // typed ahead survive a break or suspend key.
        EXPECT_EQ(pty.localFlags() & (ICANON | ECHO | IEXTEN | ISIG | NOFLSH), ISIG | NOFLSH);
        EXPECT_EQ(pty.controlCharacter(VQUIT), _POSIX_VDISABLE);
        EXPECT_EQ(pty.controlCharacter(VINTR), 0x03);

        screen.putText("Question? ");
        screen.soundBell();
        session.display().flush(screen);
        const std::string frame = pty.readUntil("\a");
        EXPECT_NE(frame.find("\x1b[2J"), std::string::npos); // the first frame is full
        EXPECT_NE(frame.find("Question? "), std::string::npos);
        EXPECT_EQ(frame.find("\x1b[?1049"), std::string::npos); // never the alternate screen
        EXPECT_FALSE(screen.changed);
        EXPECT_EQ(screen.pendingBells, 0);

        pty.type("x\x1b[D\x7f\x1b[1;5C\r\x1c");
        Keyboard& keys = session.keyboard();
        const int expected[] = {'x', 0x1D, 0x08, 0x06, 0x0D, 0x1C};
        for (int code : expected)
            EXPECT_EQ(keys.readKey(), code);

        pty.type("\x1b"); // Escape alone, after the short wait
        EXPECT_EQ(keys.readKey(), 0x15);

        screen.putText("y");
        session.display().flush(screen);
        const std::string next = pty.readUntil("y");
        EXPECT_EQ(next.find("\x1b[2J"), std::string::npos); // later frames are differences
        EXPECT_NE(next.find("\x1b[1;11H\x1b[0;37;40my"), std::string::npos) << next;

        session.finish(screen);
        const std::string end = pty.readUntil("\x1b[?25h");
        EXPECT_NE(end.find("\x1b[0m\x1b[2;1H\x1b[?25h"), std::string::npos) << end;
    }
    EXPECT_EQ(pty.localFlags() & (ICANON | ECHO | ISIG | NOFLSH), ICANON | ECHO | ISIG);
    EXPECT_EQ(pty.controlCharacter(VQUIT), 0x1C);
}

// Leaving without finish (an exception unwinding main) still hands the terminal back.
TEST(TerminalSessionTest, DestructorRestoresTheTerminal) {
    Pty pty;
    {
        ConsoleSession session(pty.slave, pty.slave);
        Screen screen;
        session.display().flush(screen);
        pty.readUntil("\x1b[?25h");
        EXPECT_EQ(pty.localFlags() & ICANON, 0u);
    }
    EXPECT_NE(pty.localFlags() & ICANON, 0u);
    EXPECT_NE(pty.readUntil("\x1b[0m").find("\x1b[0m"), std::string::npos);
}

// An exception that nothing catches ends in std::terminate: the terminal is handed back
// before the program aborts.
TEST(TerminalSessionTest, UncaughtExceptionRestoresTheTerminal) {
    Pty pty;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConsoleSession session(pty.slave, pty.slave);
        Screen screen;
        session.display().flush(screen);
        // Out of a thread's function an exception goes straight to std::terminate (the test
        // framework would catch it in the test body).
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_NE(pty.localFlags() & ICANON, 0u);
    // Read until the restoring sequence itself: the first frame also moves to row 25, and a
    // busy machine may hand the frame over in pieces that end there.
    const std::string restore = "\x1b[0m\x1b[?25h\x1b[25;1H";
    EXPECT_NE(pty.readUntil(restore).find(restore), std::string::npos);
}

TEST(TerminalSessionTest, UpdatesAreThrottled) {
    Pty pty;
    ConsoleSession session(pty.slave, pty.slave);
    Screen screen;
    session.display().flush(screen);
    pty.readUntil("\x1b[?25h");
    // Updates, each with a change, far faster than 30 a second, for a fifth of a second:
    // progress must show during the work, but at most about one frame per 33 ms.
    const auto start = std::chrono::steady_clock::now();
    int updates = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
        screen.moveCursor(5, 1);
        screen.putText(std::to_string(updates++));
        session.display().update(screen);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string out = pty.readUntil("never", 100);
    std::size_t frames = 0;
    for (std::size_t at = out.find("\x1b[?25l"); at != std::string::npos;
         at = out.find("\x1b[?25l", at + 1))
        ++frames;
    EXPECT_GT(updates, 1000);
    EXPECT_GE(frames, 3u);
    EXPECT_LE(frames, static_cast<std::size_t>(elapsed.count() / 33 + 2));
    session.finish(screen);
}

} // namespace
} // namespace logtally
