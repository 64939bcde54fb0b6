// The renderer: a pure function from the frame a terminal shows to the next one. It writes
// only the cells that changed, moves the cursor with CUP only where the next changed cell is
// not where the terminal's cursor already stands, and sends SGR only when the colours change.
// Every cell byte goes out as the UTF-8 of its code page 437 character, so no byte of screen
// content ever reaches the terminal as a control code or the start of an escape sequence.
#include "logtally/textio/console/renderer.h"
#include "logtally/textio/forms/cp437.h"

#include <array>
#include <cstdint>

namespace logtally {
namespace {

// The attributes a terminal cell is drawn with; `known` is false when the terminal's current
// SGR state is not known (at the start of a frame).
struct Rendition {
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool known = false;
};

void appendNumber(std::string& out, int value) {
    char digits[12];
    int count = 0;
    auto v = static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (count > 0)
        out.push_back(digits[--count]);
}

void appendCursorMove(std::string& out, int row, int column) {
    out += "\x1b[";
    appendNumber(out, row);
    out.push_back(';');
    appendNumber(out, column);
    out.push_back('H');
}

// The PC palette numbers its colours blue-green-red (1 blue, 4 red, 6 brown), the terminal's
// red-green-blue (1 red, 4 blue, 3 yellow): the same eight hues in another order.
constexpr int TERMINAL_HUE[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foregroundSgr(int colour) {
    return colour < 8 ? 30 + TERMINAL_HUE[colour] : 90 + TERMINAL_HUE[colour - 8];
}
int backgroundSgr(int colour) {
    return 40 + TERMINAL_HUE[colour & 7];
}

void appendRendition(std::string& out, Rendition& current, const Cell& cell) {
    const bool all = !current.known;
    if (!all && current.foreground == cell.foreground && current.background == cell.background &&
        current.blink == cell.blink)
        return;
    out += "\x1b[";
    bool first = true;
    auto parameter = [&](int value) {
        if (!first)
            out.push_back(';');
        appendNumber(out, value);
        first = false;
    };
    if (all)
        parameter(0);
    if (all ? cell.blink : current.blink != cell.blink)
        parameter(cell.blink ? 5 : 25);
    if (all || current.foreground != cell.foreground)
        parameter(foregroundSgr(cell.foreground));
    if (all || current.background != cell.background)
        parameter(backgroundSgr(cell.background));
    out.push_back('m');
    current = {cell.foreground, cell.background, cell.blink, true};
}

// Shared by the difference and the full redraw: `shown` null means that nothing of what the
// terminal shows is known, so every cell that fits is drawn.
std::string render(const Screen* shown, const Screen& next, int rows, int columns) {
    std::string out;
    const int lastRow = rows < SCREEN_ROWS ? rows : SCREEN_ROWS;
    const int lastColumn = columns < SCREEN_COLUMNS ? columns : SCREEN_COLUMNS;
    if (lastRow < 1 || lastColumn < 1)
        return out;

    if (shown == nullptr)
        out += "\x1b[0m\x1b[H\x1b[2J";
    Rendition rendition;
    // Where the terminal's cursor stands now; row 0 when not known. After the last column of
    // the terminal its cursor waits for a wrap, so the next cell always needs a move.
    int cursorRow = 0;
    int cursorColumn = 0;
    bool drew = false;
    for (int row = 1; row <= lastRow; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            const Cell& cell = next.cell(row, column);
            if (shown != nullptr && shown->cell(row, column) == cell)
                continue;
            if (!drew) {
                out += "\x1b[?25l";
                drew = true;
            }
            if (cursorRow != row || cursorColumn != column)
                appendCursorMove(out, row, column);
            appendRendition(out, rendition, cell);
            out += cp437Utf8(cell.ch);
            cursorRow = column < columns ? row : 0;
            cursorColumn = column + 1;
        }
    }
    if (rendition.known)
        out += "\x1b[0m";

    int targetRow = next.cursorRow();
    int targetColumn = next.cursorColumn() > SCREEN_COLUMNS ? SCREEN_COLUMNS : next.cursorColumn();
    if (targetRow > lastRow)
        targetRow = lastRow;
    if (targetColumn > lastColumn)
        targetColumn = lastColumn;
    const bool cursorMoved = shown == nullptr || shown->cursorRow() != next.cursorRow() ||
                             shown->cursorColumn() != next.cursorColumn();
    if (drew || cursorMoved) {
        if (cursorRow != targetRow || cursorColumn != targetColumn)
            appendCursorMove(out, targetRow, targetColumn);
    }
    if (drew || shown == nullptr)
        out += "\x1b[?25h";
    return out;
}

} // namespace

std::string renderDiff(const Screen& shown, const Screen& next, int rows, int columns) {
    return render(&shown, next, rows, columns);
}

std::string renderFull(const Screen& next, int rows, int columns) {
    return render(nullptr, next, rows, columns);
}

} // namespace logtally
