#include "logtally/textio/console/screen.h"

#include "logtally/textio/forms/number_form.h"
#include "logtally/textio/run_error.h"

#include <bit>
#include <cstring>

namespace logtally {
namespace {

constexpr int TAB_STEP = 8;

std::size_t digitCount(std::uint32_t u) {
    std::size_t n = 1;
    for (; u >= 10; u /= 10)
        ++n;
    return n;
}

std::size_t statusLength(std::size_t labelSize, std::uint32_t count) {
    return labelSize + digitCount(count) + 2;
}

} // namespace

Screen::Screen() {
    cells_.fill(blankCell());
}

Cell Screen::blankCell() const {
    Cell blank;
    blank.ch = ' ';
    blank.foreground = static_cast<std::uint8_t>(foreground_ & 15);
    blank.background = static_cast<std::uint8_t>(background_ & 7);
    blank.blink = foreground_ >= 16;
    return blank;
}

void Screen::putByte(unsigned char c) {
    settle();
    if (c >= 32) {
        if (column_ > SCREEN_COLUMNS)
            nextRow();
        Cell& target = cells_[cellIndex(row_, column_)];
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
            cells_[cellIndex(row_, column_)] = blankCell();
            changed = true;
        }
        break;
    case 9:
        // At least one blank, then up to the next tab stop (columns 9, 17, 25, ...).
        do
            putByte(' ');
        while ((column_ - 1) % TAB_STEP != 0);
        break;
    case 10:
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
    settle();
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next != end) {
        const auto first = static_cast<unsigned char>(*next);
        if (first < 32 || column_ > SCREEN_COLUMNS) {
            putByte(first);
            ++next;
            continue;
        }
        const auto room = static_cast<std::size_t>(SCREEN_COLUMNS + 1 - column_);
        const auto left = static_cast<std::size_t>(end - next);
        const char* const stop = next + (left < room ? left : room);
        const char* const runStart = next;
        while (next != stop && static_cast<unsigned char>(*next) >= 32)
            ++next;
        storeRun(runStart, static_cast<std::size_t>(next - runStart));
        changed = true;
    }
}

void Screen::storeRun(const char* text, std::size_t size) {
    const Cell blank = blankCell();
    Cell* target = &cells_[cellIndex(row_, column_)];
    for (std::size_t i = 0; i < size; ++i, ++target) {
        *target = blank;
        target->ch = static_cast<unsigned char>(text[i]);
    }
    column_ += static_cast<int>(size);
}

bool Screen::deferOtherStatus(int row, std::string_view label, float count, bool lineBreak) {
    if (row < 1 || row > SCREEN_ROWS || (lineBreak && row >= SCROLL_BOTTOM))
        return false;
    if (!(count >= 0.0F && count < HELD_COUNT_LIMIT))
        return false;
    const auto value = static_cast<std::uint32_t>(count);
    if (static_cast<float>(value) != count)
        return false;
    if (label.size() > STATUS_LABEL_CAPACITY)
        return false;

    HeldStatus& held = held_[static_cast<std::size_t>(row)];
    const std::uint32_t bit = 1U << row;
    const bool sameLabel =
        label.size() == held.labelSize && sameBytes(label.data(), held.label.data(), label.size());
    if (!sameLabel) {
        for (const char c : label) {
            if (static_cast<unsigned char>(c) < 32)
                return false; // a control code acts on the screen: written the ordinary way
        }
    }
    if ((heldRows_ & bit) != 0) {
        // Both start at column 1 of the row and stay inside it, so the later one overwrites
        // every cell of the earlier one unless its text is shorter.
        const bool covers =
            (sameLabel && value >= held.count) ||
            statusLength(label.size(), value) >= statusLength(held.labelSize, held.count);
        if (!covers) {
            const bool wasChanged = changed;
            writeStatusNow(row);
            changed = wasChanged;
        }
    }
    if (!sameLabel && !label.empty()) {
        std::memcpy(held.label.data(), label.data(), label.size());
    }
    held.labelSize = static_cast<std::uint8_t>(label.size());
    held.count = value;
    held.lineBreak = lineBreak;
    heldRows_ |= bit;
    lastStatusRow_ = row;
    changed = true;
    return true;
}

