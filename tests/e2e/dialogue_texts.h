// The dialogue's questions and fixed lines as the screen shows them, for the tests that walk
// the real program through it on a pseudo-terminal: the text, then "? " (the blank is
// trailing, so the row's text ends with the question mark).
#pragma once

#include <string_view>

namespace e2e::dialogue {

inline constexpr std::string_view OUTPUT_QUESTION = "Please enter OUTPUT filename ?";
inline constexpr std::string_view UPDOWN_QUESTION =
    "Do you wish to print out up/downloads? (y/N) ?";
inline constexpr std::string_view INPUT_QUESTION =
    "Do you wish to input a <R>eport or <L>og? (R/L) ?";
inline constexpr std::string_view LOG_QUESTION = " Please enter LOG Filename. ?";
inline constexpr std::string_view REPORT_QUESTION = " Please enter REPORT Filename. ?";
inline constexpr std::string_view NEXT_REPORT_QUESTION = " Please enter next REPORT Filename ?";
inline constexpr std::string_view ANOTHER_QUESTION = "ANOTHER ? (y/N)?";
inline constexpr std::string_view PRINTER_LINE =
    "If you wish to have a printout make sure your printer is ready";
inline constexpr std::string_view CHOICE_QUESTION =
    "Do you want a <P>rintout, <F>ile, <B>oth, or <N>either (P/f/b/n)?";
inline constexpr std::string_view TEXT_REPORT_QUESTION = "What filename for the TEXT report?)?";
inline constexpr std::string_view CONTINUE_QUESTION =
    "AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE? (Y/N)?";

} // namespace e2e::dialogue
