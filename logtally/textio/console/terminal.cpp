// The console edge on POSIX descriptors: raw mode and its restoration on every way out, the
// throttled terminal display, keys decoded from terminal bytes, and the scripted forms used
// when standard input or output is not a terminal.
#include "logtally/textio/console/terminal.h"

#include "logtally/textio/console/renderer.h"
#include "logtally/textio/console/terminal_keys.h"
#include "logtally/textio/forms/cp437.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace logtally {

// ---------------------------------------------------------------------------------------
// Restoring the terminal on every way out. Signal handlers may use only what is kept here,
// in plain statics, and only async-signal-safe calls.

namespace {

struct termios savedTermios;
volatile std::sig_atomic_t rawActive = 0;
volatile std::sig_atomic_t drawingActive = 0;
volatile std::sig_atomic_t resizePending = 0;
int keyboardFd = -1;
int screenFd = -1;
// Colours reset, cursor shown, and the shell's prompt put below the 25 rows.
constexpr char FATAL_RESTORE[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
struct sigaction previousWinch;
bool handlersInstalled = false;
std::terminate_handler previousTerminate = nullptr;

void restoreFromSignal() {
    if (drawingActive != 0) {
        drawingActive = 0;
        const ssize_t ignored = ::write(screenFd, FATAL_RESTORE, sizeof FATAL_RESTORE - 1);
        static_cast<void>(ignored);
    }
    if (rawActive != 0) {
        rawActive = 0;
        tcsetattr(keyboardFd, TCSANOW, &savedTermios);
    }
}

extern "C" void onFatalSignal(int number) {
    restoreFromSignal();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number); // delivered with the default action once this handler returns
}

extern "C" void onWindowChange(int) {
    resizePending = 1;
}

[[noreturn]] void onTerminate() {
    restoreFromSignal();
    if (previousTerminate != nullptr)
        previousTerminate();
    std::abort();
}

void installHandlers(bool watchResize) {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < 3; ++i)
        sigaction(HANDLED_SIGNALS[i], &action, &previousActions[i]);
    // No SA_RESTART: a key read waiting at a question returns so the screen is redrawn.
    struct sigaction winch {};
    winch.sa_handler = watchResize ? onWindowChange : SIG_DFL;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &previousWinch);
    previousTerminate = std::set_terminate(onTerminate);
    handlersInstalled = true;
}

void uninstallHandlers() {
    if (!handlersInstalled)
        return;
    for (std::size_t i = 0; i < 3; ++i)
        sigaction(HANDLED_SIGNALS[i], &previousActions[i], nullptr);
    sigaction(SIGWINCH, &previousWinch, nullptr);
    std::set_terminate(previousTerminate);
    handlersInstalled = false;
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return; // the terminal has gone: nothing more can be shown
        }
    }
}

void writeAll(int fd, const std::string& text) {
    writeAll(fd, text.data(), text.size());
}

bool enterRawMode(int fd) {
    if (tcgetattr(fd, &savedTermios) != 0)
        return false;
    struct termios raw = savedTermios;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    keyboardFd = fd;
    if (tcsetattr(fd, TCSADRAIN, &raw) != 0)
        return false;
    rawActive = 1;
    return true;
}

void leaveRawMode() {
    if (rawActive != 0) {
        rawActive = 0;
        tcsetattr(keyboardFd, TCSADRAIN, &savedTermios);
    }
}

// ---------------------------------------------------------------------------------------
// Displays

class SessionDisplay : public Display {
public:
    virtual void finish(Screen& screen) = 0;
    virtual void leave() {} // the terminal handed back without a last frame
    virtual void redrawIfResized() {}
};

class TerminalDisplay final : public SessionDisplay {
public:
    explicit TerminalDisplay(int fd) : fd_(fd) {}

    void update(Screen& screen) override {
        if (!screen.changed && screen.pendingBells == 0 && resizePending == 0)
            return;
        // Looking at the clock costs more than the rest of an update: only every few calls.
        if (++callsSinceCheck_ < CALLS_PER_CLOCK_CHECK)
            return;
        callsSinceCheck_ = 0;
        if (drawn_ && Clock::now() - lastFrame_ < FRAME_INTERVAL)
            return;
        draw(screen);
    }

