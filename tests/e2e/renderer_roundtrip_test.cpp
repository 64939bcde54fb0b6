// The renderer checked against a real terminal emulator: a seeded random run of console
// operations, each batch shown as the difference from the frame before, must leave libvterm
// showing exactly the model's cells, colours and cursor.
#include "logtally/textio/console/renderer.h"
#include "logtally/textio/console/screen.h"
#include "logtally/textio/forms/cp437.h"
#include "tests/e2e/pty_harness.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using logtally::Screen;

// The PC palette's colour numbers as a terminal's SGR colour numbers, written out by name.
enum TerminalColour {
    BLACK = 0,
    RED = 1,
    GREEN = 2,
    YELLOW = 3,
    BLUE = 4,
    MAGENTA = 5,
    CYAN = 6,
    WHITE = 7
};
constexpr int PC_TO_TERMINAL[8] = {BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, YELLOW, WHITE};
int terminalColour(int pc) {
    return pc < 8 ? PC_TO_TERMINAL[pc] : 8 + PC_TO_TERMINAL[pc - 8];
}

std::uint32_t codePoint(std::string_view utf8) {
    const auto b0 = static_cast<unsigned char>(utf8[0]);
    if (b0 < 0x80)
        return b0;
    std::uint32_t value = b0 & (utf8.size() == 2 ? 0x1Fu : 0x0Fu);
    for (std::size_t i = 1; i < utf8.size(); ++i)
        value = (value << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
    return value;
}

// Every cell that fits, and the cursor, as the terminal must show them.
void expectTerminalShows(const e2e::VirtualTerminal& vt, const Screen& model) {
    int mismatches = 0;
    for (int row = 1; row <= vt.rows() && row <= logtally::SCREEN_ROWS; ++row)
        for (int column = 1; column <= vt.columns() && column <= logtally::SCREEN_COLUMNS;
             ++column) {
            const logtally::Cell& want = model.cell(row, column);
            const e2e::CellView got = vt.cell(row, column);
            const std::uint32_t wantChar = codePoint(logtally::cp437Utf8(want.ch));
            if (got.ch != wantChar || got.foreground != terminalColour(want.foreground) ||
                got.background != terminalColour(want.background) || got.blink != want.blink) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "cell " << row << "," << column << ": terminal U+" << std::hex
                                  << got.ch << std::dec << " " << got.foreground << "/"
                                  << got.background << (got.blink ? " blink" : "") << ", model U+"
                                  << std::hex << wantChar << std::dec << " " << int{want.foreground}
                                  << "/" << int{want.background} << (want.blink ? " blink" : "");
            }
        }
    EXPECT_EQ(mismatches, 0);
    const int wantRow = std::min(model.cursorRow(), vt.rows());
    const int wantColumn = std::min({model.cursorColumn(), logtally::SCREEN_COLUMNS, vt.columns()});
    EXPECT_EQ(vt.cursorRow(), wantRow);
    EXPECT_EQ(vt.cursorColumn(), wantColumn);
    EXPECT_TRUE(vt.cursorVisible());
}

// One random console operation, weighted towards writing text.
void randomOperation(Screen& screen, std::mt19937& random) {
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int kind = pick(0, 99);
    if (kind < 55) {
        screen.putByte(static_cast<unsigned char>(pick(32, 255)));
    } else if (kind < 62) {
        static constexpr unsigned char CONTROLS[] = {7, 8, 9, 10, 11, 13, 28, 29, 30, 31, 0, 27};
        screen.putByte(CONTROLS[pick(0, static_cast<int>(sizeof CONTROLS) - 1)]);
    } else if (kind < 72) {
        screen.setColours(pick(0, 31), pick(0, 15));
    } else if (kind < 82) {
        screen.moveCursor(pick(1, 25), pick(1, 80));
    } else if (kind < 90) {
        screen.newLine();
    } else if (kind < 91) {
        screen.clearScreen();
    } else {
        // Bytes no console write puts in a cell (controls, ESC, DEL) still must not leak.
        screen.cellAt(pick(1, 25), pick(1, 80)).ch = static_cast<unsigned char>(pick(0, 255));
        screen.changed = true;
    }
}

void roundTrip(unsigned seed, int rows, int columns) {
    SCOPED_TRACE(::testing::Message()
                 << "seed " << seed << ", terminal " << rows << "x" << columns);
    std::mt19937 random(seed);
    e2e::VirtualTerminal vt(rows, columns);
    Screen shown;
    vt.feed(logtally::renderFull(shown, rows, columns));
    expectTerminalShows(vt, shown);
    Screen next = shown;
    for (int frame = 0; frame < 300; ++frame) {
        const int operations = std::uniform_int_distribution<int>(1, 60)(random);
        for (int i = 0; i < operations; ++i)
            randomOperation(next, random);
        vt.feed(logtally::renderDiff(shown, next, rows, columns));
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        expectTerminalShows(vt, next);
        if (::testing::Test::HasFailure())
            return;
        shown = next;
    }
}

TEST(RendererRoundTripTest, FullSizeTerminal) {
    for (unsigned seed : {1u, 2u, 3u})
        roundTrip(seed, 25, 80);
}

TEST(RendererRoundTripTest, TerminalSmallerThanTheScreen) {
    roundTrip(11, 20, 60);
    roundTrip(12, 1, 1);
}

TEST(RendererRoundTripTest, TerminalLargerThanTheScreen) {
    // Beyond 80x25 nothing is drawn: the cells there stay as the terminal had them.
    e2e::VirtualTerminal vt(30, 100);
    Screen next;
    next.setColours(4, 11);
    for (int i = 0; i < 25 * 80; ++i)
        next.putByte('#');
    vt.feed(logtally::renderFull(next, 30, 100));
    expectTerminalShows(vt, next);
    EXPECT_EQ(vt.cell(26, 1).ch, ' ');
    EXPECT_EQ(vt.cell(26, 1).background, e2e::TERMINAL_DEFAULT_COLOUR);
    EXPECT_EQ(vt.cell(1, 81).background, e2e::TERMINAL_DEFAULT_COLOUR);
    EXPECT_EQ(vt.rowText(24), std::string(80, '#'));
}

} // namespace
