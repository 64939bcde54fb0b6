/*
 * Exercises the 80x25 screen through its public calls and reads the result back through cells, row
 * text, cursor and colours, with no terminal involved. Rules with many variants are tables of
 * cases run in a loop; every case builds its own Screen, so nothing is inherited from the case
 * before, and SCOPED_TRACE identifies the one that failed. The scrolling and control code cases
 * lay down their marks first and place the cursor last, because writing text moves it. Rows marked
 * with letters then show by arithmetic how far the screen has scrolled.
 */
#include "logtally/textio/console/screen.h"

#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace logtally {
namespace {

// The text of a row without its trailing blanks. On a row of blanks find_last_not_of gives npos,
// and npos + 1 wraps to 0, so the whole text is erased and the result is empty.
std::string trimmedRow(const Screen& screen, int row) {
    std::string text = screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Rows 1-25 each marked with its own letter in column 1, so scrolling is easy to follow.
Screen markedScreen() {
    Screen screen;
    // The marks go straight into the cells, so the cursor stays at row 1, column 1 and marking row
    // 25 cannot scroll. Row 1 gets 'A', row 24 'X' and row 25 'Y'.
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        screen.cellAt(row, 1).ch = static_cast<unsigned char>('A' + row - 1);
    return screen;
}

TEST(ScreenTest, CharactersFillTheRowThenContinueOnTheNext) {
    Screen screen;
    screen.putText(std::string(80, 'x'));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 81); // filled, not yet moved on
    EXPECT_EQ(screen.outputColumn(), 80);
    // The move to the next row is put off until there is a byte to write: 'y' first takes the
    // cursor from column 81 to row 2, column 1, is stored there and leaves the cursor in column 2.
    screen.putByte('y');
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 2);
    EXPECT_EQ(screen.cell(2, 1).ch, 'y');
}

