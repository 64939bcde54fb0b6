// The key codes that a Keyboard hands to the line editor: the codes of the original console
// (0Dh Enter, 08h Backspace, 1Dh Left, ...), which the terminal's keyboard decodes its escape
// sequences into and which the line editor acts on. Printable keys are their own byte.
#pragma once

namespace logtally {

// Ctrl+C, and the end of scripted input.
inline constexpr int KEY_BREAK = -1;

inline constexpr int KEY_WORD_LEFT = 0x02;
inline constexpr int KEY_CTRL_C = 0x03;
inline constexpr int KEY_ERASE_TO_END = 0x05;
inline constexpr int KEY_WORD_RIGHT = 0x06;
inline constexpr int KEY_BACKSPACE = 0x08;
inline constexpr int KEY_TAB = 0x09;
inline constexpr int KEY_LINE_FEED = 0x0A;
inline constexpr int KEY_HOME = 0x0B;
inline constexpr int KEY_ENTER = 0x0D;
inline constexpr int KEY_END = 0x0E;
inline constexpr int KEY_INSERT = 0x12;
inline constexpr int KEY_LABELS = 0x14;
inline constexpr int KEY_ERASE_LINE = 0x15;
inline constexpr int KEY_RIGHT = 0x1C;
inline constexpr int KEY_LEFT = 0x1D;
inline constexpr int KEY_DELETE = 0x7F;

} // namespace logtally
