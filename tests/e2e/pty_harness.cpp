/*
 * Runs a program on a pseudo-terminal and keeps two records of its output: the raw transcript and
 * a libvterm screen that tests query. The PtyProgram constructor sets the terminal size, forks,
 * makes the pty the child's controlling terminal and execs the program, directly or beneath a
 * small job-control shell. Afterwards the harness is single-threaded: output moves only when a
 * call reaches pump, which drains the master into the transcript and VirtualTerminal::feed. The
 * waiting calls therefore pump between checks, so the program does not stall on a full pty.
 * exitStatus_ stays negative until waitForExit reaps the child, and guards later signals.
 */
#include "tests/e2e/pty_harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// Encodes one code point in one to four bytes: the lead byte holds the top bits, each following
// byte six more. U+2588 takes the third branch and gives E2 96 88.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The default test has to come first: libvterm marks a default colour with a flag beside an
// ordinary colour value, so the later tests would report it as indexed or RGB.
int colourNumber(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return TERMINAL_DEFAULT_COLOUR;
    if (VTERM_COLOR_IS_INDEXED(&colour))
        return colour.indexed.idx;
    return TERMINAL_RGB_COLOUR;
}

const VTermScreenCallbacks CALLBACKS = [] {
    VTermScreenCallbacks callbacks{};
    return callbacks;
}();

} // namespace

// ------------------------------------------------------------------ VirtualTerminal

VirtualTerminal::VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    if (vt_ == nullptr)
        throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table instead of copying it, so the table must outlive
    // the constructor. All instances share it, and the user pointer tells the callbacks which
    // object they serve.
    static VTermScreenCallbacks callbacks = CALLBACKS;
    callbacks.settermprop = &VirtualTerminal::onSetTermProp;
    callbacks.bell = &VirtualTerminal::onBell;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without an alternate buffer libvterm does not carry out a switch to the alternate screen,
    // and alternateScreen_ would not follow the program.
    vterm_screen_enable_altscreen(screen_, 1);
    // The screen needs a reset before first use. The callbacks are already set, so properties the
    // reset establishes reach onSetTermProp.
    vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
    // This also frees the screen layer, so screen_ needs no release of its own.
    vterm_free(vt_);
}

int VirtualTerminal::onSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        self->cursorVisible_ = value->boolean != 0;
    else if (prop == VTERM_PROP_ALTSCREEN)
        self->alternateScreen_ = value->boolean != 0;
    // Nonzero tells libvterm the property was handled; those not tracked here are accepted and
    // dropped.
    return 1;
}

int VirtualTerminal::onBell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
}

// The bytes may end anywhere, even inside an escape sequence or a UTF-8 character: the parser
// keeps its state until the next call.
void VirtualTerminal::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
}

// Converts the 1-based position to libvterm's 0-based one. A position off the screen yields a
// default CellView, a blank in default colours, not an error. Only the first code point of a cell
// is kept, so combining marks are not seen.
CellView VirtualTerminal::cell(int row, int column) const {
    VTermScreenCell raw{};
    VTermPos pos{row - 1, column - 1};
    CellView view;
    if (vterm_screen_get_cell(screen_, pos, &raw) == 0)
        return view;
    view.ch = raw.chars[0] == 0 ? ' ' : raw.chars[0];
    view.foreground = colourNumber(raw.fg, true);
    view.background = colourNumber(raw.bg, false);
    view.blink = raw.attrs.blink != 0;
    view.bold = raw.attrs.bold != 0;
    return view;
}

std::string VirtualTerminal::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column)
        appendUtf8(text, cell(row, column).ch);
    // On an all-blank row find_last_not_of returns npos, which plus 1 wraps to 0, so the whole
    // text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool VirtualTerminal::contains(std::string_view text) const {
    return findRow(text) != 0;
}

// Rows are searched one at a time with trailing blanks already removed: text that wraps onto the
// next row is not found, nor are blanks at a row's end.
int VirtualTerminal::findRow(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row)
        if (rowText(row).find(text) != std::string::npos)
            return row;
    return 0;
}

int VirtualTerminal::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VirtualTerminal::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

std::string VirtualTerminal::dump() const {
    std::string all;
    for (int row = 1; row <= rows_; ++row) {
        all += std::to_string(row);
        // The extra blank keeps the bars aligned for one-digit and two-digit row numbers.
        all += (row < 10 ? " |" : "|");
        all += rowText(row);
        all += '\n';
    }
    return all;
}

Snapshot VirtualTerminal::snapshot() const {
    Snapshot cells(static_cast<std::size_t>(rows_));
    for (int row = 1; row <= rows_; ++row)
        for (int column = 1; column <= columns_; ++column)
            cells[static_cast<std::size_t>(row - 1)].push_back(cell(row, column));
    return cells;
}

