// The real console edge: the terminal on standard input and output. Raw mode while questions
// wait, restored on every way out (normal end, exceptions, SIGINT, SIGTERM, SIGHUP); frames
// written as differences through the renderer; keys decoded from terminal escape sequences;
// and the scripted form when standard input or output is not a terminal.
#pragma once

#include "logtally/textio/console/screen.h"
#include "logtally/textio/forms/cp437.h"
#include "logtally/textio/io/devices.h"

#include <memory>
#include <string>

namespace logtally {

// Pure: the bytes that turn a terminal showing `shown` into one showing `next`, drawing only
// the rows and columns that fit in a terminal of the given size. Uses CUP, SGR and UTF-8 of
// code page 437.
std::string renderDiff(const Screen& shown, const Screen& next, int rows = 25, int columns = 80);
// The whole frame for a terminal whose contents are not known (the first frame, and after a
// resize): resets the colours, clears the terminal and draws every cell that fits.
std::string renderFull(const Screen& next, int rows = 25, int columns = 80);

// Maps one key from the bytes of a terminal (escape sequences for arrows, Home, End, Insert,
// Delete...) to a line-editor code; returns the number of bytes used, 0 when more are needed.
inline constexpr int KEY_IGNORED = -2; // F-keys, unknown sequences
struct DecodedKey {
    std::size_t used = 0;
    int code = KEY_IGNORED;
};
DecodedKey decodeTerminalKey(const unsigned char* bytes, std::size_t size, bool atEnd);

class ConsoleSession {
public:
    // Set up from standard input/output: a terminal display and keyboard when they are
    // terminals, the scripted keyboard and the text dump at the end when they are not.
    ConsoleSession();
    // The same on the given descriptors (tests run it on pipes and pseudo-terminals).
    ConsoleSession(int inputFd, int outputFd);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    Display& display();
    Keyboard& keyboard();
    // Called once when the program ends: shows the last frame (or writes the text dump).
    void finish(Screen& screen);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace logtally
