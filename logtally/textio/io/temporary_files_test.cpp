/*
 * Exercises the table of live temporary files on real files in a scratch directory. The first two
 * tests work inside the test process and end by emptying the table, which is global, so that the
 * next test starts with free slots. The last one forks children that begin a report and are ended
 * by a signal or by std::terminate, while the parent compares the directory before and after.
 */
#include "logtally/textio/io/temporary_files.h"

#include "logtally/textio/io/posix_devices.h"
#include "logtally/textio/io/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace logtally {
namespace {

namespace fs = std::filesystem;

class TemporaryFilesTest : public ::testing::Test {
protected:
    std::vector<std::string> entries() const { return scratch.entries(); }
    // Declared before dir, which is initialised from it.
    ScratchDirectory scratch{"lt-temp"};
    fs::path dir = scratch.path();
    int go_[2] = {-1, -1}; // tells a child to end by std::terminate
};

TEST_F(TemporaryFilesTest, RemovesTheLiveNamesOnlyAndEmptiesTheTable) {
    std::string live = (dir / ".logtally-XXXXXX").string();
    std::string renamed = (dir / ".logtally-XXXXXX").string();
    int liveSlot = -1;
    int renamedSlot = -1;
    const int a = createLiveTemporaryFile(live.data(), &liveSlot);
    const int b = createLiveTemporaryFile(renamed.data(), &renamedSlot);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Two live entries must not share a slot, or the second name would overwrite the first.
    EXPECT_NE(liveSlot, renamedSlot);
    ::close(a);
    ::close(b);
    ASSERT_EQ(::rename(renamed.c_str(), (dir / "report.dat").c_str()), 0);
    forgetLiveTemporaryFile(renamedSlot);
    // A file of the user's that happens to have the name of a forgotten entry stays.
    ASSERT_EQ(::link((dir / "report.dat").c_str(), renamed.c_str()), 0);

    // The forgotten slot still holds its name but its live flag is false, so the link made under
    // that name survives.
    removeLiveTemporaryFiles();
    EXPECT_FALSE(fs::exists(live));
    EXPECT_TRUE(fs::exists(renamed));
    ::unlink(renamed.c_str());
    EXPECT_EQ(entries(), std::vector<std::string>{"report.dat"});

    // The table is empty again: a file of the same name made later is not touched.
    ASSERT_EQ(::link((dir / "report.dat").c_str(), live.c_str()), 0);
    removeLiveTemporaryFiles();
    EXPECT_TRUE(fs::exists(live));
}

TEST_F(TemporaryFilesTest, AFullTableRefusesAndLeavesNoFile) {
    std::vector<int> slotsTaken;
    std::vector<std::string> names;
    // Fills slots 0 to 15; the descriptors are closed at once, since an entry depends on the name
    // and not on an open file.
    for (std::size_t i = 0; i < MAX_LIVE_TEMPORARY_FILES; ++i) {
        std::string name = (dir / ".logtally-XXXXXX").string();
        int slot = -1;
        const int fd = createLiveTemporaryFile(name.data(), &slot);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
        names.push_back(name);
    }
    std::string one = (dir / ".logtally-XXXXXX").string();
    int slot = -1;
    errno = 0;
    // The file is made before the table is searched for a slot, so the refusal has to unlink it
    // again.
    EXPECT_EQ(createLiveTemporaryFile(one.data(), &slot), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(entries().size(), MAX_LIVE_TEMPORARY_FILES) << "the refused file is not left";
    removeLiveTemporaryFiles();
    EXPECT_TRUE(entries().empty());
}

// What a fatal-signal handler does with the table: the file being written is gone when the
// program has died by the signal, and the earlier file of that name is untouched. An unnamed
// file leaves nothing even when the program is killed outright.
extern "C" void removeAndDie(int signal) {
    removeLiveTemporaryFiles();
    // Without the default action, raise would lead back into this handler; with it, the parent
    // sees a death by this very signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

TEST_F(TemporaryFilesTest, AProgramEndedWhileWritingLeavesTheDirectoryAsItWas) {
    const fs::path target = dir / "report.dat";
    const struct {
        TemporaryFiles kind;
        int signal;
        // Counts the earlier report.dat plus a named temporary file, hence 2, or report.dat alone,
        // hence 1, when the file being written has no name. SIGKILL runs no handler, so it is
        // paired with the unnamed kind.
        std::size_t entriesWhileWriting;
    } cases[] = {
        {TemporaryFiles::NAMED, SIGTERM, 2},
        {TemporaryFiles::NAMED, SIGHUP, 2},
        {TemporaryFiles::UNNAMED_WHERE_POSSIBLE, SIGTERM, 1},
        {TemporaryFiles::UNNAMED_WHERE_POSSIBLE, SIGKILL, 1},
        {TemporaryFiles::NAMED, SIGABRT, 2}, // std::terminate, as for an uncaught exception
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // Each round restores the 7 bytes of "earlier"; the size check at the end would see 4 had
        // "half" reached the target.
        std::FILE* earlier = std::fopen(target.c_str(), "w");
        ASSERT_NE(earlier, nullptr);
        std::fputs("earlier", earlier);
        std::fclose(earlier);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go_), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGTERM, removeAndDie);
            std::signal(SIGHUP, removeAndDie);
            auto files = makePosixFileSystem(c.kind);
            auto file = files->openForWriting(target.string());
            file->write("half", 4);
            (void)!::write(ready[1], "r", 1);
            // This child ends itself, so it waits for the parent's byte; otherwise the temporary
            // name could be gone before the parent has counted the entries.
            if (c.signal == SIGABRT) {
                char go = 0;
                (void)!::read(go_[0], &go, 1);
                std::terminate();
            }
            // Keeps the child out of the parent's part of the test and keeps the file object alive
            // until the signal comes.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until "half" has been handed to the file. The parent has closed its own write
        // end, so a child that dies early gives a read of 0 instead of a hang.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(entries().size(), c.entriesWhileWriting);
        if (c.signal == SIGABRT)
            (void)!::write(go_[1], "g", 1);
        else
            ::kill(child, c.signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(entries(), std::vector<std::string>{"report.dat"});
        EXPECT_EQ(fs::file_size(target), 7u);
        ::close(go_[0]);
        ::close(go_[1]);
    }
}

} // namespace
} // namespace logtally
