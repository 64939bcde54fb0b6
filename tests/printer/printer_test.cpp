// The printer of a run through the real binary: a path, a FIFO, a printer command, a terminal,
// the printer's file offered as a report or data file, and two runs printing at once.
#include "tests/printer/printer_fixture.h"
#include "tests/printer/printer_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// The first dialogue, with no printer named, sets the reference printout in LPT1.PRN. Each later
// run prints the same log through a command and must give those bytes again, so a difference
// points at the way to the printer, not at the report.
TEST(Printer, ACommandGetsTheBytesAPathPrinterGetsInBothModes) {
    TempDir dir;
    dir.write("day.log", transferLog(40));
    const std::string answers = typed({"out.dat", "y", "L", "day.log", "P"});
    const auto onPath = runDialogue(dir.path(), answers, std::nullopt);
    ASSERT_EQ(onPath.exitStatus, 0) << onPath.output;
    const std::string printout = dir.read("LPT1.PRN");
    ASSERT_NE(printout.find(" SYSTEM STARTS "), std::string::npos);
    ASSERT_NE(printout.find("W1AW > "), std::string::npos) << "the listing is printed too";

    const auto dialogue = runDialogue(dir.path(), answers, "|cat > dialogue.prn");
    EXPECT_EQ(dialogue.exitStatus, 0) << dialogue.output;
    EXPECT_EQ(dir.read("dialogue.prn"), printout);

    // In batch mode the option wins over the variable.
    const auto batch = runBatch(
        dir.path(), {"-o", "out2.dat", "-l", "-p", "--printer=|cat > batch.prn", "day.log"},
        "/no/such/dir/LPT1.PRN");
    // The variable names a path in a directory that does not exist, so exit status 0 already shows
    // that the option was taken.
    EXPECT_EQ(batch.exitStatus, 0) << batch.errors;
    EXPECT_EQ(dir.read("batch.prn"), printout);
    const auto fromVariable =
        runBatch(dir.path(), {"-o", "out3.dat", "-l", "-p", "day.log"}, "|cat > variable.prn");
    EXPECT_EQ(fromVariable.exitStatus, 0) << fromVariable.errors;
    EXPECT_EQ(dir.read("variable.prn"), printout);
    // The second dialogue wrote out.dat anew, so this ties the data file of a run with a command
    // printer to that of batch mode.
    EXPECT_EQ(dir.read("out.dat"), dir.read("out2.dat"));
}