std::string VirtualTerminal::differencesFrom(const Snapshot& expected, int top, int left) const {
    std::string found;
    int count = 0;
    auto describe = [](const CellView& c) {
        std::string text = "'";
        appendUtf8(text, c.ch);
        return text + "' " + std::to_string(c.foreground) + "/" + std::to_string(c.background) +
               (c.blink ? " blink" : "");
    };
    for (int row = 1; row <= rows_; ++row) {
        for (int column = 1; column <= columns_; ++column) {
            // Two 1-based numbers make one 0-based index, hence the 2: with top 3, row 1 compares
            // with expected[2]. A negative sum becomes a huge unsigned value and so counts as
            // outside.
            const auto r = static_cast<std::size_t>(top + row - 2);
            const auto c = static_cast<std::size_t>(left + column - 2);
            const bool inside = r < expected.size() && c < expected[r].size();
            // Cells outside the expected snapshot must be blank in default colours.
            const CellView want = inside ? expected[r][c] : CellView{};
            const CellView have = cell(row, column);
            if (have == want)
                continue;
            // Counting goes on past the eight described, so ten differences give eight lines and
            // "2 more".
            if (++count <= 8)
                found += "row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                         describe(have) + " instead of " + describe(want) + "\n";
        }
    }
    if (count > 8)
        found += std::to_string(count - 8) + " more\n";
    return found.empty() ? found : found + dump();
}

// ------------------------------------------------------------------ PtyProgram

namespace {

[[noreturn]] void execProgram(std::vector<char*>& argv, const ProgramOptions& options) {
    setenv("TERM", "xterm-256color", 1);
    // Removed before the caller's entries are applied, so that an entry can put it back.
    unsetenv("NO_COLOR");
    for (const std::string& entry : options.environment) {
        // Splitting at the first equals sign lets the value contain others: "A=b=c" sets A to
        // "b=c".
        const auto equals = entry.find('=');
        if (equals == std::string::npos)
            unsetenv(entry.c_str());
        else
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // Ignored signals stay ignored across exec, unlike handlers. The test process may ignore some,
    // and runAsJob ignores SIGTTOU, so the defaults are restored here.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    signal(SIGTTOU, SIG_DFL);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

// The small shell of a job-control run: the program in a process group of its own, the
// terminal's foreground group, waited for without reporting stops; the shell then ends as
// the program did, by the same signal if a signal ended it.
[[noreturn]] void runAsJob(std::vector<char*>& argv, const ProgramOptions& options, int reportFd) {
    // A background process that calls tcsetpgrp gets SIGTTOU, which would stop it. Both sides of
    // the fork can be in that position below, and the job inherits this setting until execProgram
    // resets it.
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job < 0)
        _exit(125);
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        close(reportFd);
        execProgram(argv, options);
    }
    // Parent and job both set the group and the foreground, so it is done whichever runs first;
    // the repeated call does no harm.
    setpgid(job, job);
    tcsetpgrp(0, job);
    // Sent after the terminal is handed over, so once the constructor has read the pid the job is
    // already in the foreground.
    const ssize_t written = write(reportFd, &job, sizeof job);
    static_cast<void>(written);
    close(reportFd);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        // The signal must have its default action and be unblocked for raise to end the shell. The
        // exit below covers a signal that still does not end it.
        signal(number, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(number);
        _exit(128 + number);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

} // namespace

PtyProgram::PtyProgram(const ProgramOptions& options) : terminal_(options.rows, options.columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const char* slaveName = ptsname(master_);
    if (slaveName == nullptr)
        throw std::runtime_error("ptsname failed");
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
    const std::string slavePath = slaveName;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // Set before the fork, so the program's first size query already sees it.
    ioctl(master_, TIOCSWINSZ, &size);

    std::vector<std::string> argumentStore{options.program};
    argumentStore.insert(argumentStore.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    argv.reserve(argumentStore.size() + 1);
    // These pointers refer into argumentStore, which must not change from here until the exec.
    for (auto& argument : argumentStore)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    slavePath_ = slavePath;
    int report[2] = {-1, -1};
    // Close-on-exec keeps the pipe out of the program itself.
    if (options.jobControl && pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child: a new session whose controlling terminal is the pty.
        setsid();
        // Opened after setsid because only a session leader without a controlling terminal can
        // acquire one with TIOCSCTTY.
        const int slave = open(slavePath.c_str(), O_RDWR);
        if (slave < 0)
            _exit(125);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        // If the open itself returned 0, 1 or 2, closing it would take away a standard stream.
        if (slave > 2)
            close(slave);
        close(master_);
        if (chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        const rlimit noCore{0, 0}; // SIGQUIT's default action would leave a core file
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.jobControl) {
            close(report[0]);
            runAsJob(argv, options, report[1]);
        }
        execProgram(argv, options);
    }
    jobPid_ = pid_;
    if (options.jobControl) {
        // The parent's copy of the write end must go first: if the shell dies without reporting,
        // read then sees end of file instead of blocking, and the size check throws.
        close(report[1]);
        pid_t job = -1;
        const ssize_t got = read(report[0], &job, sizeof job);
        close(report[0]);
        if (got != static_cast<ssize_t>(sizeof job))
            throw std::runtime_error("the job's shell did not start it");
        jobPid_ = job;
    }
    slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    // Non-blocking, so pump can read until nothing is left and type gets EAGAIN when the input
    // queue is full.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
    // Once waitForExit has reaped the child its pid may belong to another process, so nothing is
    // killed then.
    if (pid_ > 0 && exitStatus_ < 0) {
        // The job goes first, since killing the shell alone would leave it running.
        if (jobPid_ != pid_)
            kill(jobPid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
}

// The bytes pass through the terminal's line discipline as keystrokes do, so in cooked mode \x04
// acts as Ctrl+D.
void PtyProgram::type(std::string_view keys) {
    while (!keys.empty()) {
        const ssize_t n = write(master_, keys.data(), keys.size());
        if (n > 0) {
            keys.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pump(10ms); // the program is not reading yet: let its output flow meanwhile
        } else {
            throw std::runtime_error("cannot type to the program");
        }
    }
}

// Reads what is there, waiting at most `budget` for the first byte; true when bytes came.
bool PtyProgram::pump(std::chrono::milliseconds budget) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(budget.count())) <= 0)
        return false;
    bool got = false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        transcript_.append(bytes);
        terminal_.feed(bytes);
        got = true;
    }
    return got;
}

bool PtyProgram::waitUntil(const std::function<bool(const VirtualTerminal&)>& condition,
                           std::chrono::milliseconds timeout) {
    // A frame is one write, but the pty may hand it over in pieces: the condition counts
    // only once the output has been quiet for a moment, so the rest of the frame is in.
    constexpr auto QUIET = 30ms;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (condition(terminal_)) {
            // Output that arrives during the quiet period may undo the condition, so it is tested
            // again. At the deadline a condition that holds is accepted without the quiet.
            if (now >= deadline || !pump(QUIET))
                return true;
            continue;
        }
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pump(left < 50ms ? left : 50ms);
    }
}

