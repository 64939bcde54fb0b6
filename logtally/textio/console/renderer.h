// The renderer: pure functions from Screen frames to the bytes that show them on a terminal.
#pragma once

#include "logtally/textio/console/screen.h"

#include <string>

namespace logtally {

// The bytes that turn a terminal showing `shown` into one showing `next`, drawing only the
// rows and columns that fit in a terminal of the given size. Uses CUP, SGR and UTF-8 of code
// page 437.
std::string renderDiff(const Screen& shown, const Screen& next, int rows = 25, int columns = 80);
// The whole frame for a terminal whose contents are not known (the first frame, and after a
// resize): resets the colours, clears the terminal and draws every cell that fits.
std::string renderFull(const Screen& next, int rows = 25, int columns = 80);

} // namespace logtally