// Each pair of printer and name reaches one file by two spellings, with and without a printout
// there. The name is offered in three ways: as the dialogue's text report, as its data file and as
// batch mode's data file. Comparing the names as text would miss most of the pairs.
TEST(Printer, ThePrintersFileIsNeverAReportOrADataFile) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    // A relative link is resolved from the directory that holds it, hence the "../" of the link in
    // sub. While LPT1.PRN is absent both links dangle, and the names must still be recognised.
    fs::create_symlink("LPT1.PRN", dir / "link.prn");
    fs::create_symlink("../LPT1.PRN", dir / "sub" / "up.prn");
    const std::string earlier = "an earlier printout\r\n";
    const struct {
        std::optional<std::string> printer;
        std::string name;
    } cases[] = {
        {std::nullopt, "LPT1.PRN"},
        {std::nullopt, "./LPT1.PRN"},
        {std::nullopt, "link.prn"},
        {std::nullopt, "sub/up.prn"},
        {std::nullopt, "sub/../LPT1.PRN"},
        {"sub/../LPT1.PRN", "LPT1.PRN"},
        {(dir / "LPT1.PRN").string(), "./link.prn"},
    };
    for (const auto& c : cases) {
        for (const bool present : {true, false}) {
            SCOPED_TRACE(c.name + (present ? ", printout there" : ", no printout yet"));
            std::error_code ignored;
            // Every round starts from a known state. The error_code form does not throw, and a
            // file that is already absent is no failure.
            fs::remove(dir / "LPT1.PRN", ignored);
            if (present)
                dir.write("LPT1.PRN", earlier);
            dir.write("in.dat", FIXTURE_DATA);
            // The last "n" answers the question whether to continue, which the error brings up;
            // the dialogue then ends with status 0 in spite of the refusal.
            const auto asText = runDialogue(
                dir.path(), typed({"out.dat", "n", "R", "in.dat", "", "F", c.name, "n"}),
                c.printer);
            EXPECT_EQ(asText.exitStatus, 0);
            EXPECT_TRUE(dumpHas(asText.output, " CAUSE NOT KNOWN, ERROR NUMBER IS  70"))
                << asText.output;
            // Now the name is the first answer, the data file, and "N" asks for no report, so
            // nothing but the data file can be what is refused.
            const auto asData = runDialogue(
                dir.path(), typed({c.name, "n", "R", "in.dat", "", "N", "n"}), c.printer);
            EXPECT_TRUE(dumpHas(asData.output, " CAUSE NOT KNOWN, ERROR NUMBER IS  70"))
                << asData.output;
            // There is no -p here: the name is refused even when the run would print nothing.
            const auto batch = runBatch(dir.path(), {"-o", c.name, "-m", "in.dat"}, c.printer);
            EXPECT_EQ(batch.exitStatus, 1);
            EXPECT_EQ(batch.errors, "logtally: " + c.name + ": is the printer's file (error 70)\n");
            // Checked after all three runs, so one that emptied, replaced or created the file
            // would show here.
            if (present)
                EXPECT_EQ(dir.read("LPT1.PRN"), earlier) << "unchanged, byte for byte";
            else
                EXPECT_FALSE(dir.exists("LPT1.PRN"));
            // A file renamed over the link would leave a regular file in its place. is_symlink
            // looks at the link itself and so holds for a dangling one too.
            EXPECT_TRUE(fs::is_symlink(dir / "link.prn"));
        }
    }
    // The exports of batch mode are refused the same way.
    dir.write("LPT1.PRN", earlier);
    // The data file out.dat is a good name here, so the export alone causes the refusal. in.dat is
    // still there from the last round.
    for (const char* option : {"--csv=link.prn", "--json=./LPT1.PRN", "--html=LPT1.PRN"}) {
        SCOPED_TRACE(option);
        const auto exported =
            runBatch(dir.path(), {"-o", "out.dat", "-m", option, "in.dat"}, std::nullopt);
        EXPECT_EQ(exported.exitStatus, 1);
        // The message gives the name as typed: "--json=./LPT1.PRN" yields "./LPT1.PRN", not the
        // resolved path.
        const std::string name = std::string(option).substr(std::string(option).find('=') + 1);
        EXPECT_EQ(exported.errors, "logtally: " + name + ": is the printer's file (error 70)\n");
        EXPECT_EQ(dir.read("LPT1.PRN"), earlier);
    }
    // A printer command has no file: the name is then a file like any other.
    const auto command =
        runBatch(dir.path(), {"-o", "LPT1.PRN", "-m", "in.dat"}, "|cat >/dev/null");
    EXPECT_EQ(command.exitStatus, 0) << command.errors;
    // A merge of a single file gives that file back, so the earlier printout has been replaced by
    // the input's bytes.
    EXPECT_EQ(dir.read("LPT1.PRN"), FIXTURE_DATA);
}

