/*
 * Exercises the POSIX file system on real files, links, devices and terminals, mostly inside a
 * scratch directory, and compares error numbers, file contents and directory listings with what is
 * expected. The parameterised tests run twice, once for each way of holding an unfinished file;
 * their usual course is open, write, then commit or discard, with a listing afterwards to show
 * that no temporary file stayed behind. Refusals that rest on permission bits are provoked in a
 * forked child running as nobody when the tests run as root, because root passes such checks. The
 * last test reaches the same file system through the numbered channels.
 */
#include "logtally/textio/io/posix_devices.h"

#include "logtally/textio/io/fakes.h"
#include "logtally/textio/io/scratch_directory.h"

#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace logtally {
namespace {

namespace fs = std::filesystem;

using testing::errorOf;

// Runs the action in a child process without root's privileges (as nobody), so permission
// checks hold even when the tests run as root; returns its error number (or -1).
int errorWithoutPrivileges(auto&& action) {
    // Without root there is nothing to give up, so the action runs in this process and its number
    // comes back directly.
    if (::geteuid() != 0)
        return errorOf(action);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is nobody, the process may no longer change its
        // group. A failure leaves with 255, which the parent hands on unchanged and which matches
        // no expected number.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        // An exit status holds only 8 bits, so -1 for "no error" travels as 254 and is turned back
        // below; error numbers have to stay under 254. _exit ends the child without the parent's
        // exit handlers or a second flush of its copied output buffers.
        const int number = errorOf(action);
        ::_exit(number < 0 ? 254 : number);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status; -2 keeps that apart from both an error number
    // and -1 for success.
    if (!WIFEXITED(status))
        return -2;
    const int code = WEXITSTATUS(status);
    return code == 254 ? -1 : code;
}

// Gives the tests a fresh scratch directory and a file system with the default way of holding
// files being written, plus short helpers for paths, contents and listings.
class PosixDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Open to everyone, so the unprivileged child can reach what it is given.
        fs::permissions(dir, fs::perms::all);
        files = makePosixFileSystem();
    }
    std::string path(const std::string& name) const { return scratch.file(name); }
    static std::string contents(const std::string& file) { return fileContents(file); }
    static void put(const std::string& file, const std::string& bytes) { putFile(file, bytes); }
    std::vector<std::string> entries() const { return scratch.entries(); }

    void write(OutputFile& file, const std::string& bytes) {
        file.write(bytes.data(), bytes.size());
    }

    // Stands before dir, which is initialised from it. Members are destroyed in reverse order, so
    // the file system goes before the scratch directory does.
    ScratchDirectory scratch{"lt-posix"};
    fs::path dir = scratch.path();
    std::unique_ptr<FileSystem> files;
};

