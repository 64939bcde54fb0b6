// Printing through CUPS end to end: a private scheduler on a free port of 127.0.0.1, with its
// own folders and a backend of ours that appends each job to a file, and a raw queue. The bytes
// the queue receives from logtally's "|lp" printer must be those a path printer gets.
#include "tests/printer/printer_fixture.h"
#include "tests/printer/printer_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Binding with the port left at zero makes the kernel choose an unused one, and getsockname reads
// back which. The socket is closed before returning because cupsd must bind that port itself. The
// result is -1 if either call fails.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(s);
        return -1;
    }
    ::close(s);
    return ntohs(address.sin_port);
}

// One connection attempt, closed again at once. The constructor polls with it to learn when cupsd
// has opened its Listen address.
bool accepting(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// cupsd is started to read it.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// The scheduler, stopped by its pid however the test ends.
class PrivateCups {
public:
    // Folders, backend and configuration must all be in place before the fork, since cupsd reads
    // them as it starts. A scheduler that does not come up throws nothing here: started_ stays
    // false, and the test asserts on it and prints why().
    PrivateCups() {
        root_ = dir_.path();
        // Mode 0755, so that the lp user, under whom jobs run when the test is root, can pass
        // through to the folders below.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        for (const char* sub : {"conf", "spool", "cache", "state", "log", "bin", "bin/backend"})
            fs::create_directories(root_ / sub);
        fs::create_directories(root_ / "tmp");
        fs::permissions(root_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
        fs::create_directories(root_ / "out");
        fs::permissions(root_ / "out", fs::perms::all); // the backend runs as lp
        // ServerBin points at root_/bin, so cupsd looks for its helper programs there and needs
        // the installed ones linked in. The backend folder is left out of the list: it is a real
        // folder holding only test-backend.
        for (const char* part : {"daemon", "filter", "cgi-bin", "notifier", "monitor"})
            if (fs::exists(fs::path("/usr/lib/cups") / part))
                fs::create_symlink(fs::path("/usr/lib/cups") / part, root_ / "bin" / part);
        // A backend owned by root and not writable by others, or the scheduler refuses it.
        fs::copy_file(CUPS_BACKEND_SCRIPT, root_ / "bin/backend/test-backend");
        fs::permissions(root_ / "bin/backend/test-backend",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);

        port_ = freePort();
        // Allow all and no authentication let lpadmin create a queue without a password, while
        // Listen keeps the port on the loopback address.
        writeText(root_ / "conf/cupsd.conf",
                  "Listen 127.0.0.1:" + std::to_string(port_) +
                      "\nWebInterface No\nBrowsing No\nDefaultAuthType None\nLogLevel warn\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n");
        const std::string r = root_.string();
        // Only root can switch to another user, so User and Group are written just for that case;
        // otherwise cupsd stays under the account of the test. Each path given lies under root_,
        // apart from the system's own CUPS folders.
        writeText(root_ / "conf/cups-files.conf",
                  std::string(::geteuid() == 0 ? "User lp\nGroup lp\n" : "") + "ServerRoot " + r +
                      "/conf\nRequestRoot " + r + "/spool\nCacheDir " + r + "/cache\nStateDir " +
                      r + "/state\nTempDir " + r + "/tmp\nServerBin " + r + "/bin\nAccessLog " + r +
                      "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                      "/log/page_log\nPrintcap " + r + "/printcap\n");

        pid_ = ::fork();
        if (pid_ == 0) {
            // Should the test itself be killed, the scheduler goes with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Opening with "w" empties the file for stdout, then "a" adds stderr to it. The perror
            // text of a failed exec lands here too, where why() finds it.
            const std::string log = r + "/log/cupsd.out";
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (r + "/conf/cupsd.conf").c_str(), "-s",
                    (r + "/conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            std::perror("cannot run /usr/sbin/cupsd (package cups-daemon)");
            ::_exit(127);
        }
        // Up to 200 tries with 50 ms between them, about 10 s. The child is checked before the
        // port, so a cupsd that has exited ends the wait at once.
        for (int i = 0; i < 200 && !started_; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // The child has been reaped, so -1 tells the destructor that there is nothing to
                // stop.
                pid_ = -1;
                break;
            }
            started_ = accepting(port_);
            if (!started_)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~PrivateCups() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // 100 polls of 50 ms give cupsd about 5 s to shut down after SIGTERM.
            for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // A copy would hold the same pid, and both objects would stop it.
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool started() const { return started_; }
    // cupsd.out has what the process printed, error_log what the scheduler logged; a start can
    // fail before the second exists.
    std::string why() const {
        return "the private CUPS scheduler (cupsd of package cups-daemon) did not start: " +
               readFile(root_ / "log/cupsd.out") + readFile(root_ / "log/error_log");
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    fs::path out(const std::string& name) const { return root_ / "out" / name; }

    // A raw queue whose jobs land in out/NAME.prn.
    std::string addQueue(const std::string& name) {
        // The place of -E matters: after -p it enables the queue and lets it accept jobs, before
        // it would ask for encryption. The scheme of the device URI names the backend program to
        // run, and the raw model passes the bytes on unfiltered. An empty result means success.
        const auto made = runProgram("/usr/sbin/lpadmin",
                                     {"-h", host(), "-p", name, "-E", "-v",
                                      "test-backend:" + out(name + ".prn").string(), "-m", "raw"},
                                     "", root_);
        return made.exitStatus == 0
                   ? std::string{}
                   : "lpadmin (package cups-client) failed: " + made.output + made.errors;
    }

    // What the queue has received once it holds `size` bytes, waited for up to 30 s.
    std::string received(const std::string& name, std::size_t size) const {
        // lp returns once the job is queued, not when it is delivered, hence the polling. A file
        // longer than `size` also ends the wait, so surplus bytes show up in the caller's
        // comparison; after a time-out the caller gets whatever has arrived.
        const fs::path file = out(name + ".prn");
        for (int i = 0; i < 600; ++i) {
            std::error_code ec;
            if (fs::exists(file, ec) && fs::file_size(file, ec) >= size)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return readFile(file);
    }

private:
    // Members are destroyed after the destructor's body, so the folders outlast the scheduler's
    // shutdown.
    TempDir dir_;
    fs::path root_;
    int port_ = -1;
    pid_t pid_ = -1;
    bool started_ = false;
};

// The same log is printed three times: to a file for reference, then through the queue from a
// dialogue and from a batch run.
TEST(Cups, TheQueueGetsThePrintoutOfADialogueAndOfABatchRun) {
    PrivateCups cups;
    ASSERT_TRUE(cups.started()) << cups.why();
    const std::string problem = cups.addQueue("bbs");
    ASSERT_EQ(problem, "");
    const std::string printer = "|lp -h " + cups.host() + " -d bbs";

    TempDir dir;
    dir.write("day.log", transferLog(40));
    const std::string answers = typed({"out.dat", "y", "L", "day.log", "P"});
    // With LOGTALLY_PRINTER unset the printout goes to LPT1.PRN in the run's folder, which
    // supplies the expected bytes.
    const auto onPath = runDialogue(dir.path(), answers, std::nullopt);
    ASSERT_EQ(onPath.exitStatus, 0);
    const std::string printout = dir.read("LPT1.PRN");
    // Without these two checks an empty or partial reference could match an equally empty or
    // partial job.
    ASSERT_NE(printout.find("W1AW > "), std::string::npos);
    ASSERT_NE(printout.find("TOTALS"), std::string::npos);

    const auto dialogue = runDialogue(dir.path(), answers, printer);
    EXPECT_EQ(dialogue.exitStatus, 0) << dialogue.output;
    EXPECT_EQ(cups.received("bbs", printout.size()), printout) << "one job: listing and report";

    // Here the printer comes from the --printer option, with the environment variable unset.
    const auto batch =
        runBatch(dir.path(), {"-o", "out2.dat", "-l", "-p", "--printer=" + printer, "day.log"},
                 std::nullopt);
    EXPECT_EQ(batch.exitStatus, 0) << batch.errors;
    // The backend appends, so the file now holds both jobs: with a printout of 3000 bytes the wait
    // is for 6000, and the first half is the dialogue's.
    EXPECT_EQ(cups.received("bbs", 2 * printout.size()), printout + printout);
}

} // namespace
} // namespace testsupport
