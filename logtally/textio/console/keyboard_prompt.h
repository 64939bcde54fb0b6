// The keyboard prompt through which every question is asked: the prompt and "? " on the
// console, one line typed with the line editor, and the answer item taken from it (quotes,
// commas and "Redo from start").
#pragma once

#include "logtally/textio/text_io.h"

#include <string>
#include <string_view>

namespace logtally {

inline constexpr std::size_t MAX_ANSWER_LENGTH = 255;

// Raises BreakRequest on the break key (after showing "*Break*"). With io.answers set, the
// answer comes from there and nothing is shown or read.
std::string askAnswer(TextIo& io, std::string_view prompt);

// The line editor alone: edits one line on the console from the cursor and returns it
// unparsed when Enter is typed.
std::string editLine(TextIo& io);

// Takes the answer item from a typed line; false when something is left after it (the
// caller writes "Redo from start" and asks again).
bool takeAnswerItem(std::string_view line, std::string& answer);

} // namespace logtally
