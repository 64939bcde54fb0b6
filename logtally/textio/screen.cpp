/*
 * Keeps a text screen as an array of cells with a cursor and current colours, and changes it as
 * printed bytes demand. Text enters through putText, which stores printable runs itself and leaves
 * control codes and full rows to putByte; both advance through nextRow, which scrolls rows 1 to 24
 * and never moves row 25. The column may rest at 81 after a row is filled, and the wrap waits for
 * the next printable byte.
 */
#include "logtally/textio/screen.h"

#include "logtally/textio/run_error.h"

namespace logtally {
namespace {

constexpr int TAB_STEP = 8;

} // namespace

Screen::Screen() {
    cells_.fill(blankCell());
}

Cell Screen::blankCell() const {
    Cell blank;
    blank.ch = ' ';
    // Foregrounds 16 to 31 are the colours 0 to 15 with blink: 20 is stored as colour 4, blinking.
    // A background keeps its low three bits, so 9 becomes 1.
    blank.foreground = static_cast<std::uint8_t>(foreground_ & 15);
    blank.background = static_cast<std::uint8_t>(background_ & 7);
    blank.blink = foreground_ >= 16;
    return blank;
}

void Screen::putByte(unsigned char c) {
    if (c >= 32) {
        // The wrap is put off until here, so filling row 24 to its last cell does not scroll the
        // screen by itself.
        if (column_ > SCREEN_COLUMNS)
            nextRow();
        Cell& target = cellAt(row_, column_);
        target = blankCell();
        target.ch = c;
        ++column_;
        changed = true;
        return;
    }
    switch (c) {
    case 7:
        soundBell();
        break;
    case 8:
        if (column_ > 1) {
            --column_;
            cellAt(row_, column_) = blankCell();
            changed = true;
        }
        break;
    // From column 5 four blanks lead to column 9. From column 80 one blank leads to 81, which also
    // counts as a stop, so the tab does not run on into the next row.
    case 9:
        // At least one blank, then up to the next tab stop (columns 9, 17, 25, ...).
        do
            putByte(' ');
        while ((column_ - 1) % TAB_STEP != 0);
        break;
    case 10:
    // Either code moves down a row, so a CR followed by LF moves down two.
    case 13:
        newLine();
        break;
    case 11:
        row_ = 1;
        column_ = 1;
        changed = true;
        break;
    case 12:
        clearScreen();
        break;
    case 28:
        // A step right past the row's end goes to the next row but never scrolls: on row 24 the
        // cursor stays where it is.
        if (column_ < SCREEN_COLUMNS) {
            ++column_;
        } else if (row_ < SCROLL_BOTTOM) {
            ++row_;
            column_ = 1;
        }
        changed = true;
        break;
    case 29:
        if (column_ > 1) {
            // From the "row filled" column 81 one step left is the last cell of the row.
            column_ = column_ > SCREEN_COLUMNS ? SCREEN_COLUMNS : column_ - 1;
        } else if (row_ > 1) {
            --row_;
            column_ = SCREEN_COLUMNS;
        }
        changed = true;
        break;
    case 30:
        if (row_ > 1)
            row_ = row_ > SCROLL_BOTTOM ? SCROLL_BOTTOM : row_ - 1;
        changed = true;
        break;
    case 31:
        // Stepping down stops at row 24; row 25 is reached through moveCursor.
        if (row_ < SCROLL_BOTTOM)
            ++row_;
        changed = true;
        break;
    default:
        break;
    }
}

// The status rows are rewritten for every log line, so a run of printable bytes is stored
// directly, a row piece at a time, with the attribute worked out once; control codes and the
// step to the next row once a row is full take the byte-by-byte rules.
void Screen::putText(std::string_view text) {
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next != end) {
        const auto first = static_cast<unsigned char>(*next);
        // The unsigned value matters: bytes from 128 up are printable, but would compare as
        // negative where char is signed.
        if (first < 32 || column_ > SCREEN_COLUMNS) {
            putByte(first);
            ++next;
            continue;
        }
        const Cell blank = blankCell();
        Cell* target = &cellAt(row_, column_);
        // Column 78 leaves room for 3 cells. The column is at most 80 here, so there is room for
        // at least one byte and the loop always advances.
        const auto room = static_cast<std::size_t>(SCREEN_COLUMNS + 1 - column_);
        const auto left = static_cast<std::size_t>(end - next);
        const char* const stop = next + (left < room ? left : room);
        const char* const runStart = next;
        for (; next != stop && static_cast<unsigned char>(*next) >= 32; ++next, ++target) {
            *target = blank;
            target->ch = static_cast<unsigned char>(*next);
        }
        // May leave the column at 81; a further byte then goes through putByte, which wraps.
        column_ += static_cast<int>(next - runStart);
        changed = true;
    }
}

// Since nextRow resets the column, 80 characters and a line end move down one row, not two.
void Screen::newLine() {
    nextRow();
    changed = true;
}

void Screen::nextRow() {
    // Row 25 lies outside the scrolling area: leaving it behaves as leaving row 24.
    if (row_ >= SCROLL_BOTTOM) {
        scrollUp();
        row_ = SCROLL_BOTTOM;
    } else {
        ++row_;
    }
    column_ = 1;
}

void Screen::scrollUp() {
    const auto rowCells = static_cast<std::size_t>(SCREEN_COLUMNS);
    const auto areaCells = static_cast<std::size_t>(SCROLL_BOTTOM) * rowCells;
    // Copying in ascending order is needed because the areas overlap: each source lies 80 cells
    // ahead and is read before it is overwritten. Cells from 1920 on, row 25, are left alone.
    for (std::size_t i = 0; i + rowCells < areaCells; ++i)
        cells_[i] = cells_[i + rowCells];
    const Cell blank = blankCell();
    for (std::size_t i = areaCells - rowCells; i < areaCells; ++i)
        cells_[i] = blank;
    changed = true;
}

void Screen::clearScreen() {
    const Cell blank = blankCell();
    // Row 25 is outside the cleared area and keeps its text.
    const auto areaCells = static_cast<std::size_t>(SCROLL_BOTTOM * SCREEN_COLUMNS);
    for (std::size_t i = 0; i < areaCells; ++i)
        cells_[i] = blank;
    row_ = 1;
    column_ = 1;
    changed = true;
}

void Screen::setColours(int foreground, int background) {
    // Both values are checked before either is stored, so a refused call changes nothing. Cells
    // already written keep their colours.
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        throw RunError(err::ILLEGAL_ARGUMENT);
    foreground_ = foreground;
    background_ = background;
    changed = true;
}

void Screen::moveCursor(int row, int column) {
    // Column 81 is refused here, although printing may leave the cursor there.
    if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS)
        throw RunError(err::ILLEGAL_ARGUMENT);
    row_ = row;
    column_ = column;
    changed = true;
}

void Screen::soundBell() {
    ++pendingBells;
    changed = true;
}

std::string Screen::rowText(int row) const {
    std::string text(static_cast<std::size_t>(SCREEN_COLUMNS), ' ');
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cell(row, column).ch);
    return text;
}

bool Screen::operator==(const Screen& other) const {
    // Pending bells and the changed flag do not count: screens that look alike are equal even if
    // one still has a bell to sound.
    return cells_ == other.cells_ && row_ == other.row_ && column_ == other.column_ &&
           foreground_ == other.foreground_ && background_ == other.background_;
}

} // namespace logtally
