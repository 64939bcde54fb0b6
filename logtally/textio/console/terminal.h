// The real console edge: the terminal on standard input and output. Raw mode while the
// program runs, restored on every way out (normal end, exceptions, a break, the fatal signals)
// and around a suspend; frames written as differences through the renderer (renderer.h); keys
// decoded from terminal escape sequences (terminal_keys.h); and the scripted form when
// standard input or output is not a terminal.
#pragma once

#include "logtally/textio/console/screen.h"
#include "logtally/textio/io/devices.h"

#include <memory>

namespace logtally {

class ConsoleSession {
public:
    // Set up from standard input/output: a terminal display and keyboard when they are
    // terminals, the scripted keyboard and the text dump at the end when they are not.
    // NO_COLOR set and not empty: no colours are drawn.
    ConsoleSession();
    // The same on the given descriptors (tests run it on pipes and pseudo-terminals).
    ConsoleSession(int inputFd, int outputFd);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    Display& display();
    Keyboard& keyboard();
    // The screen the program writes: drawn while a wait lasts (progress frames while a read
    // waits for a slow FIFO), and again after a resize or a continue. The session also deals
    // with suspend (the terminal handed back before the stop, raw mode and a full redraw on
    // continue) from here on, and hands the terminal back when a fatal signal ends the
    // program.
    void attach(Screen& screen);
    // Called once when the program ends: shows the last frame (or writes the text dump).
    // False when the text dump could not be written; errno tells why.
    bool finish(Screen& screen);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace logtally
