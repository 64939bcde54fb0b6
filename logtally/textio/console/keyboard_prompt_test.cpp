/*
 * Plays scripted key bytes into a FakeIo and compares what comes back with what the screen then
 * shows. editLine is checked for the returned line, the bells, the cells and the cursor; askAnswer
 * for the prompt around such a line, asking again and breaking off; takeAnswerItem for cutting one
 * item out of a finished line. The keys must be set before the call, since it reads them until
 * Enter or a break. Where a test reads a second line from the same FakeIo, it appends keys, and
 * the screen carries on from where the first line left it.
 */
#include "logtally/textio/console/keyboard_prompt.h"

#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace logtally {
namespace {

using testing::FakeIo;

// A row comes back as all 80 cells, so the blanks behind the text are cut off before comparing. On
// an all-blank row find_last_not_of gives npos, npos + 1 wraps to 0, and erase(0) leaves an empty
// string.
std::string trimmedRow(const Screen& screen, int row) {
    std::string text = screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Control codes of the line editor, named for the tables below.
const std::string ENTER = "\r";
const std::string BACK = "\x08";
const std::string DEL = "\x7f";
// These bytes are keys here, not output: Screen::putByte gives some of them another effect. 0x0b,
// for instance, sends the screen's cursor to row 1, column 1, but as a key it goes to the start of
// the typed line.
const std::string LEFT = "\x1d";
const std::string RIGHT = "\x1c";
const std::string HOME = "\x0b";
const std::string END = "\x0e";
// The word codes stop at the first character of a word, and blanks and signs such as "--" or ","
// do not count as words.
const std::string WORD_LEFT = "\x02";
const std::string WORD_RIGHT = "\x06";
const std::string ERASE_END = "\x05";
const std::string ERASE_LINE = "\x15";
const std::string TAB = "\x09";
const std::string INSERT = "\x12";
const std::string LF = "\x0a";
const std::string LABELS = "\x14";

struct EditCase {
    const char* name;
    std::string keys;
    std::string line;
    // A case that leaves this out demands silence, so an unexpected bell fails it.
    int bells = 0;
};

// Each case types at "? " on row 1 and checks the line returned and, since the line is
// edited in place, that row 1 shows exactly the prompt and that line.
void checkEdits(const EditCase* begin, const EditCase* end) {
    for (const EditCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        FakeIo fake;
        fake.keys.keys = c->keys;
        fake.io.screen.putText("? ");
        // Makes the count below cover editLine alone.
        fake.io.screen.pendingBells = 0;
        EXPECT_EQ(editLine(fake.io), c->line);
        EXPECT_EQ(fake.io.screen.pendingBells, c->bells);
        std::string shown = "? " + c->line;
        // Blanks typed at the end look the same on the screen as untouched cells, so they are cut
        // from the expected row too. The case returning "ab" and two blanks therefore has them
        // checked through the returned line, not through the row.
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(trimmedRow(fake.io.screen, 1), shown);
        // Enter leaves the cursor at the start of the row below. Row 2 is right because prompt and
        // line together fit in 80 columns; a longer case cannot use this function.
        EXPECT_EQ(fake.io.screen.cursorRow(), 2);
        EXPECT_EQ(fake.io.screen.cursorColumn(), 1);
    }
}

// Tab stops are counted from the start of the line, not from the screen's column: behind the
// two-column prompt, a tab after "ab" still adds six blanks to reach length 8, and at length 8 it
// adds eight more. In the case of the refused codes the "b" is a separate string because "\x1eb"
// would be read as one longer hex escape.
TEST(LineEditorTest, EachCode) {
    const EditCase cases[] = {
        {"plain line", "abc" + ENTER, "abc"},
        {"empty line", ENTER, ""},
        {"overwrite at start of each line", "abc" + HOME + "X" + ENTER, "Xbc"},
        {"insert mode", "abc" + HOME + INSERT + "XY" + ENTER, "XYabc"},
        {"insert toggled twice", "abc" + HOME + INSERT + INSERT + "X" + ENTER, "Xbc"},
        {"enter anywhere takes the whole line", "abc" + HOME + ENTER, "abc"},
        {"backspace deletes left", "abc" + LEFT + BACK + ENTER, "ac"},
        {"backspace at start deletes under cursor", "abc" + HOME + BACK + ENTER, "bc"},
        {"backspace on empty line", BACK + "a" + ENTER, "a"},
        {"delete under cursor", "abc" + HOME + DEL + ENTER, "bc"},
        {"delete at end does nothing", "abc" + DEL + ENTER, "abc"},
        {"left at start stays", LEFT + LEFT + "a" + ENTER, "a"},
        {"right moves", "abc" + HOME + RIGHT + "X" + ENTER, "aXc"},
        {"right at end adds a blank", "ab" + RIGHT + "c" + ENTER, "ab c"},
        {"right at end twice", "ab" + RIGHT + RIGHT + ENTER, "ab  "},
        {"end", "abc" + HOME + END + "d" + ENTER, "abcd"},
        {"word left", "one two three" + WORD_LEFT + "X" + ENTER, "one two Xhree"},
        {"word left twice", "one two three" + WORD_LEFT + WORD_LEFT + "X" + ENTER, "one Xwo three"},
        {"word left over signs", "ab -- cd" + WORD_LEFT + WORD_LEFT + "X" + ENTER, "Xb -- cd"},
        {"word left at start", "ab" + HOME + WORD_LEFT + "X" + ENTER, "Xb"},
        {"word right", "one two" + HOME + WORD_RIGHT + "X" + ENTER, "one Xwo"},
        {"word right over signs", "ab, cd" + HOME + WORD_RIGHT + "X" + ENTER, "ab, Xd"},
        {"word right from inside a word", "one two" + HOME + RIGHT + WORD_RIGHT + "X" + ENTER,
         "one Xwo"},
        {"word right after the last word", "ab" + HOME + WORD_RIGHT + "c" + ENTER, "abc"},
        {"erase to end", "abcdef" + HOME + RIGHT + RIGHT + ERASE_END + ENTER, "ab"},
        {"erase line", "abc" + LEFT + ERASE_LINE + "x" + ENTER, "x"},
        {"tab from start", TAB + "x" + ENTER, "        x"},
        {"tab to next multiple of 8", "ab" + TAB + "c" + ENTER, "ab      c"},
        {"tab at a multiple of 8", "abcdefgh" + TAB + "i" + ENTER, "abcdefgh        i"},
        {"tab overwrites in overwrite mode", "abcdefghij" + HOME + RIGHT + TAB + ENTER,
         "a       ij"},
        {"line feed ignored", "a" + LF + "b" + ENTER, "ab"},
        {"key labels leave the line", "a" + LABELS + "b" + ENTER, "ab"},
        {"other control codes ring", "a\x01\x1b\x07\x1e" + std::string("b") + ENTER, "ab", 4},
        {"bytes 128-255 are characters", "\x80\xff" + ENTER, "\x80\xff"},
    };
    checkEdits(std::begin(cases), std::end(cases));
}

// Insert mode is switched off by the cursor and erase codes and kept by the others. Each
// case: "ab cd", cursor to the start, insert on, the code, then X.
TEST(LineEditorTest, WhichCodesEndInsertMode) {
    // INSERT comes after HOME because HOME would switch it off again. The X then tells the modes
    // apart: at the start it gives "Xab cd" while inserting and "Xb cd" while overwriting. After
    // DEL or BACK has removed the "a", "Xb cd" means inserting, as overwriting would give "X cd".
    const std::string setUp = "ab cd" + HOME + INSERT;
    const EditCase cases[] = {
        {"word left ends it", setUp + WORD_LEFT + "X" + ENTER, "Xb cd"},
        {"word right ends it", setUp + WORD_RIGHT + "X" + ENTER, "ab Xd"},
        {"line feed ends it", setUp + LF + "X" + ENTER, "Xb cd"},
        {"home ends it", setUp + HOME + "X" + ENTER, "Xb cd"},
        {"right ends it", setUp + RIGHT + "X" + ENTER, "aX cd"},
        {"left ends it", "ab cd" + INSERT + LEFT + "X" + ENTER, "ab cX"},
        {"delete keeps it", setUp + DEL + "X" + ENTER, "Xb cd"},
        {"backspace keeps it", setUp + BACK + "X" + ENTER, "Xb cd"},
        {"tab keeps it", setUp + TAB + "X" + ENTER, "        Xab cd"},
        {"key labels keep it", setUp + LABELS + "X" + ENTER, "Xab cd"},
        {"a refused code keeps it", setUp + "\x01" + "X" + ENTER, "Xab cd", 1},
    };
    checkEdits(std::begin(cases), std::end(cases));
}

TEST(LineEditorTest, AtMost255Characters) {
    const std::string full(255, 'a');
    // In the tab case the next stop after 250 is 256, six blanks away; five fit, and the sixth is
    // refused with a single bell. In the last case BACK leaves 254 characters, so "z" becomes the
    // 255th.
    const EditCase cases[] = {
        {"one more at the end rings", full + "b" + ENTER, full, 1},
        {"inserting rings", full + HOME + INSERT + "b" + ENTER, full, 1},
        {"overwriting is allowed", full + HOME + "b" + ENTER, "b" + full.substr(1)},
        {"right at the end rings", full + RIGHT + ENTER, full, 1},
        {"tab stops at the limit", std::string(250, 'a') + TAB + ENTER,
         std::string(250, 'a') + "     ", 1},
        {"room again after a delete", full + BACK + "z" + ENTER, full.substr(1) + "z"},
    };
    // checkEdits does not suit these lines: 255 characters from column 1 fill three rows and 15
    // cells of a fourth, while it expects everything on row 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo fake;
        fake.keys.keys = c.keys;
        EXPECT_EQ(editLine(fake.io), c.line);
        EXPECT_EQ(fake.io.screen.pendingBells, c.bells);
    }
}

// 14h switches the label line on row 25 on and off; the typed line and the cursor stay.
TEST(LineEditorTest, KeyLabelLineToggles) {
    FakeIo fake;
    fake.keys.keys = "ab" + LABELS + "c" + ENTER;
    EXPECT_EQ(editLine(fake.io), "abc");
    EXPECT_TRUE(fake.io.screen.keyLabelsShown);
    EXPECT_EQ(trimmedRow(fake.io.screen, 1), "abc");
    // The labels start eight columns apart, so ten characters reach just past the second one.
    EXPECT_EQ(trimmedRow(fake.io.screen, 25).substr(0, 10), "F1      F2");
    // Appending keeps the keys already read in place, so the second call starts at this LABELS
    // code.
    fake.keys.keys += LABELS + ENTER;
    EXPECT_EQ(editLine(fake.io), "");
    EXPECT_FALSE(fake.io.screen.keyLabelsShown);
    EXPECT_EQ(trimmedRow(fake.io.screen, 25), "");
    EXPECT_EQ(fake.io.screen.cursorRow(), 3);
}

// A line that starts near the right edge runs on over the next row; deleting and inserting
// keep both rows showing the line.
TEST(LineEditorTest, LineWrappingOverRows) {
    FakeIo fake;
    // Six cells are left on the row, so "abcdef" stands on row 3 and "ghij" on row 4.
    fake.io.screen.moveCursor(3, 75);
    fake.keys.keys = "abcdefghij" + HOME + DEL + DEL + INSERT + "XYZ" + ENTER;
    EXPECT_EQ(editLine(fake.io), "XYZcdefghij");
    EXPECT_EQ(fake.io.screen.rowText(3).substr(74), "XYZcde");
    EXPECT_EQ(trimmedRow(fake.io.screen, 4), "fghij");
    // Enter is pressed with the cursor behind "XYZ" on row 3, yet the next output must start below
    // the whole line, or it would overwrite "fghij".
    EXPECT_EQ(fake.io.screen.cursorRow(), 5);

    fake.io.screen.moveCursor(10, 75);
    fake.keys.keys += "abcdefghij" + HOME + DEL + DEL + DEL + DEL + DEL + ENTER;
    EXPECT_EQ(editLine(fake.io), "fghij");
    EXPECT_EQ(fake.io.screen.rowText(10).substr(74), "fghij ");
    EXPECT_EQ(trimmedRow(fake.io.screen, 11), ""); // the freed cells are blank again
    EXPECT_EQ(fake.io.screen.cursorRow(), 11);     // below the line's last row
    EXPECT_EQ(fake.io.screen.cursorColumn(), 1);
}

// Typing past column 80 of row 24 scrolls rows 1 to 24 as console output does; row 25
// stays.
TEST(LineEditorTest, LongLineOnRowTwentyFourScrolls) {
    FakeIo fake;
    fake.io.screen.cellAt(1, 1).ch = 'T';
    fake.io.screen.cellAt(25, 1).ch = 'B';
    fake.io.screen.moveCursor(24, 1);
    fake.io.screen.putText("Q? ");
    // The prompt and 77 characters fill row 24, and the other 23 scroll the area once, moving the
    // line's start to row 23. HOME and DEL must follow it there. Enter scrolls once more, which
    // puts the 99 remaining characters on rows 22 and 23.
    fake.keys.keys = std::string(100, 'x') + HOME + DEL + ENTER;
    EXPECT_EQ(editLine(fake.io), std::string(99, 'x'));
    EXPECT_EQ(trimmedRow(fake.io.screen, 22), "Q? " + std::string(77, 'x'));
    EXPECT_EQ(trimmedRow(fake.io.screen, 23), std::string(22, 'x'));
    EXPECT_EQ(trimmedRow(fake.io.screen, 24), "");
    EXPECT_EQ(fake.io.screen.cell(25, 1).ch, 'B');
    EXPECT_EQ(fake.io.screen.cursorRow(), 24);
    EXPECT_NE(fake.io.screen.cell(1, 1).ch, 'T'); // scrolled away
}

TEST(LineEditorTest, PromptFillingTheRowStartsTheLineOnTheNext) {
    FakeIo fake;
    // Exactly 80 characters leave the cursor at column 81, the mark of a filled row, with no step
    // to the next row yet. The editor has to take row 2, column 1 as the line's start.
    fake.io.screen.putText(std::string(78, '-') + "? ");
    fake.keys.keys = "ok" + ENTER;
    EXPECT_EQ(editLine(fake.io), "ok");
    EXPECT_EQ(trimmedRow(fake.io.screen, 2), "ok");
    EXPECT_EQ(fake.io.screen.cursorRow(), 3);
}

class CountingDisplay : public Display {
public:
    void update(Screen&) override { ++updates; }
    // Copies the row and the cursor at once, because the screen goes on changing after the flush.
    void flush(Screen& screen) override {
        ++flushes;
        shownText = screen.rowText(1);
        cursors.push_back({screen.cursorRow(), screen.cursorColumn()});
    }
    int updates = 0;
    int flushes = 0;
    std::string shownText;
    std::vector<std::pair<int, int>> cursors; // where the cursor stood at each flush
};

TEST(LineEditorTest, CursorShownWhereTheNextKeyActs) {
    FakeIo fake;
    CountingDisplay display;
    fake.io.display = &display;
    fake.io.screen.moveCursor(3, 79);
    fake.keys.keys = "abc" + LEFT + HOME + END + ENTER;
    EXPECT_EQ(editLine(fake.io), "abc");
    // One position for each of the seven keys, taken before the key is read. Once "b" has filled
    // column 80 the cursor must already show at row 4, column 1, where "c" will go, not wait at
    // the edge.
    const std::vector<std::pair<int, int>> expected = {{3, 79}, {3, 80}, {4, 1}, {4, 2},
                                                       {4, 1},  {3, 79}, {4, 2}};
    EXPECT_EQ(display.cursors, expected);
    EXPECT_EQ(fake.io.screen.rowText(3).substr(78), "ab");
    EXPECT_EQ(fake.io.screen.cell(4, 1).ch, 'c');
}

TEST(LineEditorTest, DisplayIsFlushedBeforeEachKey) {
    FakeIo fake;
    CountingDisplay display;
    fake.io.display = &display;
    fake.keys.keys = "ab" + ENTER;
    EXPECT_EQ(askAnswer(fake.io, "Name "), "ab");
    // One flush each before "a", "b" and Enter; printing the prompt adds none of its own.
    EXPECT_EQ(display.flushes, 3);
    EXPECT_EQ(display.shownText.substr(0, 9), "Name ? ab"); // shown before Enter was read
}

// ------------------------------------------------------------------ askAnswer

TEST(AskAnswerTest, AnswerItems) {
    // TAB reaches the answer as eight blanks and is stripped with the other leading ones. Quotes
    // protect blanks and commas only when they open the item, and an unclosed quote runs to the
    // end of the line, its last blank included.
    const struct {
        const char* name;
        std::string keys;
        std::string answer;
    } cases[] = {
        {"plain", "abc" + ENTER, "abc"},
        {"blanks around", "  R  " + ENTER, "R"},
        {"leading tab", TAB + "R" + ENTER, "R"},
        {"empty", ENTER, ""},
        {"only blanks", "   " + ENTER, ""},
        {"quoted comma", "\"a,b\"" + ENTER, "a,b"},
        {"quoted keeps blanks", "  \" x \"  " + ENTER, " x "},
        {"quote never closed", "\"ab, c " + ENTER, "ab, c "},
        {"quote inside an item", "a\"b" + ENTER, "a\"b"},
        {"case kept", "rEpOrT" + ENTER, "rEpOrT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo fake;
        fake.keys.keys = c.keys;
        EXPECT_EQ(askAnswer(fake.io, "Q "), c.answer);
        EXPECT_EQ(fake.keys.position, fake.keys.keys.size()); // asked once
    }
}

// The question starts on the cursor's row, and "? " follows the prompt's own trailing blank.
TEST(AskAnswerTest, PromptThenQuestionMarkAndBlank) {
    FakeIo fake;
    fake.io.screen.moveCursor(8, 1);
    fake.keys.keys = "out.dat" + ENTER;
    EXPECT_EQ(askAnswer(fake.io, "Please enter OUTPUT filename "), "out.dat");
    EXPECT_EQ(trimmedRow(fake.io.screen, 8), "Please enter OUTPUT filename ? out.dat");
    EXPECT_EQ(fake.io.screen.cursorRow(), 9);
    EXPECT_EQ(fake.io.screen.cursorColumn(), 1);
}

// A comma counts even with nothing behind it, since it starts a second, empty item.
TEST(AskAnswerTest, MoreThanOneItemIsAskedAgain) {
    const struct {
        const char* name;
        std::string first;
    } cases[] = {
        {"comma", "a,b"},
        {"trailing comma", "a,"},
        {"text after a closing quote", "\"a\" b"},
        {"two quoted items", "\"a\",\"b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo fake;
        fake.keys.keys = c.first + ENTER + "ok" + ENTER;
        EXPECT_EQ(askAnswer(fake.io, "Q "), "ok");
        EXPECT_EQ(trimmedRow(fake.io.screen, 1), "Q ? " + c.first);
        // The message is set off by an empty row, so the repeated question lands on row 4.
        EXPECT_EQ(trimmedRow(fake.io.screen, 2), "");
        EXPECT_EQ(trimmedRow(fake.io.screen, 3), "Redo from start");
        EXPECT_EQ(trimmedRow(fake.io.screen, 4), "Q ? ok");
        EXPECT_EQ(fake.io.screen.cursorRow(), 5);
    }
}

TEST(AskAnswerTest, BreakShowsBreakAndEmptiesTheKeyboard) {
    const struct {
        const char* name;
        // LEFT puts the cursor on the "b" before the break, which proves that "*Break*" goes below
        // the line and not over it. Running out of keys has to end the same way as Ctrl+C, or a
        // script without Enter could not finish.
        std::string keys;
    } cases[] = {
        {"Ctrl+C", "ab" + LEFT + "\x03" + "more" + ENTER},
        {"end of the keys", "ab" + LEFT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo fake;
        fake.keys.keys = c.keys;
        EXPECT_THROW(askAnswer(fake.io, "Q "), BreakRequest);
        EXPECT_EQ(fake.keys.position, fake.keys.keys.size()); // type-ahead discarded
        EXPECT_EQ(trimmedRow(fake.io.screen, 1), "Q ? ab");
        EXPECT_EQ(trimmedRow(fake.io.screen, 2), "*Break*");
        EXPECT_EQ(fake.io.screen.cursorRow(), 3);
        EXPECT_EQ(fake.io.screen.cursorColumn(), 1);
    }
}

// The answer is filled in even when the result is false: "a,b" still yields "a". Tabs are dropped
// before an item and after a closing quote, but a tab behind an unquoted item stays part of it.
TEST(TakeAnswerItemTest, Items) {
    const struct {
        std::string_view line;
        bool single;
        std::string_view answer;
    } cases[] = {
        {"R", true, "R"},
        {"  R  ", true, "R"},
        {"\t\n R", true, "R"},
        {"", true, ""},
        {"a b ", true, "a b"},
        {"\"a,b\"", true, "a,b"},
        {"\"a,b\" \t", true, "a,b"},
        {"\"open", true, "open"},
        {"\"\"", true, ""},
        {"a,b", false, "a"},
        {",", false, ""},
        {"\"a\"x", false, "a"},
        {"a\t", true, "a\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        // Starts with old text so that an empty item is seen to clear the answer, not just leave
        // it alone.
        std::string answer = "old";
        EXPECT_EQ(takeAnswerItem(c.line, answer), c.single);
        EXPECT_EQ(answer, c.answer);
    }
}

} // namespace
} // namespace logtally
