// Runs one of the real programs the way a sysop's script would: in a working directory of
// the test's own, with the given bytes as standard input and standard output captured.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
    std::string output;  // everything written to standard output
    std::string errors;  // everything written to standard error
    int exitStatus = -1; // exit status, or 128 + signal number
};

// A fresh empty directory under the system's temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Stops the program after timeoutSeconds (then exitStatus is 128 + SIGKILL).
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::filesystem::path& workingDirectory,
                         int timeoutSeconds = 60);

// The logtally binary of this build, scripted.
inline ProgramResult runLogtally(const std::string& input, const std::filesystem::path& dir) {
    return runProgram(LOGTALLY_BIN, {}, input, dir);
}

// The logtally binary of this build with arguments (batch mode, help, usage errors).
inline ProgramResult runLogtallyWith(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& dir,
                                     const std::string& input = {}) {
    return runProgram(LOGTALLY_BIN, arguments, input, dir);
}

std::string readFile(const std::filesystem::path& path);

// Row r (1-25) of a screen dump, without its line end; empty when the dump is shorter.
std::string dumpRow(const std::string& dump, int row);

} // namespace testsupport