// Files being written behave the same whether they are held as unnamed files or under a
// temporary name until commit.
class PosixWritingTest : public PosixDevicesTest,
                         public ::testing::WithParamInterface<TemporaryFiles> {
protected:
    void SetUp() override {
        PosixDevicesTest::SetUp();
        // Replaces the file system made by the base SetUp, which still has to run first because it
        // opens the directory to everyone.
        files = makePosixFileSystem(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(BothKinds, PosixWritingTest,
                         ::testing::Values(TemporaryFiles::UNNAMED_WHERE_POSSIBLE,
                                           TemporaryFiles::NAMED),
                         [](const auto& param) {
                             // The returned word becomes the end of the test's name, so a failure
                             // shows which kind it belongs to. The names must differ from each
                             // other.
                             return param.param == TemporaryFiles::NAMED ? std::string("Named")
                                                                         : std::string("Unnamed");
                         });

// The failure of a call on the file system, with the words it carries for batch mode.
RunError failureOf(auto&& call) {
    try {
        call();
    } catch (const RunError& e) {
        return e;
    }
    // Nothing was thrown: -1 differs from the error numbers the tests expect, so a missing failure
    // shows up as a mismatch.
    return RunError(-1);
}

// Owner changes need root; without it the test fails saying so, it never passes unseen.
#define REQUIRE_ROOT()                                                                             \
    if (::geteuid() != 0)                                                                          \
    FAIL() << "needs root (owners of files and links are set to another user)"

// ---- Reading.

TEST_F(PosixDevicesTest, ReadsAFileInChunks) {
    const std::string bytes(100000, 'z');
    put(path("log.txt"), bytes);
    auto file = files->openForReading(path("log.txt"));
    std::string read;
    std::vector<char> buffer(INPUT_BUFFER_SIZE);
    // A read may return fewer bytes than asked for, so just the n bytes received are appended; 0
    // means the end of the file and stops the loop.
    while (const std::size_t n = file->read(buffer.data(), buffer.size()))
        read.append(buffer.data(), n);
    EXPECT_EQ(read, bytes);
}

TEST_F(PosixDevicesTest, ReadingErrors) {
    fs::create_directory(path("sub"));
    put(path("plain"), "x");
    const struct {
        std::string name;
        std::int16_t error;
    } cases[] = {
        {path("missing.txt"), err::FILE_NOT_FOUND},
        {path("nodir/missing.txt"), err::PATH_NOT_FOUND},
        {path("plain/x.txt"), err::PATH_NOT_FOUND}, // a file used as a directory
        {path("sub"), err::PATH_FILE_ACCESS},
        {path(std::string(300, 'n')), err::BAD_FILE_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { files->openForReading(c.name); }), c.error);
    }
    put(path("secret"), "s");
    // Mode 0200: even the owner may not read, so the refusal is also met when the tests run as an
    // ordinary user who owns the file.
    fs::permissions(path("secret"), fs::perms::owner_write);
    EXPECT_EQ(errorWithoutPrivileges([&] { files->openForReading(path("secret")); }),
              err::PATH_FILE_ACCESS);
}

// ---- Writing.

TEST_P(PosixWritingTest, NothingShowsUnderTheNameUntilCommit) {
    auto file = files->openForWriting(path("report.dat"));
    write(*file, "\"START\"\r\n");
    EXPECT_FALSE(fs::exists(path("report.dat")));
    file->commit();
    EXPECT_EQ(contents(path("report.dat")), "\"START\"\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"report.dat"}) << "no temporary file left";
}

// The two blocks abandon a file in both possible ways, by an explicit discard and by destroying it
// uncommitted. Neither may touch the earlier contents or leave an entry in the directory.
TEST_P(PosixWritingTest, DiscardOrDestructionLeavesTheEarlierFile) {
    put(path("report.dat"), "earlier");
    {
        auto file = files->openForWriting(path("report.dat"));
        write(*file, "half a report");
        file->discard();
    }
    {
        auto file = files->openForWriting(path("report.dat"));
        write(*file, "abandoned");
    }
    EXPECT_EQ(contents(path("report.dat")), "earlier");
    EXPECT_EQ(entries(), std::vector<std::string>{"report.dat"});
}

TEST_P(PosixWritingTest, ReplacementKeepsPermissionBitsAndNewFilesFollowTheUmask) {
    put(path("kept"), "old");
    ::chmod(path("kept").c_str(), 0640);
    auto file = files->openForWriting(path("kept"));
    write(*file, "new");
    file->commit();
    struct stat st {};
    ASSERT_EQ(::stat(path("kept").c_str(), &st), 0);
    // The mask 07777 drops the file type from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(path("kept")), "new");

    // A new file has no earlier mode to take over, so the umask decides: 0666 without the bits of
    // 027 gives 0640. The umask belongs to the whole process and is put back before the
    // assertions, which may leave the test early.
    const mode_t previous = ::umask(027);
    auto fresh = files->openForWriting(path("fresh"));
    fresh->commit();
    ::umask(previous);
    ASSERT_EQ(::stat(path("fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Committing without a single write still creates the file, empty.
    EXPECT_EQ(contents(path("fresh")), "");
}

TEST_P(PosixWritingTest, SymbolicLinkNameReplacesTheFileItPointsTo) {
    fs::create_directory(path("real"));
    put(path("real/target.txt"), "old");
    fs::create_symlink("real/target.txt", path("link.txt"));
    // The target does not exist yet, so commit has to create it in real/ and not put a plain file
    // in the link's place. Relative targets count from the directory that holds the link.
    fs::create_symlink("real/new.txt", path("dangling.txt"));
    for (const char* name : {"link.txt", "dangling.txt"}) {
        auto file = files->openForWriting(path(name));
        // Each link's own name is written through it, so the contents checked below show which
        // link led to which file.
        write(*file, name);
        file->commit();
        EXPECT_TRUE(fs::is_symlink(path(name))) << name;
    }
    EXPECT_EQ(contents(path("real/target.txt")), "link.txt");
    EXPECT_EQ(contents(path("real/new.txt")), "dangling.txt");
}

TEST_F(PosixDevicesTest, DevicesAreWrittenInPlace) {
    auto sink = files->openForWriting("/dev/null");
    write(*sink, "gone");
    sink->commit();
    EXPECT_TRUE(fs::is_character_file("/dev/null")) << "never renamed over";

    // /dev/full answers writes with ENOSPC, which gives a full disk without filling one. The error
    // is expected from the write itself, not put off until commit.
    auto full = files->openForWriting("/dev/full");
    EXPECT_EQ(errorOf([&] { write(*full, "x"); }), err::DISK_FULL);
    full->discard();

    fs::create_symlink("/dev/full", path("full-link"));
    auto viaLink = files->openForWriting(path("full-link"));
    EXPECT_EQ(errorOf([&] { write(*viaLink, "x"); }), err::DISK_FULL);
    EXPECT_TRUE(fs::is_symlink(path("full-link")));
}

// Opening a FIFO for writing normally blocks until someone reads; an implementation that waited
// would hang this test instead of failing it.
TEST_F(PosixDevicesTest, FifoWithoutReaderIsRefusedNotWaitedFor) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { files->openForWriting(path("pipe")); }), err::PATH_FILE_ACCESS);
}

TEST_P(PosixWritingTest, WritingErrors) {
    put(path("plain"), "x");
    fs::create_directory(path("sub"));
    const struct {
        std::string name;
        std::int16_t error;
    } cases[] = {
        {path("nodir/out.txt"), err::PATH_NOT_FOUND},
        {path("plain/out.txt"), err::PATH_NOT_FOUND},
        {path("sub"), err::PATH_FILE_ACCESS},
        {path("sub/"), err::PATH_FILE_ACCESS},
        {path(std::string(300, 'n')), err::BAD_FILE_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { files->openForWriting(c.name); }), c.error);
    }
    // Several system errors can share one error number, so the original errno has to survive
    // beside it.
    EXPECT_EQ(failureOf([&] { files->openForWriting(path("nodir/out.txt")); }).systemError, ENOENT)
        << "the system's error is kept for batch mode's line";
    // The refused opens must not have created anything, neither a target nor a temporary file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"plain", "sub"}));
}

TEST_P(PosixWritingTest, OwnerAndGroupOfTheReplacedFileAreKept) {
    REQUIRE_ROOT();
    put(path("sysop.dat"), "old");
    ASSERT_EQ(::chown(path("sysop.dat").c_str(), 65534, 65534), 0);
    // Set after chown, since a change of owner may clear set-id bits. The replacement faces the
    // same order when it restores 02660.
    ASSERT_EQ(::chmod(path("sysop.dat").c_str(), 02660), 0);
    auto file = files->openForWriting(path("sysop.dat"));
    write(*file, "new");
    file->commit();
    struct stat st {};
    ASSERT_EQ(::stat(path("sysop.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "root's run must not take over the sysop's file";
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02660u);
    EXPECT_EQ(contents(path("sysop.dat")), "new");

    // A user who cannot give the file back to its owner gets it, without the set-id bits.
    put(path("roots.dat"), "old");
    ASSERT_EQ(::chmod(path("roots.dat").c_str(), 06666), 0);
    EXPECT_EQ(errorWithoutPrivileges([&] {
                  // The child is user 65534 and cannot give a file to root, so the new file stays
                  // its own. Of mode 06666 the set-id bits are dropped, leaving 0666: kept, they
                  // would lend the new owner's rights to a file that had carried root's.
                  auto replacement = files->openForWriting(path("roots.dat"));
                  replacement->write("new", 3);
                  replacement->commit();
              }),
              -1);
    ASSERT_EQ(::stat(path("roots.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(contents(path("roots.dat")), "new");
}

TEST_P(PosixWritingTest, SymbolicLinkOfAnotherUserInADirectoryOpenToAllIsRefused) {
    REQUIRE_ROOT();
    put(path("victim"), "precious");
    fs::create_directory(path("home"));
    // Mode 0755, set explicitly so that the umask has no say: only the owner can create links
    // here, unlike in the scratch directory.
    fs::permissions(path("home"), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    const auto linkOf = [&](const std::string& name, const std::string& target, uid_t owner) {
        fs::create_symlink(target, path(name));
        // lchown changes the link itself; chown would follow it and give away the victim. A failed
        // ASSERT here leaves the lambda, not the test.
        ASSERT_EQ(::lchown(path(name).c_str(), owner, owner), 0);
    };
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit); // like /tmp
    linkOf("trap", "victim", 65534);
    // Checking just the first link would let this one through, as it belongs to the user running
    // the test; the links it leads to have to be checked too.
    linkOf("mine", "trap", 0); // a link of ours that leads to the other user's
    linkOf("home/theirs", "../victim", 65534);
    for (const char* name : {"trap", "mine"}) {
        SCOPED_TRACE(name);
        const RunError e = failureOf([&] { files->openForWriting(path(name)); });
        EXPECT_EQ(e.errorNumber, err::PATH_FILE_ACCESS);
        // The words tell this refusal from other causes of the same error number, such as missing
        // permission.
        EXPECT_EQ(e.words, "is a symbolic link of another user");
    }
    EXPECT_EQ(contents(path("victim")), "precious");

    // In a directory that only its owner can write, the link is the owner's business.
    auto file = files->openForWriting(path("home/theirs"));
    write(*file, "new");
    file->commit();
    EXPECT_EQ(contents(path("victim")), "new");
    EXPECT_TRUE(fs::is_symlink(path("home/theirs")));
}

TEST_P(PosixWritingTest, TerminalIsNeverAnOutputFile) {
    // The master side shows what is written to the terminal at its other end. O_NOCTTY keeps it
    // from becoming the controlling terminal of the test run.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pty = ::ptsname(master);
    fs::create_symlink(pty, path("screen.txt"));
    // The terminal is named directly, through /dev/tty and through a symbolic link, and all three
    // are expected to be refused with the same words.
    for (const std::string& name : {pty, std::string("/dev/tty"), path("screen.txt")}) {
        SCOPED_TRACE(name);
        const RunError e = failureOf([&] { files->openForWriting(name); });
        EXPECT_EQ(e.errorNumber, err::PATH_FILE_ACCESS);
        EXPECT_EQ(e.words, "is a terminal");
    }
    char byte = 0;
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    // The descriptor was made non-blocking because a read from a silent terminal would otherwise
    // wait; -1 means there was no byte to fetch.
    EXPECT_EQ(::read(master, &byte, 1), -1) << "nothing reached the terminal";
    ::close(master);
}

TEST_F(PosixDevicesTest, ReadOnlyFileAndDirectoryAreRefused) {
    put(path("readonly.dat"), "keep me");
    ::chmod(path("readonly.dat").c_str(), 0444);
    // The directory is open to everyone, so renaming a new file over this one would succeed. The
    // refusal therefore has to come from looking at the target's own permissions.
    EXPECT_EQ(errorWithoutPrivileges([&] { files->openForWriting(path("readonly.dat")); }),
              err::PATH_FILE_ACCESS);
    EXPECT_EQ(contents(path("readonly.dat")), "keep me");

    // The opposite case: no target exists, and it is the directory, mode 0555, that takes no new
    // entry.
    fs::create_directory(path("locked"));
    ::chmod(path("locked").c_str(), 0555);
    EXPECT_EQ(errorWithoutPrivileges([&] { files->openForWriting(path("locked/new.dat")); }),
              err::PATH_FILE_ACCESS);
    EXPECT_TRUE(fs::is_empty(path("locked")));
}

TEST_F(PosixDevicesTest, SameFileByIdentityOrByPath) {
    put(path("a"), "");
    fs::create_symlink("a", path("alias"));
    // An existing file is recognised under another name, here through a link whose path differs.
    EXPECT_TRUE(files->isSameFile(path("a"), path("alias")));
    EXPECT_TRUE(files->isSameFile(path("a"), (dir / "." / "a").string()));
    // Neither new nor the directory x exists, so there is no identity to compare; the paths have
    // to be brought to one form, where x/.. cancels out.
    EXPECT_TRUE(files->isSameFile(path("new"), (dir / "x" / ".." / "new").string()));
    EXPECT_FALSE(files->isSameFile(path("a"), path("new")));
    EXPECT_FALSE(files->isSameFile(path("new"), path("other")));
}

// ---- Through the channels.

TEST_F(PosixDevicesTest, ChannelsOnTheRealFileSystem) {
    TextIo io;
    // The channels borrow the file system through a plain pointer; the fixture keeps ownership and
    // outlives io.
    io.files = files.get();
    EXPECT_EQ(errorOf([&] { openForWriting(io, 1, ""); }), err::BAD_FILE_NUMBER);
    EXPECT_EQ(errorOf([&] { openForWriting(io, 1, path("a;b")); }), err::BAD_FILE_NAME);
    EXPECT_EQ(errorOf([&] { openForReading(io, 1, path("none")); }), err::FILE_NOT_FOUND);

    put(path("report.txt"), "an older and longer report");
    openForWriting(io, 2, path("report.txt"));
    // The "." makes the spelling differ from channel 2's name, so comparing the names as text
    // would miss that the file is already open.
    EXPECT_EQ(errorOf([&] { openForWriting(io, 3, (dir / "." / "report.txt").string()); }),
              err::FILE_ALREADY_OPEN);
    writeItem(io, OutputTarget::onChannel(2), std::string(600, 'r'));
    endLine(io, OutputTarget::onChannel(2));
    // The report takes its name when the channels are closed. The result is 602 bytes, 600 letters
    // and the line end, with no break put into the long item and nothing left of the older text.
    closeAll(io);
    EXPECT_EQ(contents(path("report.txt")), std::string(600, 'r') + "\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"report.txt"});
}

} // namespace
} // namespace logtally
