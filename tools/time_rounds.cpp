// Times commands against each other: in every round each command runs once, one right after
// the other, so that a busy machine slows them alike; prints each command's median wall time
// in nanoseconds, one line per command, in the order given. The order turns by one command
// every round, so that each command follows each other one equally often: a command that
// leaves the caches cold or the processor hot does not always handicap the same neighbour.
//
//   time_rounds ROUNDS INPUT COMMAND [ARGS...] [-- INPUT COMMAND [ARGS...]]...
//
// INPUT is the file a command reads as standard input ("-" for /dev/null); standard output
// goes to /dev/null. The clock runs from just before fork to just after the child is reaped,
// so no shell or timing process is counted with the command.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string input;
    std::vector<char*> argv; // null-terminated
    std::vector<long long> times;
};

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: time_rounds ROUNDS INPUT COMMAND [ARGS...] [-- INPUT COMMAND [ARGS...]]...\n",
        stderr);
    std::exit(2);
}

// Runs one command and returns its wall time; exits when it cannot run or does not succeed,
// since a failed run would time the wrong thing.
long long runOnce(const Command& command) {
    const char* inputName = command.input == "-" ? "/dev/null" : command.input.c_str();
    const long long start = nowNs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("time_rounds: fork");
        std::exit(1);
    }
    if (child == 0) {
        const int in = open(inputName, O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
            _exit(126);
        close(in);
        close(out);
        execvp(command.argv[0], command.argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("time_rounds: waitpid");
            std::exit(1);
        }
    }
    const long long elapsed = nowNs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "time_rounds: %s did not succeed (status %d)\n", command.argv[0],
                     status);
        std::exit(1);
    }
    return elapsed;
}

long long median(std::vector<long long> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        usage();
    const int rounds = std::atoi(argv[1]);
    if (rounds < 1)
        usage();

    std::vector<Command> commands;
    for (int i = 2; i < argc;) {
        if (i + 1 >= argc)
            usage();
        Command command;
        command.input = argv[i++];
        while (i < argc && std::strcmp(argv[i], "--") != 0)
            command.argv.push_back(argv[i++]);
        if (command.argv.empty())
            usage();
        command.argv.push_back(nullptr);
        commands.push_back(std::move(command));
        if (i < argc)
            ++i; // the "--"
    }

    const std::size_t count = commands.size();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
            Command& command = commands[(static_cast<std::size_t>(round) + i) % count];
            command.times.push_back(runOnce(command));
        }
    }
    for (const Command& command : commands)
        std::printf("%lld\n", median(command.times));
    return 0;
}
