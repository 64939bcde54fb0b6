// Files the program writes, through the real binary: names it refuses (a terminal, a symbolic
// link that another user put in a directory open to all) and the owner of a file it replaces.
#include "tests/scripted/report_run_support.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

const std::string LOG = logLine('C', "251010", "  ", "W1ABC") + logLine('X', "251025", "  ", "");
const std::string EARLIER = crlfLines({R"("START")", R"("END",0,0,0,0,0,0,0,0,0,0)"});

// A pseudo-terminal of the test's own, its other side read to see what reached it.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            name_ = ::ptsname(master_);
    }
    ~Pty() {
        if (master_ >= 0)
            ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& name() const { return name_; }
    bool receivedNothing() const {
        char byte = 0;
        return ::read(master_, &byte, 1) < 0;
    }

private:
    int master_ = -1;
    std::string name_;
};

ProgramResult batch(const std::vector<std::string>& options, const TempDir& dir) {
    unsetenv("LOGTALLY_PRINTER");
    return runProgram(LOGTALLY_BIN, options, "", dir.path());
}

TEST(OutputFiles, ATerminalIsNeverAnOutputFile) {
    Pty pty;
    ASSERT_FALSE(pty.name().empty()) << "no pseudo-terminal";
    for (const std::string& terminal : {pty.name(), std::string("/dev/tty")}) {
        SCOPED_TRACE(terminal);
        TempDir dir;
        dir.write("BBS.LOG", LOG);
        dir.write("OUT.DAT", EARLIER);
        fs::create_symlink(terminal, dir / "SCREEN.TXT");
        const struct {
            std::vector<std::string> options;
            std::string name;
        } cases[] = {
            {{"-o", terminal, "BBS.LOG"}, terminal},
            {{"-o", "OUT.DAT", "-t", terminal, "BBS.LOG"}, terminal},
            {{"-o", "OUT.DAT", "-t", "SCREEN.TXT", "BBS.LOG"}, "SCREEN.TXT"},
        };
        for (const auto& c : cases) {
            const auto result = batch(c.options, dir);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.errors, "logtally: " + c.name + ": is a terminal (error 75)\n");
            EXPECT_EQ(dir.read("OUT.DAT"), EARLIER);
        }

        // The dialogue: the trap's number, and the text report never reaches the terminal.
        const auto result = runLogtally(
            typed({"OUT.DAT", "n", "L", "BBS.LOG", "F", "SCREEN.TXT", "n"}), dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(dumpHas(result.output, " CAUSE NOT KNOWN, ERROR NUMBER IS  75\n"))
            << result.output;
        EXPECT_EQ(dir.read("OUT.DAT"), EARLIER);
    }
    EXPECT_TRUE(pty.receivedNothing());
}

// Owners are set to another user: root only. Without root the tests fail saying so.
bool isRoot() {
    return ::geteuid() == 0;
}
constexpr uid_t NOBODY = 65534;

TEST(OutputFiles, ALinkOfAnotherUserInADirectoryOpenToAllIsRefused) {
    ASSERT_TRUE(isRoot()) << "needs root (a link is given to another user)";
    TempDir dir;
    dir.write("BBS.LOG", LOG);
    dir.write("victim", "precious");
    fs::create_directory(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink("../victim", dir / "tmp/OUT.DAT");
    ASSERT_EQ(::lchown((dir / "tmp/OUT.DAT").c_str(), NOBODY, NOBODY), 0);

    const auto result = batch({"-o", "tmp/OUT.DAT", "BBS.LOG"}, dir);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "logtally: tmp/OUT.DAT: is a symbolic link of another user (error 75)\n");
    EXPECT_EQ(dir.read("victim"), "precious");

    // A link of one's own in the same place is followed.
    ASSERT_EQ(::lchown((dir / "tmp/OUT.DAT").c_str(), 0, 0), 0);
    EXPECT_EQ(batch({"-o", "tmp/OUT.DAT", "BBS.LOG"}, dir).exitStatus, 0);
    EXPECT_NE(dir.read("victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "tmp/OUT.DAT"));
}

TEST(OutputFiles, RootReplacingAUsersFilesKeepsTheirOwnerAndGroup) {
    ASSERT_TRUE(isRoot()) << "needs root (files are given to another user)";
    TempDir dir;
    dir.write("BBS.LOG", LOG);
    for (const char* name : {"OUT.DAT", "OUT.TXT"}) {
        dir.write(name, "the sysop's");
        ASSERT_EQ(::chown((dir / name).c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0640), 0);
    }
    ASSERT_EQ(batch({"-o", "OUT.DAT", "-t", "OUT.TXT", "BBS.LOG"}, dir).exitStatus, 0);
    for (const char* name : {"OUT.DAT", "OUT.TXT"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, NOBODY);
        EXPECT_EQ(st.st_gid, NOBODY);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(dir.read(name), "the sysop's");
    }
}

} // namespace
} // namespace testsupport
