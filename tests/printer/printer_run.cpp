/*
 * Starts the logtally binary in a session of its own, feeds it through a pipe and collects its
 * output in files. A run is constructed, given keys with type, closed with endInput and finished
 * with wait, which reads the captured files once the child has ended; runDialogue and runBatch
 * wrap that order. A pid_ or input_ of -1 means nothing is left to reap or close. The session id
 * equals the child's pid, so a caller of processesOfSession must take pid() before wait resets it.
 */
#include "tests/printer/printer_run.h"

#include "tests/support/run_program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// The argument and environment arrays are built before the fork, leaving the child only system
// calls to make before execve.
LogtallyRun::LogtallyRun(const std::filesystem::path& dir,
                         const std::vector<std::string>& arguments,
                         const std::optional<std::string>& printer) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "logtally-capture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    captureDir_ = pattern;
    outputFile_ = captureDir_ / "stdout";
    errorFile_ = captureDir_ / "stderr";

    std::vector<std::string> environment;
    // 17 is the length of "LOGTALLY_PRINTER=". An inherited value is dropped, so that no printer
    // really means unset.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LOGTALLY_PRINTER=", 17) != 0)
            environment.emplace_back(*e);
    if (printer)
        environment.push_back("LOGTALLY_PRINTER=" + *printer);
    // These pointers refer into the strings of `environment`, which must not change from here on.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{LOGTALLY_BIN};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int toChild[2];
    if (::pipe(toChild) != 0)
        throw std::runtime_error("pipe failed");
    // Files, unlike pipes, never fill up and block the child while nobody reads.
    const int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    started_ = now();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid(); // its own session: everything it starts can be found again
        ::dup2(toChild[0], 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The child must not keep the pipe's write end, or it would never see the end of its own
        // input.
        for (int fd : {toChild[0], toChild[1], out, err})
            ::close(fd);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(out);
    ::close(err);
    input_ = toChild[1];
}

// pid_ is still positive only if wait did not finish; the negative pid then kills the child's
// whole process group.
LogtallyRun::~LogtallyRun() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    endInput();
    std::error_code ignored;
    std::filesystem::remove_all(captureDir_, ignored);
}

// With SIGPIPE ignored, a child that has stopped reading makes write fail instead of ending the
// test. The loop continues after partial writes.
void LogtallyRun::type(const std::string& keys) {
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (input_ >= 0 && done < keys.size()) {
        const ssize_t n = ::write(input_, keys.data() + done, keys.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::signal(SIGPIPE, previous);
}

// May be called repeatedly, as wait and the destructor do after the caller.
void LogtallyRun::endInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

// The input stays open while this polls, so a child that reads to the end of its input needs
// endInput first.
PrinterRunResult LogtallyRun::wait(int timeoutSeconds) {
    PrinterRunResult result;
    int status = 0;
    // Counted from the start of the run: wait(60) called 2 s in leaves 58 s.
    const double deadline = started_ + timeoutSeconds;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (now() > deadline) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        ::usleep(5000);
    }
    result.seconds = now() - started_;
    // A run killed at the deadline by SIGKILL (9) gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    endInput();
    result.output = slurp(outputFile_);
    result.errors = slurp(errorFile_);
    pid_ = -1;
    return result;
}

PrinterRunResult runDialogue(const std::filesystem::path& dir, const std::string& answers,
                             const std::optional<std::string>& printer, int timeoutSeconds) {
    LogtallyRun run(dir, {}, printer);
    run.type(answers);
    run.endInput();
    return run.wait(timeoutSeconds);
}

PrinterRunResult runBatch(const std::filesystem::path& dir,
                          const std::vector<std::string>& arguments,
                          const std::optional<std::string>& printer, int timeoutSeconds) {
    LogtallyRun run(dir, arguments, printer);
    run.endInput();
    return run.wait(timeoutSeconds);
}

std::string processesOfSession(pid_t session) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = slurp(entry.path() / "stat");
        // A command name may itself contain spaces or parentheses, so the fields are counted from
        // the last one. From "42 (sleep) S 7 7 7" the scan reads state S, then parent, group and
        // session 7.
        const auto close = stat.rfind(')');
        // A process that ended since the folder was listed gives empty text and is passed over
        // here.
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, group = 0, sid = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%c %ld %ld %ld", &state, &parent, &group,
                        &sid) == 4 &&
            sid == session && state != 'Z')
            found += name + " " + stat.substr(stat.find('(')) + "\n";
    }
    return found;
}

} // namespace testsupport
