// The renderer: pure functions from Screen frames to the bytes that show them on a terminal.
#pragma once

#include "logtally/textio/console/screen.h"

#include <string>

namespace logtally {

// How the screen stands on a terminal: the terminal's size, the screen cell shown in its top
// left corner, and whether colours are drawn. A terminal smaller than 80x25 shows a part of
// the screen that follows the cursor; 80x25 and larger show it whole from the corner.
struct TerminalView {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    int top = 1;  // the screen row on the terminal's first row
    int left = 1; // the screen column in the terminal's first column
    bool colour = true;
};

// The view moved, across and down, just far enough for the screen's cursor to be inside it
// (it does not move while the cursor stays inside), and kept within the screen.
TerminalView followCursor(TerminalView view, const Screen& screen);

// The bytes that turn a terminal showing `shown` through `before` into one showing `next`
// through `view`, drawing only the cells that differ where they stand on the terminal. Uses
// CUP, SGR and UTF-8 of code page 437; no colour SGR when the view has no colour.
std::string renderDiff(const Screen& shown, const TerminalView& before, const Screen& next,
                       const TerminalView& view);
// The whole frame for a terminal whose contents are not known (the first frame, after a
// resize, after the program was continued): resets the colours, clears the terminal and draws
// every cell the view shows.
std::string renderFull(const Screen& next, const TerminalView& view);
// The same with the whole screen from its corner on a terminal of the given size.
std::string renderDiff(const Screen& shown, const Screen& next, int rows = 25, int columns = 80);
std::string renderFull(const Screen& next, int rows = 25, int columns = 80);

} // namespace logtally
