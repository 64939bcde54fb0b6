// Logs that no BBS writes on purpose: random bytes, NUL and 1Ah bytes, lines longer than a
// text can hold, no line ends. The pass must neither crash nor hang, and count as the rules
// give it.
#include "logtally/log/log_analysis.h"

#include "logtally/log/log_test_support.h"
#include "logtally/textio/forms/text.h"
#include "logtally/textio/io/file_input.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace logtally {
namespace {

using testing::LogRun;

// The lines that a fresh channel yields for the same bytes.
float lineCount(const std::string& bytes) {
    testing::FakeIo fake;
    fake.files.files["L"] = bytes;
    openForReading(fake.io, 1, "L");
    std::string line;
    float lines = 0;
    while (!atEndOfFile(fake.io, 1)) {
        readWholeLine(fake.io, 1, line);
        lines += 1;
    }
    return lines;
}

// Bytes drawn mostly from what log records are made of, so that connections do open.
std::string randomLog(unsigned seed, std::size_t size) {
    static constexpr std::string_view PIECES[] = {
        "\r\n",  "\r", "\n",         "C",       "T",       "S",
        "X",     "M",  "I ",         "L ",      "D ",      "U ",
        "Q ",    "ST", "KT",         "SS",      "FD",      "SP",
        "SB",    "F ", "K ",         "Connect", "connect", "failed",
        "W1ABC", "  ", "1225051010", "123",     "\x1A",    std::string_view("\0", 1),
        "-",     "&H", "%",          "."};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(PIECES) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string log;
    while (log.size() < size) {
        if (random() % 4 == 0)
            log += static_cast<char>(byte(random));
        else
            log += PIECES[piece(random)];
    }
    // A 1Ah would end the log early: keep it rare enough that most of the bytes are read.
    for (std::size_t i = 0; i + 1 < log.size() / 2; ++i)
        if (log[i] == '\x1A')
            log[i] = 'Z';
    return log;
}

void expectConsistentTable(const LogRun& run) {
    const StationTable& table = run.table();
    for (std::size_t column = 0; column < COUNTER_COLUMNS; ++column) {
        float sum = 0;
        for (const StationRow& row : table.rows())
            sum += row.counters[column];
        EXPECT_EQ(sum, table.totals().totals[column]) << "column " << column + 1;
    }
    const RunCounters& c = run.counters;
    EXPECT_LE(c.localConnects + c.userConnects + c.timerRoutines,
              table.totals()[CounterColumn::CONN]);
    EXPECT_LE(c.dupeLines, c.linesRead);
    for (const StationRow& row : table.rows()) {
        std::string normal = row.callSign;
        normaliseCallSign(normal);
        EXPECT_EQ(normal, row.callSign);
        EXPECT_LE(row.callSign.size(), 6U);
    }
}

TEST(BadLogs, RandomBytesAreReadToTheEnd) {
    int completed = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const std::string log = randomLog(seed, 48 * 1024);
        LogRun run(log, true);
        try {
            run.analyse();
        } catch (const RunError& e) {
            // A stamp such as ".%" is a number whose type mark does not fit; that failure
            // goes to the error trap like any other.
            EXPECT_EQ(e.errorNumber, err::TYPE_MISMATCH);
            expectConsistentTable(run);
            continue;
        }
        ++completed;
        EXPECT_TRUE(run.reader.endOfInput);
        EXPECT_EQ(run.counters.linesRead, lineCount(log));
        EXPECT_GT(run.table().stationCount(), 0);
        expectConsistentTable(run);
    }
    EXPECT_GE(completed, 6); // most of the logs are read to their end
}

