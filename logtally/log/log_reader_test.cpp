#include "logtally/log/log_reader.h"

#include "logtally/log/log_test_support.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logtally {
namespace {

using testing::logOf;
using testing::LogRun;

// Every accepted record's text, read until the end of the log.
std::vector<std::string> readAll(LogRun& run) {
    std::vector<std::string> texts;
    for (;;) {
        run.read();
        // The flag is tested before the text is stored, because at the end the record still holds
        // the last line, which would otherwise be stored twice.
        if (run.reader.endOfInput)
            return texts;
        // The list needs its own copy, since the next read overwrites the record's text.
        texts.emplace_back(run.reader.record.text);
    }
}

TEST(ReadRecord, DropsOnlyALineThatRepeatsTheOneJustBefore) {
    const struct {
        const char* name;
        std::string log;
        std::vector<std::string> accepted;
        // Repeats dropped. A fresh reader holds an empty record, so an empty first line already
        // equals "the line before" and counts as one.
        float dupes;
    } cases[] = {
        {"first line empty", logOf({"", "A"}), {"A"}, 1},
        {"A A A", logOf({"A", "A", "A"}), {"A"}, 2},
        {"A B A", logOf({"A", "B", "A"}), {"A", "B", "A"}, 0},
        {"A A B B A", logOf({"A", "A", "B", "B", "A"}), {"A", "B", "A"}, 2},
        {"case and blanks count", logOf({"A", "a", "A ", "A"}), {"A", "a", "A ", "A"}, 0},
        {"last line without line end", logOf({"A"}) + "A", {"A"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(c.log);
        EXPECT_EQ(readAll(run), c.accepted);
        EXPECT_EQ(run.counters.dupeLines, c.dupes);
        // Each line read is either accepted or dropped: "A A B B A" gives 3 + 2 = 5.
        EXPECT_EQ(run.counters.linesRead, static_cast<float>(c.accepted.size()) + c.dupes);
    }
}

TEST(ReadRecord, ShowsTheDuplicateCountOnRow15WithoutLineBreak) {
    LogRun run(logOf({"A", "A", "A", "B"}));
    // The row is filled first so that the test can tell columns that were written from columns
    // left alone.
    run.fake.io.screen.moveCursor(15, 1);
    writeItem(run.fake.io, OutputTarget::console(), "xxxxxxxxxxxxxxxxxxxxxxxxxxxx");

    run.read(); // A
    EXPECT_EQ(run.row(15), "xxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    run.read(); // two duplicates, then B
    EXPECT_EQ(run.reader.record.text, "B");
    // Only the columns written change; the cursor stays behind the count.
    EXPECT_EQ(run.row(15), "DUPE LINES  2 xxxxxxxxxxxxxx");
    EXPECT_EQ(run.fake.io.screen.cursorRow(), 15);
    // "DUPE LINES " takes 11 columns and the number with a blank on each side takes 3, so the
    // cursor stops in column 15.
    EXPECT_EQ(run.fake.io.screen.cursorColumn(), 15);
}

TEST(ReadRecord, NoDuplicateLeavesRow15Alone) {
    LogRun run(logOf({"A", "B"}));
    readAll(run);
    // The row is written only when a repeat is counted, so a log without repeats never shows a
    // zero.
    EXPECT_EQ(run.row(15), "");
}

// Type is column 1, day 6-7, hour 8-9, minute 10-11 and code 12-13. A line that stops early gives
// a shorter or empty field, so "L" and "L " are different codes.
TEST(SplitFields, CutsFixedColumnsWithoutPadding) {
    const struct {
        const char* line;
        const char* type;
        const char* day;
        const char* hour;
        const char* minute;
        const char* code;
    } cases[] = {
        // 1234567890123
        {"C1225051015L  W1ABC", "C", "05", "10", "15", "L "},
        {"C1225051015L ", "C", "05", "10", "15", "L "},
        {"C1225051015L", "C", "05", "10", "15", "L"},
        {"C12250510", "C", "05", "10", "", ""},
        {"C122505101", "C", "05", "10", "1", ""},
        {"C12250", "C", "0", "", "", ""},
        {"C", "C", "", "", "", ""},
        {"", "", "", "", "", ""},
        {"X  15  15  ST", "X", "  ", "15", "  ", "ST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LogRecord record;
        // Setting the text is enough: the fields are read from it, with no separate step to split
        // the line.
        record.text = c.line;
        EXPECT_EQ(record.recordType(), c.type);
        EXPECT_EQ(record.dayText(), c.day);
        EXPECT_EQ(record.hourText(), c.hour);
        EXPECT_EQ(record.minuteText(), c.minute);
        EXPECT_EQ(record.code(), c.code);
    }
}

TEST(ReadRecord, EndOfInputLeavesTheLastRecordAsItWas) {
    LogRun run(logOf({"S1225051015I  first", "C1225051016L  W1ABC"}));
    readAll(run);
    EXPECT_TRUE(run.reader.endOfInput);
    EXPECT_EQ(run.reader.record.text, "C1225051016L  W1ABC");
    EXPECT_EQ(run.reader.record.recordType(), "C");
    EXPECT_EQ(run.reader.record.minuteText(), "16");
    EXPECT_EQ(run.reader.record.code(), "L ");
    EXPECT_EQ(run.reader.previousLine(), "C1225051016L  W1ABC");
    // Finding the end is not a line read, so the count stays at 2 here and after the further read
    // below.
    EXPECT_EQ(run.counters.linesRead, 2);

    // Asking again changes nothing.
    run.read();
    EXPECT_TRUE(run.reader.endOfInput);
    EXPECT_EQ(run.reader.record.text, "C1225051016L  W1ABC");
    EXPECT_EQ(run.counters.linesRead, 2);
}

TEST(ReadRecord, AnEmptyLogIsAtItsEndAtOnce) {
    // The last literal is in two pieces because a hex escape takes every hex digit that follows,
    // and the "A" would become part of it.
    for (const std::string& log : {std::string{}, std::string{"\x1A"},
                                   std::string{"\x1A"
                                               "A\r\n"}}) {
        // The sizes 0, 1 and 4 tell the three logs apart in a failure message.
        SCOPED_TRACE(log.size());
        LogRun run(log);
        run.read();
        EXPECT_TRUE(run.reader.endOfInput);
        EXPECT_EQ(run.counters.linesRead, 0);
    }
}

TEST(ReadRecord, EndOfInputOnceSetStaysSetAndTakesOneLine) {
    // A log opened again without the run flow clearing the flag: one line is taken, counted
    // and not split, and the read reports end of input.
    LogRun run(logOf({"A", "B"}));
    readAll(run);
    closeChannel(run.fake.io, LOG_CHANNEL);
    openForReading(run.fake.io, LOG_CHANNEL, testing::LOG_NAME);
    run.read();
    EXPECT_TRUE(run.reader.endOfInput);
    EXPECT_EQ(run.counters.linesRead, 3);
    EXPECT_EQ(run.reader.previousLine(), "B");
    EXPECT_EQ(run.reader.recordText(), "A");
    // The type comes from the record, not from the text in hand, so it is still that of "B".
    EXPECT_EQ(run.reader.record.recordType(), "B");
}

TEST(ReadRecord, AStandInForTheRecordLastsUntilTheNextLineIsRead) {
    // A failure's own text stands in for the record; the line before stays the one that the
    // next line is tested against, and whatever is read next, a repeat too, ends the stand-in.
    const struct {
        const char* name;
        std::string log;
        const char* textAfter;
        float dupes;
        bool end;
    } cases[] = {
        {"a repeat, then a new line", logOf({"A", "A", "B"}), "B", 1, false},
        {"a repeat, then the end", logOf({"A", "A"}), "A", 1, true},
        {"a new line", logOf({"A", "C"}), "C", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(c.log);
        run.read();
        // This fills replacementText and sets the flag but leaves record.text alone, so "A"
        // remains the line to compare with.
        run.reader.replaceRecordText("TOO MANY RECORDS");
        EXPECT_EQ(run.reader.previousLine(), "A");
        EXPECT_EQ(run.reader.recordText(), "TOO MANY RECORDS");

        run.read();
        EXPECT_EQ(run.reader.endOfInput, c.end);
        EXPECT_EQ(run.reader.recordText(), c.textAfter);
        EXPECT_EQ(run.reader.previousLine(), c.textAfter);
        EXPECT_EQ(run.counters.dupeLines, c.dupes);
    }
}

TEST(ReadRecord, TheLineLimitCountsEveryLineOfTheRun) {
    // The counter is the run's: it starts where earlier reading left it.
    const struct {
        const char* name;
        // Lines the run has read already. From 99999 one more line fits; the next makes 100001 and
        // raises the failure.
        float before;
        std::string log;
        bool timeOut;
        const char* previous;
        float dupes;
    } cases[] = {
        {"line 100000 is read", 99999, logOf({"A"}), false, "A", 0},
        {"line 100001 times out", 99999, logOf({"A", "B"}), true, "A", 0},
        {"a duplicate is line 100000", 99998, logOf({"A", "A"}), false, "A", 1},
        {"a duplicate counts towards the limit", 99998, logOf({"A", "A", "B"}), true, "A", 1},
        {"a duplicate as line 100001 times out", 99999, logOf({"A", "A"}), true, "A", 0},
        {"limit already passed", 100000, logOf({"A"}), true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRun run(c.log);
        run.counters.linesRead = c.before;
        bool timedOut = false;
        try {
            readAll(run);
        } catch (const RunError& e) {
            timedOut = true;
            EXPECT_EQ(e.errorNumber, 0);
            EXPECT_EQ(e.text, "******* TIME OUT ********") << "the text the trap shows";
        }
        EXPECT_EQ(timedOut, c.timeOut);
        EXPECT_EQ(run.reader.previousLine(), c.previous);
        EXPECT_EQ(run.counters.dupeLines, c.dupes);
        EXPECT_EQ(run.reader.endOfInput, !c.timeOut);
        // The refused line is counted before the failure is raised, hence 100001. A float holds
        // whole numbers of this size exactly.
        EXPECT_EQ(run.counters.linesRead, c.timeOut ? 100001.0F : 100000.0F);
    }
}

TEST(ReadRecord, AFullLogOf100000LinesIsReadAndTheNextLineTimesOut) {
    std::string log;
    // The number makes every line different from the one before, so none is dropped and all 100000
    // are accepted.
    for (int i = 0; i < 100000; ++i)
        log.append("M").append(std::to_string(i)).append("\r\n");
    {
        LogRun run(log);
        EXPECT_EQ(readAll(run).size(), 100000U);
        EXPECT_EQ(run.counters.linesRead, 100000);
        EXPECT_EQ(run.reader.previousLine(), "M99999");
    }
    LogRun run(log + "last\r\n");
    std::string failureText;
    try {
        // The list is lost when the failure passes through readAll, so the checks below use the
        // run's own state.
        readAll(run);
    } catch (const RunError& e) {
        failureText = e.text;
    }
    EXPECT_EQ(failureText, "******* TIME OUT ********");
    EXPECT_EQ(run.counters.linesRead, 100001);
    // The failure comes before the line is stored, so "last" never becomes the record.
    EXPECT_EQ(run.reader.previousLine(), "M99999");
}

} // namespace
} // namespace logtally
