// The report merge through the real binary: several files, the next-file question, the
// record limit and the files read after the error trap resumed the dialogue.
#include "tests/scripted/report_run_support.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {
namespace {

std::string record(const std::string& name, int conn) {
    return "\"" + name + "\"," + std::to_string(conn) + ",0,0,0,0,0,0,0,0,0";
}

TEST(MergeRun, TwoFilesAddUpAndTheResultIsWrittenOut) {
    TempDir dir;
    dir.write("mon.dat",
              crlfLines({R"("START")", R"("W1AW",3,0,1,50,0,0,2,1,0,0)",
                         R"("K1ABC",1,1,0,-3,0,0,0,0,0,0)", R"("END",4,1,1,47,0,0,2,1,0,0)"}));
    dir.write("tue.dat", crlfLines({"BBS REPORT", R"("START")", R"("W1AW",2,0,0,40,1,0,0,0,0,1.5)",
                                    R"("END",2,0,0,40,1,0,0,0,0,1.5)"}));
    const auto result =
        runLogtally(typed({"week.dat", "n", "R", "mon.dat", "y", "tue.dat", "n", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    // W1AW: 90 minutes carry into one hour after the merge; the totals carry their own 87.
    EXPECT_EQ(dir.read("week.dat"),
              crlfLines({R"("START")", R"("W1AW",5,0,2,30,1,0,2,1,0,1.5)",
                         R"("K1ABC",1,1,0,-3,0,0,0,0,0,0)", R"("END",6,1,2,27,1,0,2,1,0,1.5)"}));
    // The screen was cleared for the second file; the answer to the output question on row
    // 24 has since scrolled it up by one row.
    const std::string& dump = result.output;
    EXPECT_EQ(dumpRow(dump, 1), " WORKING ON REPORT WITH FILENAME OF tue.dat") << dump;
    EXPECT_EQ(dumpRow(dump, 14), "WORKING   3") << "after the END record";
    EXPECT_EQ(dumpRow(dump, 20), "ANOTHER ? (y/N)? n");
    EXPECT_EQ(dumpRow(dump, 22), "If you wish to have a printout make sure your printer is ready");
}

TEST(MergeRun, AFileThisProgramWroteReadsBackToTheSameBytes) {
    TempDir dir;
    const std::string data = crlfLines(
        {R"("START")", R"("W1AW",3,0,1,25,0,0,2,1,0,0)", R"("KA1XYZ-15",1,2,0,-5,0,0,0,0,.5,0)",
         R"("",1,0,0,0,0,0,0,0,0,1E+07)", R"("END",5,2,1,20,0,0,2,1,.5,1E+07)"});
    dir.write("in.dat", data);
    const auto result = runLogtally(typed({"out.dat", "n", "R", "in.dat", "", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("out.dat"), data);
}

// A call sign holding a double quote cannot be written inside the quotes of a text item; it
// is written with an apostrophe so the file still reads back record for record.
TEST(MergeRun, CallSignWithADoubleQuoteSurvivesTheDataFile) {
    TempDir dir;
    dir.write("q.log",
              logLine('C', "051000", "  ", "AB\"C") + logLine('X', "051010", "  ", "AB\"C") +
                  logLine('C', "051020", "  ", "W1AW") + logLine('X', "051030", "  ", "W1AW"));
    auto result = runLogtally(typed({"first.dat", "n", "L", "q.log", "N"}), dir.path());
    ASSERT_EQ(result.exitStatus, 0);
    const std::string expected =
        crlfLines({R"("START")", R"("AB'C",1,0,0,10,0,0,0,0,0,0)", R"("W1AW",1,0,0,10,0,0,0,0,0,0)",
                   R"("END",2,0,0,20,0,0,0,0,0,0)"});
    EXPECT_EQ(dir.read("first.dat"), expected);

    result = runLogtally(typed({"second.dat", "n", "R", "first.dat", "", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("second.dat"), expected);
}

TEST(MergeRun, TooManyRecords) {
    TempDir dir;
    std::string data = crlfLines({R"("START")"});
    for (int i = 0; i < 10001; ++i)
        data += crlfLines({record("W1AW", 1)});
    data += crlfLines({record("k1abc", 1), record("END", 10002)});
    dir.write("big.dat", data);
    const auto result = runLogtally(typed({"out.dat", "n", "R", "big.dat", "n"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_GT(rowStartingWith(result.output, "k1abcTOO MANY RECORDS"), 0) << result.output;
    EXPECT_TRUE(dumpHas(result.output, "\n CAUSE NOT KNOWN, ERROR NUMBER IS  0\n DEVICE NAME IS"));
}

// The first file breaks off inside a record; after the trap the next file is read from its
// START again, not as records, and what the first file gave before the break stays.
TEST(MergeRun, AFileAfterABrokenOneIsReadFromItsStart) {
    TempDir dir;
    dir.write("cut.dat", crlfLines({R"("START")", record("W1AW", 1), R"("K1ABC",1,2)"}));
    dir.write("good.dat", crlfLines({R"("START")", record("N0XYZ", 2), record("END", 2)}));
    const auto result = runLogtally(
        typed({"out.dat", "n", "R", "cut.dat", "y", "R", "good.dat", "", "N"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("out.dat"),
              crlfLines({R"("START")", record("W1AW", 1), record("N0XYZ", 2), record("END", 2)}));
}

// Sums beyond the largest single are overflow, error 6, whether a merge adds them or the carry
// of minutes into hours does; the table keeps what it held before, so the data file written
// after the trap holds no infinite value and no NaN (which would read back as other numbers).
TEST(MergeRun, SumsThatWouldBeInfiniteAreOverflowAndNeverReachTheFile) {
    const std::string big = R"("W1AW",3E+38,0,0,0,0,0,0,0,0,-3E+38)";
    const std::string bigEnd = R"("END",3E+38,0,0,0,0,0,0,0,0,-3E+38)";
    const std::string hugeTime = R"("K1ABC",0,0,3.4E+38,3.4E+38,0,0,0,0,0,0)";
    const std::string hugeTimeEnd = R"("END",0,0,3.4E+38,3.4E+38,0,0,0,0,0,0)";
    // The trap comes inside the second file; going on, an empty file is merged and written.
    const std::string AFTER_MERGE =
        typed({"out.dat", "n", "R", "a.dat", "y", "b.dat", "y", "R", "empty.dat", "n", "N"});
    const struct {
        const char* what;
        std::string file;
        std::string secondFile; // merged after the first, with "y" at ANOTHER
        std::string expected;
        std::string answers;
    } cases[] = {
        {"a station record and then the end record overflow",
         crlfLines({R"("START")", big, bigEnd}),
         crlfLines({R"("START")", R"("K1ABC",1,0,0,0,0,0,0,0,0,0)", big, bigEnd}),
         crlfLines({R"("START")", big, R"("K1ABC",1,0,0,0,0,0,0,0,0,0)", bigEnd}), AFTER_MERGE},
        {"only the end record overflows", crlfLines({R"("START")", bigEnd}),
         crlfLines({R"("START")", R"("K1ABC",1,0,0,0,0,0,0,0,0,0)", bigEnd}),
         crlfLines({R"("START")", R"("K1ABC",1,0,0,0,0,0,0,0,0,0)", bigEnd}), AFTER_MERGE},
        {"the carry of minutes into hours overflows", crlfLines({R"("START")", hugeTime}),
         crlfLines({R"("START")", hugeTimeEnd}), "",
         typed({"out.dat", "n", "R", "a.dat", "y", "b.dat", "n", "y", "R", "empty.dat", "n", "n"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a.dat", c.file);
        dir.write("b.dat", c.secondFile);
        dir.write("empty.dat", crlfLines({R"("START")", R"("END",0,0,0,0,0,0,0,0,0,0)"}));
        const auto result = runLogtally(c.answers, dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        if (c.expected.empty()) {
            // The carry fails again after every input; "n" ends the run with the trap shown.
            EXPECT_TRUE(dumpHas(result.output, " CAUSE NOT KNOWN, ERROR NUMBER IS  6\n"))
                << result.output;
            EXPECT_FALSE(dir.exists("out.dat"));
            continue;
        }
        // The trap cleared the screen on going on; the file shows what was refused: the record
        // that overflowed added nothing, the one before it in the second file was merged.
        const std::string written = dir.read("out.dat");
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(written.find("INF"), std::string::npos);
        EXPECT_EQ(written.find("NaN"), std::string::npos);
    }
}

} // namespace
} // namespace testsupport