TEST(Printer, ATerminalIsNeverThePrinter) {
    // O_NOCTTY keeps the new terminal from becoming this process's controlling one, and O_NONBLOCK
    // lets the read at the end return at once when nothing was written.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    // The other side of the pair can be opened only after grantpt and unlockpt, so without them
    // the runs could fail for the wrong reason.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a static buffer, so its text is copied into a string before it is used.
    for (const std::string& terminal : {std::string(::ptsname(master)), std::string("/dev/tty")}) {
        SCOPED_TRACE(terminal);
        TempDir dir;
        dir.write("in.dat", FIXTURE_DATA);
        const auto run =
            runDialogue(dir.path(), typed({"out.dat", "n", "R", "in.dat", "", "P", "n"}), terminal);
        EXPECT_TRUE(dumpHas(run.output, " DEVICE UNAVAILABLE")) << run.output;
        const auto batch = runBatch(dir.path(), {"-o", "out.dat", "-p", "-m", "in.dat"}, terminal);
        EXPECT_EQ(batch.exitStatus, 1);
        EXPECT_EQ(batch.errors, "logtally: LPT1: DEVICE UNAVAILABLE (error 68)\n");
    }
    char got[64];
    // Bytes written to the terminal side would be read here as a count of 1 or more. With none
    // there the read gives 0 or -1, and both pass.
    EXPECT_LT(::read(master, got, sizeof got), 1) << "nothing reached the terminal";
    ::close(master);
}