TEST(BadLogs, NulBytesAreDroppedAndAn1AhEndsTheLog) {
    using namespace std::string_literals;
    LogRun run("C1225051010   W1\0ABC\r\n"
               "M1225051012D\0  FILE\r\n"
               "\0X1225051020\r\n"
               "\0\0\r\n"
               "\x1A"
               "C1225051030   K2XYZ\r\nX1225051040\r\n"s);
    run.analyse();
    EXPECT_EQ(run.counters.linesRead, 4);
    EXPECT_EQ(run.counters.userConnects, 1);
    ASSERT_EQ(run.table().stationCount(), 1);
    EXPECT_EQ(run.table().row(1).callSign, "W1ABC");
    EXPECT_EQ(run.column(1, CounterColumn::REJ_DL), 1);
    EXPECT_EQ(run.column(1, CounterColumn::MNS), 10);
    EXPECT_EQ(run.reader.record.text, "");
}

TEST(BadLogs, LinesBeyondTheLongestTextAreCutThere) {
    const std::string opening = "C1225051010   W1ABC " + std::string(40000, 'x');
    const std::string download = "M1225051011D  " + std::string(40000, 'y');
    // Differs from the download only past the longest text, so it reads as its repeat.
    const std::string almost = "M1225051011D  " + std::string(39999, 'y') + "z";
    // Its "Connect" lies beyond what is kept, so it is no timer record of form C.
    const std::string timer = "T1225051030   K2XYZ " + std::string(40000, 'w') + " Connect";
    LogRun run(testing::logOf({opening, download, download, almost, "X1225051020", timer}));
    run.analyse();
    EXPECT_EQ(run.counters.linesRead, 6);
    EXPECT_EQ(run.counters.dupeLines, 2);
    EXPECT_EQ(run.counters.userConnects, 1);
    EXPECT_EQ(run.counters.timerRoutines, 0);
    ASSERT_EQ(run.table().stationCount(), 1);
    EXPECT_EQ(run.column(1, CounterColumn::REJ_DL), 1);
    EXPECT_EQ(run.column(1, CounterColumn::MNS), 10);
    EXPECT_EQ(run.reader.record.text.size(), MAX_TEXT_LENGTH);
    EXPECT_EQ(run.reader.previousLine(), timer.substr(0, MAX_TEXT_LENGTH));
}

// Unix, old Mac and mixed line ends count as the CR LF form of the same log does.
TEST(BadLogs, LineEndsOfEveryForm) {
    const struct {
        const char* name;
        std::string log;
        float lines, starts, conn, users;
    } cases[] = {
        {"no line end at all",
         "C1225051010   W1ABC M1225051011D  FILE X1225051020 S1225051030I  start", 1, 0, 1, 0},
        {"CR LF", "S1225051000I  a\r\nS1225051001I  b\r\nS1225051002I  c\r\n", 3, 3, 0, 0},
        {"LF only", "S1225051000I  a\nS1225051001I  b\nS1225051002I  c\n", 3, 3, 0, 0},
        {"CR only", "S1225051000I  a\rS1225051001I  b\rS1225051002I  c\r", 3, 3, 0, 0},
        {"LF CR", "S1225051000I  a\n\rS1225051001I  b\n\rS1225051002I  c\n\r", 3, 3, 0, 0},
        {"mixed", "S1225051000I  a\nS1225051001I  b\r\nS1225051002I  c\r", 3, 3, 0, 0},
        {"CR CR: empty lines between", "S1225051000I  a\r\rS1225051001I  b\r\r", 4, 2, 0, 0},
        {"LF LF: empty lines between", "S1225051000I  a\n\nS1225051001I  b\n\n", 4, 2, 0, 0},
        {"a connection in Unix form", "C1225051010   W1ABC\nM1225051011D  FILE\nX1225051020\n", 3,
         0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(c.log);
        run.analyse();
        EXPECT_EQ(run.counters.linesRead, c.lines);
        EXPECT_EQ(run.counters.systemStarts, c.starts);
        EXPECT_EQ(run.table().totals()[CounterColumn::CONN], c.conn);
        EXPECT_EQ(run.counters.userConnects, c.users);
    }
}

} // namespace
} // namespace logtally