bool PtyProgram::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
    return waitUntil([text](const VirtualTerminal& t) { return t.contains(text); }, timeout);
}

bool PtyProgram::waitForExit(std::chrono::milliseconds timeout) {
    if (exitStatus_ >= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The last output can still sit in the pty after the program has ended; it is drained
            // before success is reported.
            while (pump(0ms)) {
            }
            // A program killed by SIGKILL, number 9, gives 137. With job control the shell's end
            // stands for the program's.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pump(20ms);
    }
}

void PtyProgram::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The emulator changes size first, so a redraw prompted by the signal is interpreted at the
    // new size.
    terminal_.resize(rows, columns);
    ioctl(master_, TIOCSWINSZ, &size); // the kernel sends SIGWINCH to the program
}

void PtyProgram::sendSignal(int number) {
    if (jobPid_ > 0 && exitStatus_ < 0)
        kill(jobPid_, number);
}

namespace {

// The state letter of /proc/PID/stat: 'T' stopped, 'R' running, 'S' sleeping...
char processState(int pid) {
    FILE* stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr)
        return '?';
    char line[512] = {};
    const std::size_t n = fread(line, 1, sizeof line - 1, stat);
    fclose(stat);
    const std::string text(line, n);
    const auto close = text.rfind(')'); // the name in parentheses may hold blanks
    // The state follows the last parenthesis and one blank: "42 (a) b) T 1" gives 'T'.
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[1024];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

} // namespace

bool PtyProgram::waitForStopped(bool stopped, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const char state = processState(jobPid_);
        // A process that is gone reads as '?', so waiting for "not stopped" succeeds for it too.
        if ((state == 'T') == stopped)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pump(10ms);
    }
}

std::string PtyProgram::sttyReport() const {
    return commandOutput("stty -a -F " + slavePath_ + " 2>&1");
}

void PtyProgram::writeToTerminal(std::string_view bytes) {
    while (!bytes.empty()) {
        // Written on the slave side, as a program's output is, so it comes back through the master
        // into the transcript and the emulator.
        const ssize_t n = write(slave_, bytes.data(), bytes.size());
        if (n <= 0)
            throw std::runtime_error("cannot write to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    pump(50ms);
}

void PtyProgram::stty(const std::string& settings) const {
    commandOutput("stty -F " + slavePath_ + " " + settings + " 2>&1");
}

// Works after the program has ended too, because slave_ stays open.
termios PtyProgram::terminalModes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

} // namespace e2e