TEST(Printer, AFifoWithoutAReaderIsNotReadyAndWithOneGetsThePrintout) {
    TempDir dir;
    dir.write("in.dat", FIXTURE_DATA);
    ASSERT_EQ(::mkfifo((dir / "spool").c_str(), 0600), 0);
    // After the printer's message the output question is put again, and the "N" answers it: no
    // report, only the data file.
    const auto alone = runDialogue(dir.path(), typed({"out.dat", "n", "R", "in.dat", "", "P", "N"}),
                                   (dir / "spool").string());
    EXPECT_EQ(alone.exitStatus, 0);
    const int row = rowStartingWith(alone.output, " LPT1: OUT OF PAPER OR NOT TURNED ON");
    EXPECT_GT(row, 0) << alone.output;
    EXPECT_EQ(rowStartingWith(alone.output, "AN ERROR HAS OCCURRED"), 0) << "no question first";
    EXPECT_EQ(dir.read("out.dat"), FIXTURE_DATA) << "the output question came again";

    // A non-blocking open for reading succeeds without a writer. The descriptor has to be open
    // before the run starts, since it is what makes the printer ready.
    const int reader = ::open((dir / "spool").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto read = runDialogue(dir.path(), typed({"out.dat", "n", "R", "in.dat", "", "P"}),
                                  (dir / "spool").string());
    EXPECT_EQ(read.exitStatus, 0);
    std::string got;
    char buffer[4096];
    // Nobody reads while the run prints, so the whole printout has to fit in the FIFO's buffer.
    // With the writer gone, the loop ends at the 0 of end of file.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_EQ(got, FIXTURE_PRINTOUT);
}

TEST(Printer, AListingAloneIsSubmittedBeforeTheDataFile) {
    TempDir dir;
    dir.write("day.log", transferLog(3));
    dir.write("out.dat", "the data file of yesterday\r\n");
    // The command takes all its input through cat and only then exits with 3, so the job is
    // complete and still counts as failed. "N" asks for no report, which leaves the listing as the
    // whole job; "n" declines to continue.
    const auto dialogue = runDialogue(dir.path(), typed({"out.dat", "y", "L", "day.log", "N", "n"}),
                                      "|cat > job.prn; exit 3");
    EXPECT_EQ(dialogue.exitStatus, 0);
    EXPECT_TRUE(dumpHas(dialogue.output, " CAUSE NOT KNOWN, ERROR NUMBER IS  25"))
        << dialogue.output;
    EXPECT_TRUE(dumpHas(dialogue.output, " DEVICE NAME IS LPT1"));
    EXPECT_TRUE(dumpHas(dialogue.output, "AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE? (Y/N)"));
    // Position 0 means that the job starts with a listing line and no report heading comes before
    // it.
    EXPECT_EQ(dir.read("job.prn").find("W1AW > "), 0u) << dir.read("job.prn");
    EXPECT_EQ(dir.read("out.dat"), "the data file of yesterday\r\n") << "failed before it";

    const auto batch =
        runBatch(dir.path(), {"-o", "out.dat", "-l", "day.log"}, "|cat > job2.prn; exit 3");
    EXPECT_EQ(batch.exitStatus, 1);
    EXPECT_EQ(batch.errors, "logtally: LPT1: printer command exited with status 3 (error 25)\n");
    EXPECT_EQ(dir.read("job2.prn"), dir.read("job.prn"));
    EXPECT_EQ(dir.read("out.dat"), "the data file of yesterday\r\n");
}

// Two runs print the same log with its listing to one file at once. Each run reads its log
// from a FIFO fed a few lines at a time, turn about, so that their listings interleave, and
// both are let go at the output question together.
TEST(Printer, TwoRunsPrintingAtOnceNeverMixInsideALineOrAReport) {
    TempDir dir;
    const std::string log = transferLog(1000); // 3000 lines, 1000 of them listed
    dir.write("solo.log", log);
    // One run alone gives the reference, which is cut at the report's heading into listing and
    // report. The two parts are held to different rules below: the report must stay in one piece,
    // the listing may interleave by lines.
    const auto solo = runBatch(
        dir.path(), {"-o", "solo.dat", "-l", "-p", "--printer=solo.prn", "solo.log"}, std::nullopt);
    ASSERT_EQ(solo.exitStatus, 0) << solo.errors;
    const std::string soloPrintout = dir.read("solo.prn");
    const auto reportStart = soloPrintout.find(" SYSTEM STARTS ");
    ASSERT_NE(reportStart, std::string::npos);
    const std::string report = soloPrintout.substr(reportStart);
    const std::string listing = soloPrintout.substr(0, reportStart);

    ASSERT_EQ(::mkfifo((dir / "a.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "b.log").c_str(), 0600), 0);
    LogtallyRun a(dir.path(), {}, "shared.prn");
    LogtallyRun b(dir.path(), {}, "shared.prn");
    a.type(typed({"a.dat", "y", "L", "a.log"}));
    b.type(typed({"b.dat", "y", "L", "b.log"}));
    // Opening a FIFO for writing waits until someone opens it for reading. The answers that name
    // the logs are therefore typed first, and once both opens return, both runs have reached their
    // log.
    const int toA = ::open((dir / "a.log").c_str(), O_WRONLY);
    const int toB = ::open((dir / "b.log").c_str(), O_WRONLY);
    ASSERT_GE(toA, 0);
    ASSERT_GE(toB, 0);
    for (std::size_t at = 0; at < log.size(); at += 600) {
        const std::string piece = log.substr(at, 600);
        ASSERT_EQ(::write(toA, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        ASSERT_EQ(::write(toB, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        ::usleep(200);
    }
    ::close(toA);
    ::close(toB);
    // Closing the FIFOs gave each run the end of its log, which it needs before it can go on to
    // the output question.
    a.type(typed({"P"}));
    b.type(typed({"P"}));
    a.endInput();
    b.endInput();
    EXPECT_EQ(a.wait().exitStatus, 0);
    EXPECT_EQ(b.wait().exitStatus, 0);

    std::string shared = dir.read("shared.prn");
    // Lost or doubled bytes show in the size first, before the searches below.
    ASSERT_EQ(shared.size(), 2 * soloPrintout.size());
    for (int copy = 0; copy < 2; ++copy) {
        // Both reports are the same text, so the first copy is erased to let the second search
        // find the other one.
        const auto at = shared.find(report);
        ASSERT_NE(at, std::string::npos) << "report " << copy + 1 << " is not whole and contiguous";
        shared.erase(at, report.size());
    }
    // What is left is both listings, line by line, each line whole.
    std::map<std::string, int> expected;
    std::map<std::string, int> got;
    // Lines are counted, not compared in order, because the order in which the runs took turns is
    // not fixed.
    for (const auto& [text, lines] : {std::pair{listing, &expected}, std::pair{shared, &got}}) {
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            ++(*lines)[text.substr(start, end - start)];
        // start stands just past the last CR LF, so it equals the size only when no unfinished
        // line follows.
        EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    }
    // Two runs printed the listing, so each line is due twice as often as in the run alone.
    for (auto& [line, count] : expected)
        count *= 2;
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace testsupport
