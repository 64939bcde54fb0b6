/*
 * Runs the export writer against a file system in memory and, for the descriptor function, against
 * real pipes and /dev/full. The fixture holds a table of one station and a TextIo joined to the
 * fake, whose counts of commits and discards show how each file ended. The tests follow a write
 * that succeeds, one that fails part way and names that cannot be opened.
 */
#include "logtally/exports/export_files.h"

#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace logtally {
namespace {

using testing::errorOf;
using testing::MemoryFileSystem;

// io keeps a pointer to files, so files is declared before it and is destroyed after it.
struct ExportFilesTest : ::testing::Test {
    MemoryFileSystem files;
    TextIo io;
    StationTable table;
    ExportFilesTest() {
        io.files = &files;
        table.addCount(table.appendStation("W1AW"), CounterColumn::CONN, 2);
    }
    // The result refers to the fixture's table instead of copying it, so it is good for as long as
    // the fixture lives.
    ExportContents contents() const {
        return {table, {ExportSourceKind::LOG, {"BBS.LOG"}}, {}, "0.0-test"};
    }
};

TEST_F(ExportFilesTest, EachFormatWrittenWholeAndCommittedOnItsChannel) {
    // All three formats go to the same name, so the second and third rounds also show that an
    // existing file is replaced.
    for (const ExportFormat format : {ExportFormat::CSV, ExportFormat::JSON, ExportFormat::HTML}) {
        writeExport(io, {format, "OUT"}, contents());
        EXPECT_EQ(files.files["OUT"], exportText(format, contents()));
        EXPECT_FALSE(isChannelOpen(io, EXPORT_CHANNEL));
    }
    EXPECT_EQ(files.commits, 3);
    EXPECT_EQ(files.discards, 0);
    EXPECT_EQ(exportText(ExportFormat::CSV, contents()),
              "call,conn,rej_dl,hrs,mns,st,sp,sb,fwd_ul,killed,kt\nW1AW,2,0,0,0,0,0,0,0,0,0\n");
}

TEST_F(ExportFilesTest, AFailedWriteLeavesTheEarlierFileAndFreesTheChannel) {
    files.files["OUT.HTM"] = "the earlier page";
    files.writeFailure = std::make_pair(std::size_t{100}, err::DISK_FULL);
    EXPECT_EQ(errorOf([&] {
                  writeExport(io, {ExportFormat::HTML, "OUT.HTM"}, contents());
              }),
              err::DISK_FULL);
    EXPECT_EQ(files.files["OUT.HTM"], "the earlier page");
    // One discard and no commit: the file had been opened when the write failed, and the handler
    // in writeExport gave it up.
    EXPECT_EQ(files.discards, 1);
    EXPECT_EQ(files.commits, 0);
    EXPECT_FALSE(isChannelOpen(io, EXPORT_CHANNEL));
    // A later close of everything commits nothing half-written.
    closeAll(io);
    EXPECT_EQ(files.files["OUT.HTM"], "the earlier page");
}

TEST_F(ExportFilesTest, TheNameRulesOfEveryFileApply) {
    EXPECT_EQ(errorOf([&] {
                  writeExport(io, {ExportFormat::CSV, "A<B.CSV"}, contents());
              }),
              err::BAD_FILE_NAME);
    // The second case is a well-formed name whose open fails; the error comes through unchanged
    // and the channel is free afterwards.
    files.openFailures["RO.CSV"] = err::PATH_FILE_ACCESS;
    EXPECT_EQ(errorOf([&] {
                  writeExport(io, {ExportFormat::CSV, "RO.CSV"}, contents());
              }),
              err::PATH_FILE_ACCESS);
    EXPECT_FALSE(isChannelOpen(io, EXPORT_CHANNEL));
}

TEST(WriteAllToDescriptorTest, EveryByteThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string received;
    // Four bytes fit in the pipe's buffer, so this returns although nobody is reading yet.
    writeAllToDescriptor(fds[1], "abc\n");
    ::close(fds[1]);
    char buffer[16];
    ssize_t n = 0;
    // read reports the end with 0 once the write end is closed, which is why that is done before
    // the loop.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(received, "abc\n");
}

TEST(WriteAllToDescriptorTest, FailuresKeepTheirSystemError) {
    // On Linux a write to this device fails with ENOSPC, which gives a full disk without filling
    // one.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0) << "/dev/full is missing";
    try {
        writeAllToDescriptor(full, "x");
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const RunError& e) {
        EXPECT_EQ(e.errorNumber, err::DISK_FULL);
        EXPECT_EQ(e.systemError, ENOSPC);
    }
    ::close(full);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // By default SIGPIPE would end the test program; ignored, it lets write return with EPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    try {
        writeAllToDescriptor(fds[1], "x");
        ADD_FAILURE() << "a write to a pipe without a reader succeeded";
    } catch (const RunError& e) {
        // EPIPE is neither a full disk nor an I/O error, so it takes the remaining error number,
        // while systemError keeps the exact cause.
        EXPECT_EQ(e.errorNumber, err::PATH_FILE_ACCESS);
        EXPECT_EQ(e.systemError, EPIPE);
    }
    // Handlers belong to the whole process, so the earlier one is put back for the tests that
    // follow.
    std::signal(SIGPIPE, previous);
    ::close(fds[1]);
}

} // namespace
} // namespace logtally
