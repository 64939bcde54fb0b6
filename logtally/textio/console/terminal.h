// The real console edge: the terminal on standard input and output. Raw mode while questions
// wait, restored on every way out (normal end, exceptions, SIGINT, SIGTERM, SIGHUP); frames
// written as differences through the renderer (renderer.h); keys decoded from terminal escape
// sequences (terminal_keys.h); and the scripted form when standard input or output is not a
// terminal.
#pragma once

#include "logtally/textio/console/screen.h"
#include "logtally/textio/io/devices.h"

#include <memory>

namespace logtally {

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
