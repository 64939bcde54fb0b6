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

// Without colour (NO_COLOR) only the blinking is drawn: the cells keep the terminal's own
// colours.
void appendRendition(std::string& out, Rendition& current, const Cell& cell, bool colour) {
    const bool all = !current.known;
    const bool sameColours =
        !colour || (current.foreground == cell.foreground && current.background == cell.background);
    if (!all && sameColours && current.blink == cell.blink)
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
    if (colour && (all || current.foreground != cell.foreground))
        parameter(foregroundSgr(cell.foreground));
    if (colour && (all || current.background != cell.background))
        parameter(backgroundSgr(cell.background));
    out.push_back('m');
    current = {cell.foreground, cell.background, cell.blink, true};
}

int shownRows(const TerminalView& view) {
    const int fit = SCREEN_ROWS - view.top + 1;
    return view.rows < fit ? view.rows : fit;
}
int shownColumns(const TerminalView& view) {
    const int fit = SCREEN_COLUMNS - view.left + 1;
    return view.columns < fit ? view.columns : fit;
}

// Shared by the difference and the full redraw: `shown` null means that nothing of what the
// terminal shows is known, so every cell that fits is drawn. Cells are compared where they
// stand on the terminal: after the view has moved, a cell is drawn when the screen cell now
// shown there differs from the one shown there before.
std::string render(const Screen* shown, const TerminalView& before, const Screen& next,
                   const TerminalView& view) {
    std::string out;
    const int lastRow = shownRows(view);
    const int lastColumn = shownColumns(view);
    if (lastRow < 1 || lastColumn < 1)
        return out;
    const int rowsBefore = shown != nullptr ? shownRows(before) : 0;
    const int columnsBefore = shown != nullptr ? shownColumns(before) : 0;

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
            const Cell& cell = next.cell(view.top + row - 1, view.left + column - 1);
            if (row <= rowsBefore && column <= columnsBefore &&
                shown->cell(before.top + row - 1, before.left + column - 1) == cell)
                continue;
            if (!drew) {
                out += "\x1b[?25l";
                drew = true;
            }
            if (cursorRow != row || cursorColumn != column)
                appendCursorMove(out, row, column);
            appendRendition(out, rendition, cell, view.colour);
            out += cp437Utf8(cell.ch);
            cursorRow = column < view.columns ? row : 0;
            cursorColumn = column + 1;
        }
    }
    if (rendition.known)
        out += "\x1b[0m";

    const int nextColumn =
        next.cursorColumn() > SCREEN_COLUMNS ? SCREEN_COLUMNS : next.cursorColumn();
    int targetRow = next.cursorRow() - view.top + 1;
    int targetColumn = nextColumn - view.left + 1;
    targetRow = targetRow < 1 ? 1 : (targetRow > lastRow ? lastRow : targetRow);
    targetColumn = targetColumn < 1 ? 1 : (targetColumn > lastColumn ? lastColumn : targetColumn);
    const bool cursorMoved = shown == nullptr || shown->cursorRow() != next.cursorRow() ||
                             shown->cursorColumn() != next.cursorColumn() ||
                             before.top != view.top || before.left != view.left;
    if (drew || cursorMoved) {
        if (cursorRow != targetRow || cursorColumn != targetColumn)
            appendCursorMove(out, targetRow, targetColumn);
    }
    if (drew || shown == nullptr)
        out += "\x1b[?25h";
    return out;
}

int clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

TerminalView wholeScreen(int rows, int columns) {
    TerminalView view;
    view.rows = rows;
    view.columns = columns;
    return view;
}

} // namespace

TerminalView followCursor(TerminalView view, const Screen& screen) {
    const int rows = view.rows < SCREEN_ROWS ? view.rows : SCREEN_ROWS;
    const int columns = view.columns < SCREEN_COLUMNS ? view.columns : SCREEN_COLUMNS;
    if (rows < 1 || columns < 1)
        return view;
    view.top = clamp(view.top, 1, SCREEN_ROWS - rows + 1);
    view.left = clamp(view.left, 1, SCREEN_COLUMNS - columns + 1);
    const int row = screen.cursorRow();
    const int column =
        screen.cursorColumn() > SCREEN_COLUMNS ? SCREEN_COLUMNS : screen.cursorColumn();
    if (row < view.top)
        view.top = row;
    else if (row > view.top + rows - 1)
        view.top = row - rows + 1;
    if (column < view.left)
        view.left = column;
    else if (column > view.left + columns - 1)
        view.left = column - columns + 1;
    return view;
}

std::string renderDiff(const Screen& shown, const TerminalView& before, const Screen& next,
                       const TerminalView& view) {
    if (before.rows != view.rows || before.columns != view.columns)
        return render(nullptr, view, next, view);
    return render(&shown, before, next, view);
}

std::string renderFull(const Screen& next, const TerminalView& view) {
    return render(nullptr, view, next, view);
}

std::string renderDiff(const Screen& shown, const Screen& next, int rows, int columns) {
    const TerminalView view = wholeScreen(rows, columns);
    return render(&shown, view, next, view);
}

std::string renderFull(const Screen& next, int rows, int columns) {
    const TerminalView view = wholeScreen(rows, columns);
    return render(nullptr, view, next, view);
}

} // namespace logtally