    void flush(Screen& screen) override {
        if (!drawn_ || screen.changed || screen.pendingBells > 0 || resizePending != 0)
            draw(screen);
    }

    void redrawIfResized() override {
        if (resizePending != 0 && drawn_) {
            Screen last = shown_;
            draw(last);
        }
    }

    void finish(Screen& screen) override {
        flush(screen);
        leave();
    }

    void leave() override {
        if (drawingActive == 0)
            return;
        std::string end = "\x1b[0m";
        const int used = lastUsedRow(shown_);
        const int bottom = rows_ < SCREEN_ROWS ? rows_ : SCREEN_ROWS;
        if (used < bottom) {
            end += "\x1b[";
            end += std::to_string(used + 1);
            end += ";1H";
        } else {
            end += "\x1b[";
            end += std::to_string(bottom);
            end += ";1H\r\n";
        }
        end += "\x1b[?25h";
        writeAll(fd_, end);
        drawingActive = 0;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int CALLS_PER_CLOCK_CHECK = 32;
    static constexpr auto FRAME_INTERVAL = std::chrono::milliseconds(33);

    static int lastUsedRow(const Screen& screen) {
        for (int row = SCREEN_ROWS; row >= 1; --row)
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                const Cell& cell = screen.cell(row, column);
                if (cell.ch != ' ' || cell.background != 0)
                    return row;
            }
        return 0;
    }

    void querySize() {
        winsize size{};
        if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            rows_ = size.ws_row;
            columns_ = size.ws_col;
        }
    }

    void draw(Screen& screen) {
        // The held status lines go into the cells first: the renderer then compares the
        // frame shown with the cells as they are.
        screen.settle();
        if (!drawn_ || resizePending != 0) {
            resizePending = 0;
            querySize();
            frame_ = renderFull(screen, rows_, columns_);
        } else {
            frame_ = renderDiff(shown_, screen, rows_, columns_);
        }
        for (int bell = 0; bell < screen.pendingBells && bell < MAX_BELLS_PER_FRAME; ++bell)
            frame_.push_back('\a');
        drawingActive = 1;
        writeAll(fd_, frame_);
        shown_ = screen;
        screen.changed = false;
        screen.pendingBells = 0;
        shown_.changed = false;
        shown_.pendingBells = 0;
        lastFrame_ = Clock::now();
        drawn_ = true;
    }

    static constexpr int MAX_BELLS_PER_FRAME = 4;
    int fd_;
    int rows_ = SCREEN_ROWS;
    int columns_ = SCREEN_COLUMNS;
    bool drawn_ = false;
    int callsSinceCheck_ = 0;
    Clock::time_point lastFrame_{};
    Screen shown_;
    std::string frame_;
};

// Standard output is a file or a pipe: nothing is shown while the program runs (no escape
// sequence, no bell); at the end the 25 rows are written as text.
class TextDumpDisplay final : public SessionDisplay {
public:
    explicit TextDumpDisplay(int fd) : fd_(fd) {}
    void update(Screen& screen) override { screen.pendingBells = 0; }
    void flush(Screen& screen) override { screen.pendingBells = 0; }
    void finish(Screen& screen) override {
        std::string text;
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            int last = SCREEN_COLUMNS;
            while (last > 0 && cp437Utf8(screen.cell(row, last).ch) == " ")
                --last;
            for (int column = 1; column <= last; ++column)
                text += cp437Utf8(screen.cell(row, column).ch);
            text.push_back('\n');
        }
        writeAll(fd_, text);
    }

private:
    int fd_;
};

// ---------------------------------------------------------------------------------------
// Keyboards

class TerminalKeyboard final : public Keyboard {
public:
    TerminalKeyboard(int fd, SessionDisplay& display) : fd_(fd), display_(display) {}