TEST(ScreenTest, StatusLineLeavesCursorAtStartOfNextRow) {
    Screen screen;
    screen.moveCursor(13, 1);
    screen.putText("WORKING  5 ");
    screen.newLine();
    EXPECT_EQ(trimmedRow(screen, 13), "WORKING  5");
    EXPECT_EQ(screen.rowText(13).substr(0, 11), "WORKING  5 ");
    EXPECT_EQ(screen.cursorRow(), 14);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

// Leaving row 24 (or row 25) downwards scrolls rows 1-24; row 25 never moves.
TEST(ScreenTest, ScrollingKeepsRowTwentyFive) {
    struct Case {
        const char* name;
        int row;
        int column;
        std::function<void(Screen&)> act;
        int expectedColumn;
    };
    const Case cases[] = {
        {"line end on row 24", 24, 10, [](Screen& s) { s.newLine(); }, 1},
        {"LF on row 24", 24, 10, [](Screen& s) { s.putByte(10); }, 1},
        {"CR on row 24", 24, 10, [](Screen& s) { s.putByte(13); }, 1},
        {"character past column 80", 24, 80, [](Screen& s) { s.putText("xy"); }, 2},
        {"line end on row 25", 25, 5, [](Screen& s) { s.newLine(); }, 1},
        {"character past column 80 on row 25", 25, 80, [](Screen& s) { s.putText("xy"); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = markedScreen();
        // Set after the marking and different from the default 7 on 0, so a new row 24 blanked in
        // the default colours would be noticed.
        screen.setColours(2, 5);
        screen.moveCursor(c.row, c.column);
        c.act(screen);
        EXPECT_EQ(screen.cursorRow(), 24);
        // For "xy" from column 80, 'x' fills the row and 'y' causes the scroll, landing in column
        // 1 of row 24; hence column 2. From row 25 the cursor also ends on row 24.
        EXPECT_EQ(screen.cursorColumn(), c.expectedColumn);
        // Exactly one scroll: 'B' has moved from row 2 to row 1 and 'X' from row 24 to row 23. A
        // second scroll would put 'C' on row 1.
        EXPECT_EQ(screen.cell(1, 1).ch, 'B');
        EXPECT_EQ(screen.cell(23, 1).ch, 'X');
        EXPECT_EQ(screen.cell(25, 1).ch, 'Y'); // row 25 untouched
        // The new row 24 is blank in the current colours (apart from what was written).
        const Cell& blank = screen.cell(24, 40);
        EXPECT_EQ(blank.ch, ' ');
        EXPECT_EQ(blank.foreground, 2);
        EXPECT_EQ(blank.background, 5);
    }
}

TEST(ScreenTest, LineEndAboveRowTwentyFourDoesNotScroll) {
    Screen screen = markedScreen();
    // Row 23 is the last row whose line end only moves the cursor; the marks on rows 1 and 24 must
    // stay where they are.
    screen.moveCursor(23, 7);
    screen.newLine();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.cell(1, 1).ch, 'A');
    EXPECT_EQ(screen.cell(24, 1).ch, 'X');
}

TEST(ScreenTest, ControlCodes) {
    struct Case {
        const char* name;
        int row;
        int column;
        // A std::string, not a char pointer, because the last case contains a zero byte and needs
        // its length of 5 given explicitly.
        std::string bytes;
        int expectedRow;
        int expectedColumn;
        std::string expectedRow5; // text of row 5 afterwards, trailing blanks removed
    };
    // Backspace and tab change cells as well as the cursor. After "abcd" the cursor is in column
    // 5; code 8 steps back to 4 and blanks the 'd', leaving "abc EFGH". A tab writes blanks up to
    // the next stop (9, 17 and so on), so from column 8 it wipes the 'H'.
    const Case cases[] = {
        {"8 takes back one cell and blanks it", 5, 1, "abcd\x08", 5, 4, "abc EFGH"},
        {"8 at column 1 does nothing", 5, 1, "\x08", 5, 1, "ABCDEFGH"},
        {"8 on a filled row blanks column 80", 5, 80, "z\x08", 5, 80, "ABCDEFGH"},
        {"9 from column 1 goes to column 9", 5, 1, "\x09x", 5, 10, "        x"},
        {"9 from column 8 goes to column 9", 5, 8, "\x09", 5, 9, "ABCDEFG"},
        {"9 from column 9 goes to column 17", 5, 9, "\x09", 5, 17, "ABCDEFGH"},
        {"9 from column 80 fills the row", 5, 80, "\x09", 5, 81, "ABCDEFGH"},
        {"10 is a line end", 5, 4, "\x0a", 6, 1, "ABCDEFGH"},
        {"13 is a line end", 5, 4, "\x0d", 6, 1, "ABCDEFGH"},
        {"11 homes the cursor", 5, 4, "\x0b", 1, 1, "ABCDEFGH"},
        {"12 clears the screen", 5, 4, "\x0c", 1, 1, ""},
        {"28 moves right", 5, 4, "\x1c", 5, 5, "ABCDEFGH"},
        {"28 from column 80 wraps", 5, 80, "\x1c", 6, 1, "ABCDEFGH"},
        {"28 from column 80 of row 24 stays", 24, 80, "\x1c", 24, 80, "ABCDEFGH"},
        {"29 moves left", 5, 4, "\x1d", 5, 3, "ABCDEFGH"},
        {"29 from column 1 goes to the row above", 5, 1, "\x1d", 4, 80, "ABCDEFGH"},
        {"29 at row 1 column 1 stays", 1, 1, "\x1d", 1, 1, "ABCDEFGH"},
        {"30 moves up", 5, 4, "\x1e", 4, 4, "ABCDEFGH"},
        {"30 on row 1 stays", 1, 4, "\x1e", 1, 4, "ABCDEFGH"},
        {"31 moves down", 5, 4, "\x1f", 6, 4, "ABCDEFGH"},
        {"31 on row 24 does not scroll", 24, 4, "\x1f", 24, 4, "ABCDEFGH"},
        {"other codes do nothing", 5, 4, std::string("\x00\x01\x1b\x15\x0e", 5), 5, 4, "ABCDEFGH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.moveCursor(5, 1);
        screen.putText("ABCDEFGH");
        // Written through cellAt so the cursor is not involved. A scroll would carry this mark off
        // row 1.
        screen.cellAt(1, 1).ch = 'T';
        screen.moveCursor(c.row, c.column);
        screen.putText(c.bytes);
        EXPECT_EQ(screen.cursorRow(), c.expectedRow);
        EXPECT_EQ(screen.cursorColumn(), c.expectedColumn);
        EXPECT_EQ(trimmedRow(screen, 5), c.expectedRow5);
        EXPECT_EQ(screen.pendingBells, 0);
        // Code 12 is exempt because clearing the screen rightly blanks the mark.
        if (c.bytes != "\x0c") {
            EXPECT_EQ(screen.cell(1, 1).ch, 'T'); // nothing scrolled
        }
    }
}

TEST(ScreenTest, BellCountsAndLeavesTheCursor) {
    Screen screen;
    screen.moveCursor(3, 4);
    screen.putByte(7);
    screen.soundBell();
    // Byte 7 and soundBell add to the same counter, and it counts rather than flags, so two bells
    // before a frame are both kept.
    EXPECT_EQ(screen.pendingBells, 2);
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 4);
    EXPECT_EQ(screen.cell(3, 4).ch, ' ');
}

TEST(ScreenTest, ColoursOfLaterCharacters) {
    struct Case {
        int foreground, background;
        int shownForeground, shownBackground;
        bool blink;
    };
    // A foreground of 16 or more means blinking, with the colour in the remainder: 17 shows as 1
    // and 31 as 15, both blinking. Backgrounds wrap at 8: 11 shows as 3 and 15 as 7.
    const Case cases[] = {
        {7, 0, 7, 0, false},   {1, 7, 1, 7, false}, {4, 11, 4, 3, false},
        {10, 0, 10, 0, false}, {17, 8, 1, 0, true}, {31, 15, 15, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.foreground << " on " << c.background);
        Screen screen;
        screen.putByte('a');
        screen.setColours(c.foreground, c.background);
        screen.putByte('b');
        // cell returns by value, so this reference holds a snapshot that later writes to the
        // screen would not alter.
        const Cell& written = screen.cell(1, 2);
        EXPECT_EQ(written.foreground, c.shownForeground);
        EXPECT_EQ(written.background, c.shownBackground);
        EXPECT_EQ(written.blink, c.blink);
        EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 7, 0, false})); // earlier cells keep their colours
        // The getters give back the numbers as set, such as 17 and 8, not the reduced ones stored
        // in the cell.
        EXPECT_EQ(screen.foreground(), c.foreground);
        EXPECT_EQ(screen.background(), c.background);
    }
}

