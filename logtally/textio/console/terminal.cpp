// The console edge on POSIX descriptors: raw mode and its restoration on every way out, the
// throttled terminal display, keys decoded from terminal bytes, and the scripted forms used
// when standard input or output is not a terminal.
#include "logtally/textio/console/terminal.h"

#include "logtally/textio/console/renderer.h"
#include "logtally/textio/console/terminal_keys.h"
#include "logtally/textio/forms/cp437.h"
#include "logtally/textio/io/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace logtally {

// ---------------------------------------------------------------------------------------
// Restoring the terminal on every way out. The fatal signals' handler may use only what is
// kept here, in plain statics, and only async-signal-safe calls.

namespace {

struct termios savedTermios; // the modes handed back
struct termios rawTermios;   // the modes the program runs in
volatile std::sig_atomic_t rawActive = 0;
volatile std::sig_atomic_t drawingActive = 0;
int keyboardFd = -1;
int screenFd = -1;
// Colours reset, cursor shown, and the shell's prompt put below the 25 rows.
constexpr char FATAL_RESTORE[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

std::terminate_handler previousTerminate = nullptr;
bool terminateInstalled = false;

void restoreFromSignal() noexcept {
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

[[noreturn]] void onTerminate() {
    restoreFromSignal();
    if (previousTerminate != nullptr)
        previousTerminate();
    std::abort();
}

void installRestoration() {
    static bool cleanupAdded = false;
    if (!cleanupAdded) {
        addFatalSignalCleanup(restoreFromSignal);
        cleanupAdded = true;
    }
    if (!terminateInstalled) {
        previousTerminate = std::set_terminate(onTerminate);
        terminateInstalled = true;
    }
}

void uninstallRestoration() {
    if (terminateInstalled) {
        std::set_terminate(previousTerminate);
        terminateInstalled = false;
    }
}

// False when the terminal has gone or the output failed (errno says why).
bool writeAll(int fd, const char* data, std::size_t size) {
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
            if (n == 0)
                errno = EIO;
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    return writeAll(fd, text.data(), text.size());
}

// tcsetattr with TCSADRAIN waits for the output to drain, and a signal may cut the wait.
void setModes(int fd, const struct termios& modes) {
    while (tcsetattr(fd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
    }
}

// Keys one at a time, no echo, no line editing by the terminal. Where the terminal turns
// Ctrl+C and Ctrl+Z into signals (ISIG), it goes on doing so: the break and the suspend come
// as signals at any moment, also during work, while other keys typed meanwhile wait for the
// next question. Ctrl+\ stays a key (1Ch), so the quit character is switched off, and NOFLSH
// keeps the keys typed ahead when the break or the suspend key is pressed.
struct termios rawModesFrom(const struct termios& modes) {
    struct termios raw = modes;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if ((raw.c_lflag & ISIG) != 0) {
        raw.c_cc[VQUIT] = _POSIX_VDISABLE;
        raw.c_lflag |= NOFLSH;
    }
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool sameModes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The fatal signals' handler reads savedTermios: it is not let in while the modes change.
class FatalSignalsHeld {
public:
    FatalSignalsHeld() {
        sigset_t fatal;
        sigemptyset(&fatal);
        sigaddset(&fatal, SIGTERM);
        sigaddset(&fatal, SIGHUP);
        sigaddset(&fatal, SIGQUIT);
        sigprocmask(SIG_BLOCK, &fatal, &previous_);
    }
    ~FatalSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    FatalSignalsHeld(const FatalSignalsHeld&) = delete;
    FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

bool enterRawMode(int fd) {
    FatalSignalsHeld held;
    if (tcgetattr(fd, &savedTermios) != 0)
        return false;
    rawTermios = rawModesFrom(savedTermios);
    keyboardFd = fd;
    setModes(fd, rawTermios);
    rawActive = 1;
    return true;
}

void leaveRawMode() {
    if (rawActive != 0) {
        rawActive = 0;
        setModes(keyboardFd, savedTermios);
    }
}

// After a continue: raw mode again. Modes the user set while the program was stopped (stty
// sane) are the ones handed back at the end.
void reenterRawMode() {
    if (keyboardFd < 0)
        return;
    FatalSignalsHeld held;
    struct termios now {};
    if (tcgetattr(keyboardFd, &now) != 0)
        return;
    if (!sameModes(now, rawTermios)) {
        savedTermios = now;
        rawTermios = rawModesFrom(savedTermios);
    }
    setModes(keyboardFd, rawTermios);
    rawActive = 1;
}

bool noColourWanted() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

// ---------------------------------------------------------------------------------------
// Displays

class SessionDisplay : public Display {
public:
    virtual bool finish(Screen& screen) = 0; // false: the screen could not be written
    virtual void leave() {}                  // the terminal handed back without a last frame
    virtual void suspend() {}                // handed back before the program stops
    virtual void redrawWhole() {}            // after a continue: the terminal shows anything
    virtual void resized() {}
    // What is due while the program waits; the milliseconds until more is due, or -1.
    virtual int whileWaiting(Screen&) { return -1; }
};

class TerminalDisplay final : public SessionDisplay {
public:
    TerminalDisplay(int fd, bool colour) : fd_(fd) { view_.colour = colour; }

    void update(Screen& screen) override {
        if (!screen.changed && screen.pendingBells == 0 && !redrawDue_)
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
        if (!drawn_ || screen.changed || screen.pendingBells > 0 || redrawDue_)
            draw(screen);
    }

    // A frame held back by the frame rate is drawn as soon as the rate allows, so every
    // status the work wrote before it waited is on the terminal within a frame's time.
    int whileWaiting(Screen& screen) override {
        if (drawn_ && !screen.changed && screen.pendingBells == 0 && !redrawDue_)
            return -1;
        if (drawn_ && !redrawDue_) {
            const auto early = FRAME_INTERVAL - (Clock::now() - lastFrame_);
            if (early > Clock::duration::zero())
                return static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(early).count());
        }
        draw(screen);
        return -1;
    }

    void suspend() override {
        leave();
        redrawDue_ = true;
    }

    void redrawWhole() override { redrawDue_ = true; }
    void resized() override { redrawDue_ = true; }

    bool finish(Screen& screen) override {
        flush(screen);
        leave();
        return true;
    }

    void leave() override {
        if (drawingActive == 0)
            return;
        std::string end = "\x1b[0m";
        // The shell's prompt goes below the last row of the screen that is used, on the
        // terminal as the view shows it.
        const int used = lastUsedRow(shown_) - view_.top + 1;
        const int fit = SCREEN_ROWS - view_.top + 1;
        const int bottom = view_.rows < fit ? view_.rows : fit;
        if (used < bottom) {
            end += "\x1b[";
            end += std::to_string(used < 0 ? 1 : used + 1);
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
            view_.rows = size.ws_row;
            view_.columns = size.ws_col;
        }
    }

    void draw(Screen& screen) {
        // The held status lines go into the cells first: the renderer then compares the
        // frame shown with the cells as they are.
        screen.settle();
        if (!drawn_ || redrawDue_) {
            redrawDue_ = false;
            querySize();
            view_ = followCursor(view_, screen);
            frame_ = renderFull(screen, view_);
        } else {
            const TerminalView next = followCursor(view_, screen);
            frame_ = renderDiff(shown_, view_, screen, next);
            view_ = next;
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
    TerminalView view_;
    bool drawn_ = false;
    bool redrawDue_ = false; // after a resize or a continue: a full frame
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
    bool finish(Screen& screen) override {
        std::string text;
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            int last = SCREEN_COLUMNS;
            while (last > 0 && cp437Utf8(screen.cell(row, last).ch) == " ")
                --last;
            for (int column = 1; column <= last; ++column)
                text += cp437Utf8(screen.cell(row, column).ch);
            text.push_back('\n');
        }
        return writeAll(fd_, text);
    }

private:
    int fd_;
};

// ---------------------------------------------------------------------------------------
// Keyboards

class TerminalKeyboard final : public Keyboard {
public:
    explicit TerminalKeyboard(int fd) : fd_(fd) {}

    int readKey() override {
        for (;;) {
            if (breakTaken_) {
                breakTaken_ = false;
                return KEY_BREAK;
            }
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

    // A break while the rest of a sequence is awaited is the next key.
    bool readable(int timeoutMs) {
        const WaitResult result = waitUntilReady(fd_, POLLIN, timeoutMs);
        if (result == WaitResult::BREAK)
            breakTaken_ = true;
        return result == WaitResult::READY;
    }

    // Reads what the terminal has (at least one byte); false at its end or on a break.
    bool fill() {
        if (start_ > 0) {
            std::memmove(buffer_, buffer_ + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ == sizeof buffer_)
            return true;
        for (;;) {
            if (waitUntilReady(fd_, POLLIN) == WaitResult::BREAK)
                return false;
            const ssize_t n = ::read(fd_, buffer_ + end_, sizeof buffer_ - end_);
            if (n > 0) {
                end_ += static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return false;
        }
    }

    int fd_;
    unsigned char buffer_[256];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool breakTaken_ = false;
};

// Standard input is a file or a pipe: its bytes are the keys. LF, CR LF and a lone CR each
// end a line; the end of input is the break key. It is read only while a question waits.
class StreamKeyboard final : public Keyboard {
public:
    explicit StreamKeyboard(int fd) : fd_(fd) {}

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
            if (waitUntilReady(fd_, POLLIN) == WaitResult::BREAK)
                return false;
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n > 0) {
                position_ = 0;
                size_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            ended_ = true;
            return false;
        }
    }

    int fd_;
    char buffer_[4096];
    std::size_t position_ = 0;
    std::size_t size_ = 0;
    bool afterCr_ = false;
    bool ended_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------------

struct ConsoleSession::Impl final : WaitObserver {
    std::unique_ptr<SessionDisplay> display;
    std::unique_ptr<Keyboard> keyboard;
    Screen* screen = nullptr;
    bool raw = false;
    bool finished = false;

    void onSignals(unsigned signals) override {
        if ((signals & SIGNAL_SUSPEND) != 0) {
            display->suspend();
            if (raw)
                leaveRawMode();
            stopForJobControl();
            signals |= SIGNAL_CONTINUE;
        }
        if ((signals & SIGNAL_CONTINUE) != 0) {
            if (raw)
                reenterRawMode();
            display->redrawWhole();
        }
        if ((signals & SIGNAL_RESIZE) != 0)
            display->resized();
        if (screen != nullptr && (signals & (SIGNAL_CONTINUE | SIGNAL_RESIZE)) != 0)
            display->flush(*screen);
    }

    int whileWaiting() override { return screen != nullptr ? display->whileWaiting(*screen) : -1; }

    void handBack() {
        setWaitObserver(nullptr);
        display->leave();
        leaveRawMode();
        uninstallRestoration();
    }
};

ConsoleSession::ConsoleSession() : ConsoleSession(STDIN_FILENO, STDOUT_FILENO) {}

ConsoleSession::ConsoleSession(int inputFd, int outputFd) : impl_(std::make_unique<Impl>()) {
    const bool screenIsTerminal = isatty(outputFd) == 1;
    const bool keysFromTerminal = isatty(inputFd) == 1;
    screenFd = outputFd;
    if (screenIsTerminal)
        impl_->display = std::make_unique<TerminalDisplay>(outputFd, !noColourWanted());
    else
        impl_->display = std::make_unique<TextDumpDisplay>(outputFd);
    if (screenIsTerminal || keysFromTerminal)
        installRestoration();
    impl_->raw = keysFromTerminal && enterRawMode(inputFd);
    if (impl_->raw)
        impl_->keyboard = std::make_unique<TerminalKeyboard>(inputFd);
    else
        impl_->keyboard = std::make_unique<StreamKeyboard>(inputFd);
    setWaitObserver(impl_.get());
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

void ConsoleSession::attach(Screen& screen) {
    impl_->screen = &screen;
}

bool ConsoleSession::finish(Screen& screen) {
    if (impl_->finished)
        return true;
    impl_->finished = true;
    const bool shown = impl_->display->finish(screen);
    const int failure = errno;
    impl_->handBack();
    errno = failure;
    return shown;
}

} // namespace logtally