    int readKey() override {
        for (;;) {
            if (start_ == end_ && !fill())
                return KEY_BREAK;
            DecodedKey key = decodeTerminalKey(buffer_ + start_, end_ - start_, false);
            if (key.used == 0) {
                // A lone ESC or a sequence cut in two: wait briefly for the rest.
                if (!(readable(ESCAPE_WAIT_MS) && fill()))
                    key = decodeTerminalKey(buffer_ + start_, end_ - start_, true);
                else
                    continue;
            }
            start_ += key.used;
            if (key.code != KEY_IGNORED)
                return key.code;
        }
    }

    void discardTypeAhead() override {
        start_ = end_ = 0;
        tcflush(fd_, TCIFLUSH);
    }

private:
    static constexpr int ESCAPE_WAIT_MS = 50;

    bool readable(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        for (;;) {
            const int n = poll(&p, 1, timeoutMs);
            if (n >= 0)
                return n > 0;
            if (errno != EINTR)
                return false;
            display_.redrawIfResized();
        }
    }

    // Reads what the terminal has (at least one byte); false at its end.
    bool fill() {
        if (start_ > 0) {
            std::memmove(buffer_, buffer_ + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ == sizeof buffer_)
            return true;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_ + end_, sizeof buffer_ - end_);
            if (n > 0) {
                end_ += static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) {
                display_.redrawIfResized();
                continue;
            }
            return false;
        }
    }

    int fd_;
    SessionDisplay& display_;
    unsigned char buffer_[256];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Standard input is a file or a pipe: its bytes are the keys. LF, CR LF and a lone CR each
// end a line; the end of input is the break key.
class StreamKeyboard final : public Keyboard {
public:
    StreamKeyboard(int fd, SessionDisplay& display) : fd_(fd), display_(display) {}

    int readKey() override {
        for (;;) {
            if (position_ == size_ && !fill())
                return KEY_BREAK;
            const auto c = static_cast<unsigned char>(buffer_[position_++]);
            if (afterCr_) {
                afterCr_ = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r') {
                afterCr_ = true; // decided without waiting for the next byte
                return KEY_ENTER;
            }
            return c == '\n' ? KEY_ENTER : c;
        }
    }

    void discardTypeAhead() override { position_ = size_; }

private:
    bool fill() {
        if (ended_)
            return false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n > 0) {
                position_ = 0;
                size_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) {
                display_.redrawIfResized();
                continue;
            }
            ended_ = true;
            return false;
        }
    }

    int fd_;
    SessionDisplay& display_;
    char buffer_[4096];
    std::size_t position_ = 0;
    std::size_t size_ = 0;
    bool afterCr_ = false;
    bool ended_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------------

struct ConsoleSession::Impl {
    std::unique_ptr<SessionDisplay> display;
    std::unique_ptr<Keyboard> keyboard;
    bool finished = false;

    void handBack() {
        display->leave();
        leaveRawMode();
        uninstallHandlers();
    }
};

ConsoleSession::ConsoleSession() : ConsoleSession(STDIN_FILENO, STDOUT_FILENO) {}

ConsoleSession::ConsoleSession(int inputFd, int outputFd) : impl_(std::make_unique<Impl>()) {
    const bool screenIsTerminal = isatty(outputFd) == 1;
    const bool keysFromTerminal = isatty(inputFd) == 1;
    screenFd = outputFd;
    if (screenIsTerminal)
        impl_->display = std::make_unique<TerminalDisplay>(outputFd);
    else
        impl_->display = std::make_unique<TextDumpDisplay>(outputFd);
    if (screenIsTerminal || keysFromTerminal)
        installHandlers(screenIsTerminal);
    if (keysFromTerminal && enterRawMode(inputFd))
        impl_->keyboard = std::make_unique<TerminalKeyboard>(inputFd, *impl_->display);
    else
        impl_->keyboard = std::make_unique<StreamKeyboard>(inputFd, *impl_->display);
}

ConsoleSession::~ConsoleSession() {
    if (!impl_->finished)
        impl_->handBack();
}

Display& ConsoleSession::display() {
    return *impl_->display;
}
Keyboard& ConsoleSession::keyboard() {
    return *impl_->keyboard;
}

void ConsoleSession::finish(Screen& screen) {
    if (impl_->finished)
        return;
    impl_->finished = true;
    impl_->display->finish(screen);
    impl_->handBack();
}

} // namespace logtally
