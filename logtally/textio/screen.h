// The 80x25 console as the operator sees it: cells of a byte and a colour attribute, the
// cursor, the current colours and the scrolling area of rows 1 to 24. Screen is the only
// truth about the display; the renderer turns it into terminal bytes. Rows and columns are
// counted from 1, as on the screen the operator sees; only Screen converts to the 0-based
// cell array.
#pragma once

#include <array>
#include <cstdint>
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
    void moveCursor(int row, int column);             // error 5 outside 1-25 / 1-80
    void soundBell();

    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; } // 1 to 81; 81: the row has just been filled
    int outputColumn() const { return column_ - 1; } // the statement layer's `column`
    int foreground() const { return foreground_; }
    int background() const { return background_; }

    const Cell& cell(int row, int column) const {
        return cells_[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1))];
    }
    Cell& cellAt(int row, int column) {
        return cells_[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1))];
    }
    std::string rowText(int row) const; // the 80 bytes of a row

    // Bells sounded since the display last took them; the display writes BEL and resets it.
    int pendingBells = 0;
    // Raised on every change; the display clears it once it has shown the change.
    bool changed = true;
    // Whether the function-key label line toggled by 14h would be shown (never drawn).
    bool keyLabelsShown = false;

    bool operator==(const Screen& other) const;

private:
    void nextRow();
    void scrollUp();
    Cell blankCell() const;

    std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells_{};
    int row_ = 1;
    int column_ = 1;
    int foreground_ = 7;
    int background_ = 0;
};

} // namespace logtally
