// End-to-end harness: a program run on a pseudo-terminal of its own, with everything it
// writes fed to libvterm, a terminal emulator that is not ours, so tests read back the rows,
// colours and cursor a user would see. Waits are bounded; nothing sleeps blindly.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>
#include <vterm.h>

namespace e2e {

using namespace std::chrono_literals;

// Terminal colour numbers as SGR sets them (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; 8-15 the bright forms).
inline constexpr int TERMINAL_DEFAULT_COLOUR = -1; // no SGR colour given
inline constexpr int TERMINAL_RGB_COLOUR = -2;     // never expected from logtally

struct CellView {
    std::uint32_t ch = ' '; // code point; an erased cell reads as a blank
    int foreground = TERMINAL_DEFAULT_COLOUR;
    int background = TERMINAL_DEFAULT_COLOUR;
    bool blink = false;
    bool bold = false;
    bool operator==(const CellView&) const = default;
};

// Every cell of a terminal at one moment, [row - 1][column - 1].
using Snapshot = std::vector<std::vector<CellView>>;

// A terminal of the given size fed with bytes. Rows and columns are counted from 1.
class VirtualTerminal {
public:
    VirtualTerminal(int rows = 25, int columns = 80);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    CellView cell(int row, int column) const;
    std::string rowText(int row) const; // UTF-8, trailing blanks removed
    bool contains(std::string_view text) const;
    int findRow(std::string_view text) const; // first row containing text, 0 when none
    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const { return cursorVisible_; }
    bool alternateScreen() const { return alternateScreen_; }
    int bells() const { return bells_; }
    std::string dump() const; // all rows, for failure messages
    Snapshot snapshot() const;
    // Empty when every cell of this terminal is the cell of `expected` that a window whose top
    // left corner stands on row top, column left of `expected` shows there; otherwise the
    // first differences, for a failure message.
    std::string differencesFrom(const Snapshot& expected, int top = 1, int left = 1) const;

private:
    static int onSetTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onBell(void* user);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int columns_;
    bool cursorVisible_ = true;
    bool alternateScreen_ = false;
    int bells_ = 0;
};

struct ProgramOptions {
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory = ".";
    int rows = 25;
    int columns = 80;
    // "NAME=value" set, "NAME" removed, in the program's environment. NO_COLOR is removed
    // unless it is given here.
    std::vector<std::string> environment;
    // Started as the foreground job of a small shell of the terminal's session, as an
    // interactive shell starts it: then the suspend key and SIGTSTP stop it (a process group
    // that no shell of its session watches is never stopped by them).
    bool jobControl = false;
};

// A program started on a fresh pseudo-terminal as the leader of its own session, the pty
// its controlling terminal and its standard input, output and error.
class PtyProgram {
public:
    explicit PtyProgram(const ProgramOptions& options);
    ~PtyProgram(); // kills the program if it still runs
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    void type(std::string_view keys);
    // Reads output into the terminal until the condition holds and the output has been
    // quiet for a moment (the rest of the frame is in), or the time is up.
    bool waitUntil(const std::function<bool(const VirtualTerminal&)>& condition,
                   std::chrono::milliseconds timeout = 5000ms);
    bool waitForText(std::string_view text, std::chrono::milliseconds timeout = 5000ms);
    // Waits for the program to end, reading what it still writes; false when it has not.
    bool waitForExit(std::chrono::milliseconds timeout = 5000ms);
    int exitStatus() const { return exitStatus_; } // 128 + signal when killed by one
    void resize(int rows, int columns);            // the program gets SIGWINCH
    void sendSignal(int number);                   // to the program
    int programPid() const { return jobPid_; }
    // Whether the program is stopped (job control), waiting for that at most `timeout`
    // while its output is read.
    bool waitForStopped(bool stopped, std::chrono::milliseconds timeout = 5000ms);
    // The output of `stty -a` on the program's terminal, and `stty SETTINGS` run on it.
    std::string sttyReport() const;
    void stty(const std::string& settings) const;
    // Bytes written to the terminal by someone else (a shell while the program is stopped).
    void writeToTerminal(std::string_view bytes);

    const VirtualTerminal& terminal() const { return terminal_; }
    const std::string& transcript() const { return transcript_; } // every byte received
    // Full redraws received so far: each clears the terminal first.
    int fullRedraws() const {
        int count = 0;
        for (auto at = transcript_.find("\x1b[2J"); at != std::string::npos;
             at = transcript_.find("\x1b[2J", at + 1))
            ++count;
        return count;
    }
    termios terminalModes() const; // the pty's modes now

private:
    bool pump(std::chrono::milliseconds budget);

    int master_ = -1;
    int slave_ = -1; // kept open so the pty lives on after the program ends
    std::string slavePath_;
    int pid_ = -1;    // the child: the program, or with job control the shell
    int jobPid_ = -1; // the program
    int exitStatus_ = -1;
    VirtualTerminal terminal_;
    std::string transcript_;
};

} // namespace e2e
