// The 80x25 console as the operator sees it: cells of a byte and a colour attribute, the
// cursor, the current colours and the scrolling area of rows 1 to 24. Screen is the only
// truth about the display; the renderer turns it into terminal bytes. Rows and columns are
// counted from 1, as on the screen the operator sees; only Screen converts to the 0-based
// cell array. Status lines that are rewritten many times between two frames are held back:
// the const members read the screen as if each had been written at once, the next change
// writes them first, and the display calls settle() to write them before it hands the frame
// to the renderer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace logtally {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCROLL_BOTTOM = 24;
inline constexpr int CONSOLE_WIDTH = 80;

struct Cell {
    unsigned char ch = ' ';
    std::uint8_t foreground = 7; // 0-15
    std::uint8_t background = 0; // 0-7
    bool blink = false;
    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    Screen();

    // One byte through the console rules: codes 32 and up are written at the cursor, codes
    // below 32 act as control codes (bell, backspace, tab, line end, home, clear, cursor moves).
    void putByte(unsigned char c);
    void putText(std::string_view text);
    void newLine(); // endLine on the console: column 1 of the next row, scrolling on row 24

    void clearScreen();
    void setColours(int foreground, int background); // error 5 outside 0-31 / 0-15
    void moveCursor(int row, int column);            // error 5 outside 1-25 / 1-80
    void soundBell();

    // A status line: the cursor to column 1 of row, the label, the display form of count and,
    // if asked, the line end; what moveCursor, putText of both texts and newLine would do.
    // The screen holds it back when it can prove the eager writes would give the same
    // screen: a whole count from 0 to 9999999, a printable label of at most
    // STATUS_LABEL_CAPACITY bytes, a row whose line end does not scroll. Returns false, having
    // written nothing, for any other status; the caller then writes it the ordinary way.
    bool deferStatus(int row, std::string_view label, float count, bool lineBreak) {
        // The usual call, kept inline: a count that has not fallen, on a row that already
        // holds a status with the same label, so the new text covers the held one.
        if (row >= 1 && row < SCROLL_BOTTOM && count >= 0.0F && count < HELD_COUNT_LIMIT) {
            HeldStatus& held = held_[static_cast<std::size_t>(row)];
            const auto value = static_cast<std::uint32_t>(count);
            if ((heldRows_ >> row & 1U) != 0 && value >= held.count &&
                static_cast<float>(value) == count && label.size() == held.labelSize &&
                sameBytes(label.data(), held.label.data(), label.size())) {
                held.count = value;
                held.lineBreak = lineBreak;
                lastStatusRow_ = row;
                changed = true;
                return true;
            }
        }
        return deferOtherStatus(row, label, count, lineBreak);
    }

    // Writes the held status lines into the cells. The display calls it before it renders a
    // frame; every other change of the screen does it first on its own.
    void settle() {
        if (heldRows_ != 0)
            writeHeldStatuses();
    }

    int cursorRow() const;
    int cursorColumn() const; // 1 to 81; 81: the row has just been filled
    int outputColumn() const { return cursorColumn() - 1; } // the statement layer's `column`
    int foreground() const { return foreground_; }
    int background() const { return background_; }

    // A cell as the operator sees it, a held status line included.
    Cell cell(int row, int column) const {
        if ((heldRows_ >> row & 1U) != 0)
            return heldCell(row, column);
        return cells_[cellIndex(row, column)];
    }
    Cell& cellAt(int row, int column) {
        settle();
        return cells_[cellIndex(row, column)];
    }
    std::string rowText(int row) const; // the 80 bytes of a row

    // Bells sounded since the display last took them; the display writes BEL and resets it.
    int pendingBells = 0;
    // Raised on every change; the display clears it once it has shown the change.
    bool changed = true;
    // Whether the function-key label line toggled by 14h stands on row 25.
    bool keyLabelsShown = false;

    bool operator==(const Screen& other) const;

    static constexpr std::size_t STATUS_LABEL_CAPACITY = 32;
    // Held counts stay below this: their display form is a blank, up to seven digits and a
    // blank, longer for a larger count, so a later status covers an earlier one of the same
    // row whenever its text is at least as long.
    static constexpr float HELD_COUNT_LIMIT = 10000000.0F;

private:
    // A status held back: the last one written on its row since the screen was last looked at.
    struct HeldStatus {
        std::uint32_t count = 0;
        bool lineBreak = false;
        std::uint8_t labelSize = 0;
        std::array<char, STATUS_LABEL_CAPACITY> label{};
    };

    static std::size_t cellIndex(int row, int column) {
        return static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1));
    }
    Cell heldCell(int row, int column) const;
    bool deferOtherStatus(int row, std::string_view label, float count, bool lineBreak);
    void writeHeldStatuses();

    // Labels are a few words: compared a word at a time without a branch on the length, the
    // words overlapping where the length is no multiple of eight.
    static std::uint64_t wordAt(const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    static bool sameBytes(const char* a, const char* b, std::size_t n) {
        constexpr std::size_t WORD = sizeof(std::uint64_t);
        static_assert(STATUS_LABEL_CAPACITY <= 4 * WORD);
        if (n < WORD) {
            for (std::size_t i = 0; i < n; ++i)
                if (a[i] != b[i])
                    return false;
            return true;
        }
        const std::size_t last = n - WORD;
        const std::size_t second = last < WORD ? last : WORD;
        const std::size_t third = last < 2 * WORD ? last : 2 * WORD;
        return ((wordAt(a) ^ wordAt(b)) | (wordAt(a + second) ^ wordAt(b + second)) |
                (wordAt(a + third) ^ wordAt(b + third)) | (wordAt(a + last) ^ wordAt(b + last))) ==
               0;
    }
    void writeStatusNow(int row);
    void storeRun(const char* text, std::size_t size); // printable bytes that fit in the row
    void nextRow();
    void scrollUp();
    Cell blankCell() const;

    std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells_{};
    int row_ = 1;
    int column_ = 1;
    int foreground_ = 7;
    int background_ = 0;

    std::uint32_t heldRows_ = 0; // bit r: row r has a held status
    int lastStatusRow_ = 0;      // the row of the status written last: it placed the cursor
    std::array<HeldStatus, SCREEN_ROWS + 1> held_{};
};

} // namespace logtally
