// Runs the real logtally for the printer's tests: with LOGTALLY_PRINTER set as asked, its
// answers typed while it runs (so that two runs can be held at the same point), standard output
// and error captured, and in a session of its own, so that the test can see whether any
// process it started (a printer command above all) is left once it has ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PrinterRunResult {
    std::string output;
    std::string errors;
    int exitStatus = -1; // or 128 + signal number
    double seconds = 0;  // from start to end
};

class LogtallyRun {
public:
    // printer: the value of LOGTALLY_PRINTER, or none to leave it unset.
    LogtallyRun(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                const std::optional<std::string>& printer);
    ~LogtallyRun();
    LogtallyRun(const LogtallyRun&) = delete;
    LogtallyRun& operator=(const LogtallyRun&) = delete;

    void type(const std::string& keys); // written to its standard input
    void endInput();
    // Waits for the end (killing it after the time), then for every process of its session.
    PrinterRunResult wait(int timeoutSeconds = 120);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::filesystem::path outputFile_;
    std::filesystem::path errorFile_;
    std::filesystem::path captureDir_;
    double started_ = 0;
};

// A scripted dialogue, or a batch run, from start to end.
PrinterRunResult runDialogue(const std::filesystem::path& dir, const std::string& answers,
                             const std::optional<std::string>& printer, int timeoutSeconds = 120);
PrinterRunResult runBatch(const std::filesystem::path& dir,
                          const std::vector<std::string>& arguments,
                          const std::optional<std::string>& printer, int timeoutSeconds = 120);

// Processes of the session that are not zombies, as "pid command" lines (empty: none left).
std::string processesOfSession(pid_t session);

} // namespace testsupport