TEST(ScreenTest, OutOfRangeArgumentsRaiseErrorFive) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> act;
    };
    const Case cases[] = {
        {"foreground 32", [](Screen& s) { s.setColours(32, 0); }},
        {"background 16", [](Screen& s) { s.setColours(0, 16); }},
        {"negative foreground", [](Screen& s) { s.setColours(-1, 0); }},
        {"negative background", [](Screen& s) { s.setColours(0, -1); }},
        {"row 0", [](Screen& s) { s.moveCursor(0, 1); }},
        {"row 26", [](Screen& s) { s.moveCursor(26, 1); }},
        {"column 0", [](Screen& s) { s.moveCursor(1, 0); }},
        {"column 81", [](Screen& s) { s.moveCursor(1, 81); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.setColours(3, 4);
        screen.moveCursor(2, 2);
        try {
            c.act(screen);
            // Reached only if the call returned normally. ADD_FAILURE records that and carries on,
            // so the state checks below still run.
            ADD_FAILURE() << "no error raised";
        } catch (const RunError& failure) {
            EXPECT_EQ(failure.errorNumber, err::ILLEGAL_ARGUMENT);
        }
        // A refused call must leave everything as it was. The values 3, 4 and 2, 2 differ from a
        // new screen's, so a reset to the defaults would show up too.
        EXPECT_EQ(screen.foreground(), 3);
        EXPECT_EQ(screen.background(), 4);
        EXPECT_EQ(screen.cursorRow(), 2);
        EXPECT_EQ(screen.cursorColumn(), 2);
    }
    // The largest permitted values must pass; an error raised here would escape and fail the test.
    Screen screen;
    screen.moveCursor(25, 80);
    screen.setColours(31, 15);
    EXPECT_EQ(screen.cursorRow(), 25);
}

TEST(ScreenTest, ClearBlanksRowsOneToTwentyFourInCurrentColours) {
    Screen screen = markedScreen();
    screen.setColours(20, 12);
    screen.moveCursor(10, 10);
    screen.clearScreen();
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // Colours 20 and 12 reduce to a blinking 4 (20 - 16) on 4 (12 - 8).
    const Cell expected{' ', 4, 4, true};
    EXPECT_EQ(screen.cell(1, 1), expected);
    EXPECT_EQ(screen.cell(24, 80), expected);
    EXPECT_EQ(screen.cell(25, 1).ch, 'Y');
    // Row 25 keeps its old colours as well as its text.
    EXPECT_EQ(screen.cell(25, 2), Cell{});
}

// putText stores runs of printable bytes directly; it must leave exactly the screen that the
// same bytes give one at a time, wherever a run starts, stops or meets the end of a row.
TEST(ScreenTest, TextGivesTheSameScreenAsItsBytesOneByOne) {
    struct Case {
        const char* name;
        int row;
        int column;
        std::string text;
    };
    // moveCursor stops at column 80, so the filled-row case needs its 'a' to reach column 81; 'b'
    // and 79 of the 'c's then fill the new row 24, and the other 6 scroll again. The 250 'q's put
    // 41 on row 20, 80 each on rows 21 and 22, and 49 on row 23, without scrolling.
    const Case cases[] = {
        {"status line", 13, 1, "WORKING  12345 "},
        {"run ends exactly at column 80", 7, 71, "0123456789"},
        {"run crosses the row end", 7, 75, "0123456789"},
        {"run starts on a filled row", 24, 80, "ab" + std::string(85, 'c')},
        {"row 25 crosses into the scroll", 25, 78, "wxyz"},
        {"control codes inside the run", 5, 3,
         "ab\x08c\x09d\re\x1d\x1d"
         "f\x07"},
        {"bytes above 127 are printable", 3, 79, "\xb0\xff\x80x"},
        {"empty text", 9, 9, ""},
        {"several rows", 20, 40, std::string(250, 'q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen byText = markedScreen();
        byText.setColours(20, 3); // blinking bright green on cyan: every attribute field set
        byText.moveCursor(c.row, c.column);
        // Copied once colours and cursor are set, so both screens start out identical.
        Screen byBytes = byText;
        byText.changed = false;
        byText.putText(c.text);
        for (const char ch : c.text)
            byBytes.putByte(static_cast<unsigned char>(ch));
        EXPECT_TRUE(byText == byBytes);
        EXPECT_EQ(byText.pendingBells, byBytes.pendingBells);
        // Empty text must not raise the flag. In that case the two flags differ while the screens
        // must still compare equal, so the comparison may not depend on the flag.
        EXPECT_EQ(byText.changed, !c.text.empty());
        // Comparing row by row tells which row differs, which the single comparison above cannot.
        for (int row = 1; row <= SCREEN_ROWS; ++row)
            EXPECT_EQ(byText.rowText(row), byBytes.rowText(row)) << "row " << row;
    }
}

TEST(ScreenTest, EveryVisibleChangeRaisesTheChangedFlag) {
    const std::function<void(Screen&)> changes[] = {
        [](Screen& s) { s.putByte('a'); },  [](Screen& s) { s.putByte(8); },
        [](Screen& s) { s.putByte(28); },   [](Screen& s) { s.newLine(); },
        [](Screen& s) { s.clearScreen(); }, [](Screen& s) { s.moveCursor(3, 3); },
        [](Screen& s) { s.soundBell(); },   [](Screen& s) { s.putByte(11); },
    };
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(index++);
        Screen screen;
        // Away from row 1 and column 1, so that backspace and home have something to do.
        screen.moveCursor(2, 2);
        // A new Screen starts with the flag raised, so it is lowered only after the setup. The
        // terminal display skips an update when the flag is down and no bell or redraw is due, so
        // a change that failed to raise it could stay unseen.
        screen.changed = false;
        change(screen);
        EXPECT_TRUE(screen.changed);
    }
}

} // namespace
} // namespace logtally