void Screen::writeStatusNow(int row) {
    const HeldStatus& held = held_[static_cast<std::size_t>(row)];
    char form[MAX_NUMBER_FORM];
    form[0] = ' ';
    const std::size_t body = formatNumberBody(static_cast<float>(held.count), form + 1);
    form[body + 1] = ' ';
    row_ = row;
    column_ = 1;
    storeRun(held.label.data(), held.labelSize);
    storeRun(form, body + 2);
    if (held.lineBreak)
        nextRow();
    changed = true;
}

void Screen::writeHeldStatuses() {
    // Rows are written apart from each other, so only the order of the last one matters: it
    // leaves the cursor where the eager writes left it. The flag keeps whatever the display
    // made of it since, as the status raised it when it was held.
    const bool wasChanged = changed;
    std::uint32_t rows = heldRows_ & ~(1U << lastStatusRow_);
    const bool lastHeld = (heldRows_ & (1U << lastStatusRow_)) != 0;
    heldRows_ = 0;
    while (rows != 0) {
        writeStatusNow(std::countr_zero(rows));
        rows &= rows - 1;
    }
    if (lastHeld)
        writeStatusNow(lastStatusRow_);
    changed = wasChanged;
}

void Screen::newLine() {
    settle();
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
    for (std::size_t i = 0; i + rowCells < areaCells; ++i)
        cells_[i] = cells_[i + rowCells];
    const Cell blank = blankCell();
    for (std::size_t i = areaCells - rowCells; i < areaCells; ++i)
        cells_[i] = blank;
    changed = true;
}

void Screen::clearScreen() {
    settle();
    const Cell blank = blankCell();
    const auto areaCells = static_cast<std::size_t>(SCROLL_BOTTOM * SCREEN_COLUMNS);
    for (std::size_t i = 0; i < areaCells; ++i)
        cells_[i] = blank;
    row_ = 1;
    column_ = 1;
    changed = true;
}

void Screen::setColours(int foreground, int background) {
    settle();
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        throw RunError(err::ILLEGAL_ARGUMENT);
    foreground_ = foreground;
    background_ = background;
    changed = true;
}

void Screen::moveCursor(int row, int column) {
    settle();
    if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS)
        throw RunError(err::ILLEGAL_ARGUMENT);
    row_ = row;
    column_ = column;
    changed = true;
}

void Screen::soundBell() {
    settle();
    ++pendingBells;
    changed = true;
}

// The cursor stands where the status written last left it: on the next row for one with a
// line end (held only where that does not scroll), else after its text.
int Screen::cursorRow() const {
    if (heldRows_ == 0)
        return row_;
    return held_[static_cast<std::size_t>(lastStatusRow_)].lineBreak ? lastStatusRow_ + 1
                                                                      : lastStatusRow_;
}

int Screen::cursorColumn() const {
    if (heldRows_ == 0)
        return column_;
    const HeldStatus& held = held_[static_cast<std::size_t>(lastStatusRow_)];
    return held.lineBreak ? 1 : 1 + static_cast<int>(statusLength(held.labelSize, held.count));
}

// A held status covers columns 1 onwards of its row with its label and the display form of its
// count, in the colours of now (a change of colours writes the held statuses first); the cells
// after it are the row's own.
Cell Screen::heldCell(int row, int column) const {
    const HeldStatus& held = held_[static_cast<std::size_t>(row)];
    const auto at = static_cast<std::size_t>(column - 1);
    if (at >= statusLength(held.labelSize, held.count))
        return cells_[cellIndex(row, column)];
    Cell shown = blankCell();
    if (at < held.labelSize) {
        shown.ch = static_cast<unsigned char>(held.label[at]);
        return shown;
    }
    char form[MAX_NUMBER_FORM];
    form[0] = ' ';
    const std::size_t body = formatNumberBody(static_cast<float>(held.count), form + 1);
    form[body + 1] = ' ';
    shown.ch = static_cast<unsigned char>(form[at - held.labelSize]);
    return shown;
}

std::string Screen::rowText(int row) const {
    std::string text(static_cast<std::size_t>(SCREEN_COLUMNS), ' ');
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cell(row, column).ch);
    return text;
}

// The screens as the operator sees them, held status lines included.
bool Screen::operator==(const Screen& other) const {
    if (cursorRow() != other.cursorRow() || cursorColumn() != other.cursorColumn() ||
        foreground_ != other.foreground_ || background_ != other.background_)
        return false;
    if (heldRows_ == 0 && other.heldRows_ == 0)
        return cells_ == other.cells_;
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            if (!(cell(row, column) == other.cell(row, column)))
                return false;
    return true;
}

} // namespace logtally
