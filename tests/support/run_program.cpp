/*
 * Runs a program as a child process with all three standard streams on pipes, and gives tests a
 * scratch directory and simple file access around it. One poll loop feeds the input and collects
 * output and errors together, because handling them one after another could leave parent and child
 * each waiting on a full pipe. The loop ends when both output streams reach their end or the time
 * runs out, and only then is the child's status collected. Setup failures in the parent throw;
 * those in the child show up as exit statuses 126 and 127.
 */
#include "tests/support/run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "logtally-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path is taken from the pattern
    // after the call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // A destructor must not throw, so errors go to a variable nobody reads. The owner's rights are
    // added back first, since a test may have taken them from the directory and its entries could
    // then not be removed.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps CR LF as given. An existing file is emptied first, and directories within
    // the name must already exist.
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const {
    return readFile(path_ / name);
}

bool TempDir::exists(const std::string& name) const {
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, so a test that must tell missing from
    // empty needs exists() as well.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::filesystem::path& workingDirectory,
                         int timeoutSeconds) {
    int toChild[2];
    int fromChild[2];
    int errorsFromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(errorsFromChild) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(errorsFromChild[1], 2);
        // The originals are closed after being copied to 0, 1 and 2. If the child kept the write
        // end of its own input pipe, it would never see the end of its input.
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        close(errorsFromChild[0]);
        close(errorsFromChild[1]);
        // This comes before execv, so a relative program path would be looked up from the working
        // directory.
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends, or its reads would never report the end of the
    // output.
    close(toChild[0]);
    close(fromChild[1]);
    close(errorsFromChild[1]);
    // A child may exit without reading all its input. The write then fails with EPIPE instead of
    // killing the test process; the setting stays for the whole process.
    signal(SIGPIPE, SIG_IGN);
    // A blocking write of input larger than the pipe's free space would stop the loop from
    // draining the output.
    fcntl(toChild[1], F_SETFL, O_NONBLOCK);

    ProgramResult result;
    std::size_t written = 0;
    bool inputOpen = true;
    if (input.empty()) {
        close(toChild[1]);
        inputOpen = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outputOpen = true;
    bool errorsOpen = true;
    while (outputOpen || errorsOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        // poll skips negative descriptors and leaves their revents zero, so closed streams need no
        // other handling.
        pollfd fds[3] = {{outputOpen ? fromChild[0] : -1, POLLIN, 0},
                         {inputOpen ? toChild[1] : -1, POLLOUT, 0},
                         {errorsOpen ? errorsFromChild[0] : -1, POLLIN, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR)
            break;
        if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(toChild[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // EAGAIN only means the pipe is full for now; other errors end the input, though
            // output is still collected.
            if (n < 0 && errno != EAGAIN) {
                close(toChild[1]);
                inputOpen = false;
            }
            if (inputOpen && written == input.size()) {
                close(toChild[1]);
                inputOpen = false;
            }
        }
        // A hang-up can arrive without POLLIN; the read then returns 0 and marks the stream as
        // ended.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[65536];
            const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
            if (n <= 0)
                outputOpen = false;
            else
                result.output.append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t n = ::read(errorsFromChild[0], buffer, sizeof buffer);
            if (n <= 0)
                errorsOpen = false;
            else
                result.errors.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (inputOpen)
        close(toChild[1]);
    close(fromChild[0]);
    close(errorsFromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed at the deadline by SIGKILL, signal 9, gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string dumpRow(const std::string& dump, int row) {
    std::size_t start = 0;
    // Skips row - 1 line ends: for row 3 the text starts after the second one.
    for (int r = 1; r < row; ++r) {
        const std::size_t end = dump.find('\n', start);
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
    const std::size_t end = dump.find('\n', start);
    return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace testsupport
