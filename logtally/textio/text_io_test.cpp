/*
 * Drives the text statements (items, TAB, line ends, data records, status lines) against in-memory
 * fakes and compares the exact bytes or screen cells that result. A test calls free functions on a
 * `TextIo`, then reads the outcome from the fake behind the target: `printed()` for the printer,
 * `rowText()` for the console, and the file map for a channel once it is closed. Column state
 * lives in the `TextIo` and carries from one statement to the next, so the order of calls within a
 * test is part of what it checks. Device and disk failures are set on the fakes beforehand and
 * come back as error numbers.
 */
#include "logtally/textio/text_io.h"

#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>

namespace logtally {
namespace {

using namespace std::string_literals;
using testing::FakeIo;

const OutputTarget CONSOLE = OutputTarget::console();
const OutputTarget PRINTER = OutputTarget::printer();
// Channel 1 is the one the fixture opens, so this target is usable at once in a fixture test. A
// test with its own `FakeIo` has to open channel 1 there first.
const OutputTarget FILE1 = OutputTarget::onChannel(1);

using testing::errorOf;

// A fake wiring with channel 1 open for writing on "OUT.TXT".
struct StatementTest : ::testing::Test {
    // `io` is bound to a member of `fake`, so `fake` must stay declared before it: members are
    // initialized in the order of declaration.
    FakeIo fake;
    TextIo& io = fake.io;

    // Channel 1 and the name "OUT.TXT" are already taken when a test body begins. Tests that open
    // something else therefore use another channel and another name, or a separate `FakeIo`.
    void SetUp() override { openForWriting(io, 1, "OUT.TXT"); }

    // The close has to come first: a file shows up in the fake's map when its channel is closed
    // and committed, and `at` throws if the name is not there.
    std::string closeAndRead(int channel = 1, const std::string& name = "OUT.TXT") {
        closeChannel(io, channel);
        return fake.files.files.at(name);
    }
    // Brings a target to `column` with x's and forgets what that sent.
    void fillTo(OutputTarget target, int column) {
        writeItem(io, target, std::string(static_cast<std::size_t>(column), 'x'));
        // Only the record of the output is dropped. The target keeps its column, which is what the
        // tests continuing from column 72, 75 or 79 rely on.
        fake.forgetPrinted();
    }
};

// ---- Width test.

TEST_F(StatementTest, WidthTestAtColumn72MovesOnlyFormsLongerThanEightCharacters) {
    // All cases start at column 72 of 80, which leaves room for eight characters. A number's form
    // includes a leading space or minus sign and a trailing space, so 123456 takes 8 and fits,
    // while 1234567 and 12345.6 take 9 and move.
    const struct {
        float value;
        const char* form;
        bool moves;
    } cases[] = {
        {123456.0f, " 123456 ", false},
        {-123456.0f, "-123456 ", false},
        {1234567.0f, " 1234567 ", true},
        {12345.6f, " 12345.6 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        FakeIo printerFake;
        writeItem(printerFake.io, PRINTER, std::string(72, 'x'));
        printerFake.forgetPrinted();
        writeItem(printerFake.io, PRINTER, c.value);
        // A form that fits fills the line to 80, where the printer wraps.
        EXPECT_EQ(printerFake.printed(), c.moves ? "\r\n"s + c.form : c.form + "\r\n"s);

        FakeIo consoleFake;
        // The cursor counts from 1 and the target column from 0, so cursor column 73 is the same
        // place as the 72 x's on the printer.
        consoleFake.io.screen.moveCursor(3, 73);
        writeItem(consoleFake.io, CONSOLE, c.value);
        EXPECT_EQ(consoleFake.io.screen.cursorRow(), c.moves ? 4 : 3);
        // A moved form is read as the first nine characters of the next row. One that fits
        // occupies the last eight of row 3, and the cursor stays on that row although it is full.
        const std::string shown = c.moves ? consoleFake.io.screen.rowText(4).substr(0, 9)
                                          : consoleFake.io.screen.rowText(3).substr(72);
        EXPECT_EQ(shown, c.form);

        FakeIo fileFake;
        openForWriting(fileFake.io, 1, "F");
        writeItem(fileFake.io, FILE1, std::string(72, 'x'));
        writeItem(fileFake.io, FILE1, c.value);
        closeChannel(fileFake.io, 1);
        EXPECT_EQ(fileFake.files.files.at("F"), std::string(72, 'x') + c.form) << "never moved";
    }
}

// Moving an item to a new line helps only if something already stands on the current one. At
// column 0 the 100 characters start where they are and break at 80, leaving 20 on the next line or
// row.
TEST_F(StatementTest, ItemLongerThanTheWidthAtColumnZeroGetsNoLineEndFirst) {
    const std::string item(100, 'a');
    writeItem(io, PRINTER, item);
    // The printer's own wrap still breaks it at 80.
    EXPECT_EQ(fake.printed(), std::string(80, 'a') + "\r\n" + std::string(20, 'a'));

    io.screen.moveCursor(5, 1);
    writeItem(io, CONSOLE, item);
    EXPECT_EQ(io.screen.rowText(5), std::string(80, 'a'));
    // The 21st character is included to show that the wrapped part ends after 20 and the row is
    // blank behind it.
    EXPECT_EQ(io.screen.rowText(6).substr(0, 21), std::string(20, 'a') + " ");
    EXPECT_EQ(io.screen.cursorRow(), 6);
}

TEST_F(StatementTest, EmptyTextChangesNothingAndNeverBreaksTheLine) {
    writeItem(io, PRINTER, "");
    EXPECT_EQ(*fake.printer.opens, 0) << "an empty item sends no first character";
    EXPECT_EQ(*fake.printer.sends, 0);

    fillTo(PRINTER, 79);
    writeItem(io, PRINTER, "");
    EXPECT_EQ(fake.printed(), "");
    EXPECT_EQ(targetColumn(io, PRINTER), 79);

    // A filled row is the delicate state: the next character would go to the following row, but an
    // empty item has none, so the cursor must stay at column 81.
    io.screen.moveCursor(2, 80);
    writeItem(io, CONSOLE, "z"); // the row is now filled: cursor column 81
    writeItem(io, CONSOLE, "");
    EXPECT_EQ(io.screen.cursorRow(), 2);
    EXPECT_EQ(io.screen.cursorColumn(), 81);

    writeItem(io, FILE1, "ab");
    writeItem(io, FILE1, "");
    EXPECT_EQ(targetColumn(io, FILE1), 2);
}

// ---- TAB.

TEST_F(StatementTest, TabToCases) {
    // Print position p is column p - 1, and zero or a negative position acts as 1. From column 5,
    // TAB 10 adds 4 spaces to reach column 9; from column 10 that place is already passed, so a
    // line end and 9 spaces are sent. Positions beyond the width wrap: 256 on the printer gives
    // 255 modulo 80 = 15 spaces.
    const struct {
        int column;
        int position;
        std::string printer; // bytes the printer receives
        std::string file;    // bytes a file channel receives
    } cases[] = {
        {0, 0, "", ""},
        {0, 1, "", ""},
        {3, 1, "\r\n", "\r\n"},
        {5, 10, "    ", "    "},
        {9, 10, "", ""},
        {10, 10, "\r\n         ", "\r\n         "},
        {12, 10, "\r\n         ", "\r\n         "},
        {0, 81, "", std::string(80, ' ')},  // 80 modulo 80 is print position 1 on the printer
        {0, 256, std::string(15, ' '), ""}, // 255 modulo 255 on a file
        {2, -7, "\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " tabTo " + std::to_string(c.position));
        FakeIo t;
        writeItem(t.io, PRINTER, std::string(static_cast<std::size_t>(c.column), 'x'));
        t.forgetPrinted();
        tabTo(t.io, PRINTER, c.position);
        EXPECT_EQ(t.printed(), c.printer);

        openForWriting(t.io, 1, "F");
        writeItem(t.io, FILE1, std::string(static_cast<std::size_t>(c.column), 'x'));
        // The same position can give different bytes here, because a file channel reduces it by
        // 255 and not by 80: position 81 becomes 80 spaces in the file and nothing on the printer.
        tabTo(t.io, FILE1, c.position);
        closeChannel(t.io, 1);
        EXPECT_EQ(t.files.files.at("F"),
                  std::string(static_cast<std::size_t>(c.column), 'x') + c.file);
    }
}

TEST_F(StatementTest, TabToOnTheConsoleUsesTheCursorColumn) {
    io.screen.moveCursor(4, 10); // column 9
    tabTo(io, CONSOLE, 10);
    EXPECT_EQ(io.screen.cursorColumn(), 10);
    tabTo(io, CONSOLE, 3);
    EXPECT_EQ(io.screen.cursorRow(), 5);
    EXPECT_EQ(io.screen.cursorColumn(), 3);
    io.screen.moveCursor(6, 80);
    writeItem(io, CONSOLE, "q"); // cursor column 81: `column` 80
    tabTo(io, CONSOLE, 80);
    // Position 80 is column 79, which lies behind the current 80, so the TAB moves to the next row
    // before going right.
    EXPECT_EQ(io.screen.cursorRow(), 7);
    EXPECT_EQ(io.screen.cursorColumn(), 80);
}

// In the first row the call is 6 characters, so TAB 10 adds 3 spaces and the number's own leading
// space makes the digit land one further right. The second call with its space is 10 characters,
// already past column 9, so the counter goes to a new line at the same place.
TEST_F(StatementTest, ReportRowLaysCountersOutBySevens) {
    writeItem(io, FILE1, "W1ABC ");
    tabTo(io, FILE1, 10);
    writeItem(io, FILE1, ""); // an empty item between a TAB and a number changes nothing
    writeItem(io, FILE1, 5.0f);
    tabTo(io, FILE1, 17);
    writeItem(io, FILE1, 12.0f);
    endLine(io, FILE1);
    writeItem(io, FILE1, "W1ABCDEFG ");
    tabTo(io, FILE1, 10);
    writeItem(io, FILE1, 1.0f);
    endLine(io, FILE1);
    EXPECT_EQ(closeAndRead(), "W1ABC     5      12 \r\n"
                              "W1ABCDEFG \r\n          1 \r\n");
}

// ---- Printer character rules.

TEST_F(StatementTest, FullLineThenLineEnd) {
    // Reaching column 80 makes the printer wrap by itself, so the statement's line end comes on
    // top of that one. A file channel has no width and gets just the single line end.
    writeItem(io, PRINTER, std::string(80, 'p'));
    endLine(io, PRINTER);
    EXPECT_EQ(fake.printed(), std::string(80, 'p') + "\r\n\r\n") << "an empty line after it";

    writeItem(io, FILE1, std::string(80, 'f'));
    endLine(io, FILE1);
    EXPECT_EQ(closeAndRead(), std::string(80, 'f') + "\r\n");
}

// The first part has 40 + 45 = 85 characters, over the width, so the second item starts a line and
// the column is 45. In the second part 69 + 6 + 5 is exactly 80: the item stays, the wrap returns
// the column to 0, and the 85 d's need no line end in front of them.
TEST_F(StatementTest, PrinterWrapsALongLine) {
    writeItem(io, PRINTER, std::string(40, 'a'));
    writeItem(io, PRINTER, std::string(45, 'b')); // does not fit: moved whole
    EXPECT_EQ(targetColumn(io, PRINTER), 45);

    FakeIo t;
    tabTo(t.io, PRINTER, 70);
    writeItem(t.io, PRINTER, std::string(6, 'c'));
    writeItem(t.io, PRINTER, "12345");
    writeItem(t.io, PRINTER, std::string(85, 'd'));
    EXPECT_EQ(t.printed(), std::string(69, ' ') + "cccccc" + "12345" + "\r\n" +
                               std::string(80, 'd') + "\r\n" + "ddddd");
    EXPECT_EQ(targetColumn(t.io, PRINTER), 5);
}

TEST_F(StatementTest, PrinterPairsEveryCrWithOneLf) {
    // A CR in the text gets an LF added after it, and both the text's CR and the line end's CR
    // count separately. A backspace takes one from the column, 3 to 2 for "ABC\b", but not below
    // 0, so "\b\bA" ends at column 1.
    const struct {
        std::string text;
        bool endsLine;
        std::string printed;
        int column;
    } cases[] = {
        {"A\rB", false, "A\r\nB", 1},
        {"A\r", true, "A\r\n\r\n", 0},  // the line end's own CR brings the one LF
        {"A\r\n", false, "A\r\n\n", 0}, // an LF of the text is not a line end's LF
        {"ABC\b", false, "ABC\b", 2},
        {"\b\bA", false, "\b\bA", 1},
        {"A\x07", true, "A\x07\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        FakeIo t;
        writeItem(t.io, PRINTER, c.text);
        if (c.endsLine)
            endLine(t.io, PRINTER);
        EXPECT_EQ(t.printed(), c.printed);
        EXPECT_EQ(targetColumn(t.io, PRINTER), c.column);
    }
}

TEST_F(StatementTest, PrinterGetsEachLineInOneSend) {
    // Held across statements until the line is ended, wraps and moved items included, so
    // that another run printing at once cannot come between parts of a line.
    fillTo(PRINTER, 75);
    // Kept as a baseline, so that sends made while filling the line are left out of the
    // comparison.
    const int before = *fake.printer.sends;
    // 75 + 9 is over 80, so a line end goes first and the column becomes 9. TAB 20 then adds 10
    // spaces to reach column 19, and the 85 w's no longer fit there either.
    writeItem(io, PRINTER, "123456789"); // line end and item
    tabTo(io, PRINTER, 20);
    writeItem(io, PRINTER, std::string(85, 'w')); // moved whole, then wrapped at 80
    EXPECT_EQ(*fake.printer.sends - before, 0) << "nothing is sent before the line is ended";
    endLine(io, PRINTER);
    EXPECT_EQ(*fake.printer.sends - before, 1);
    // A data record brings its own line end, so it is a complete line and accounts for exactly one
    // more send.
    writeDataRecord(io, PRINTER, {std::string_view{"X"}, 1.0f});
    EXPECT_EQ(*fake.printer.sends - before, 2);
    EXPECT_EQ(fake.printed(), "\r\n123456789" + std::string(10, ' ') + "\r\n" +
                                  std::string(80, 'w') + "\r\n" + std::string(5, 'w') +
                                  "\r\n\"X\",1\r\n");

    // Lines held past the size a pipe takes whole go in writes of whole lines.
    FakeIo t;
    for (int i = 0; i < 200; ++i) {
        writeItem(t.io, PRINTER, std::string(79, static_cast<char>('a' + i % 26)));
        tabTo(t.io, PRINTER, 1); // a line end that does not end the statement's line
    }
    endLine(t.io, PRINTER);
    const std::string all = t.printed();
    // Each of the 200 lines is 79 characters and the TAB's CR and LF, 81 bytes, and the last two
    // bytes are the closing line end. These 16202 bytes cannot go in one send of at most 4096.
    EXPECT_EQ(all.size(), 200u * 81 + 2);
    EXPECT_GT(*t.printer.sends, 1);
    // Offset in the joined text where the current send begins. Adding up the recorded sizes
    // recovers the borders between sends, which `printed()` no longer shows.
    std::size_t at = 0;
    for (const auto size : *t.printer.sizes) {
        EXPECT_LE(size, 4096u);
        EXPECT_EQ(all[at + size - 1], '\n') << "a send ends at a line's end";
        at += size;
    }
}

TEST_F(StatementTest, NoPrinterAtAllIsUnavailableAndNamesLpt1) {
    io.printer.port.reset();
    const auto failure = testing::failureOf([&] { writeItem(io, PRINTER, "abc"); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->errorNumber, err::DEVICE_UNAVAILABLE);
    EXPECT_EQ(failure->deviceName, "LPT1");
    // The column must not advance for text that had nowhere to go, or later width tests and TABs
    // would count from the wrong place.
    EXPECT_EQ(targetColumn(io, PRINTER), 0);
}

// Opening happens inside `writeItem`, although the text itself is held until the line ends. A
// printer that cannot be opened is therefore reported by the statement that prints the first
// character.
TEST_F(StatementTest, PrinterOpensAtTheFirstCharacterAndRetriesAFailedOpen) {
    *fake.printer.failOpenWith = err::DEVICE_UNAVAILABLE;
    EXPECT_EQ(errorOf([&] { writeItem(io, PRINTER, "abc"); }), err::DEVICE_UNAVAILABLE);
    EXPECT_FALSE(io.printer.opened);
    EXPECT_EQ(targetColumn(io, PRINTER), 0) << "nothing reached the printer";

    // The target is the console again at once.
    writeItem(io, CONSOLE, "ok");
    EXPECT_EQ(io.screen.rowText(1).substr(0, 2), "ok");

    *fake.printer.failOpenWith = 0;
    writeItem(io, PRINTER, "abc");
    EXPECT_TRUE(io.printer.opened);
    writeItem(io, PRINTER, "d");
    // The refused attempt is not in this count, and the second item reuses the open printer. The
    // "abc" that failed was not kept either, or the output would hold it twice.
    EXPECT_EQ(*fake.printer.opens, 1);
    EXPECT_EQ(fake.printed(), "abcd");

    closeAll(io);
    EXPECT_FALSE(io.printer.opened);
    EXPECT_EQ(*fake.printer.closes, 1);
}

TEST_F(StatementTest, FailedPrinterSendKeepsTheStateOfWhatThePrinterTook) {
    // With 76 x's already taken, "ABCDEFGH" does not fit, so the held bytes are CR LF, eight
    // letters, CR LF: 12 in all. `accepted` cuts that sequence, and the column follows the last
    // whole character taken: 3 bytes are the line end and A, giving column 1, while 11 bytes leave
    // it at 8 because the final LF is missing.
    const struct {
        std::size_t accepted;
        std::string printed;
        int column;
    } cases[] = {
        {0, "", 76},       {3, "\r\nA", 1}, // the line end and one character
        {1, "\r", 76},                      // a CR without its LF is not a whole character
        {5, "\r\nABC", 3}, {11, "\r\nABCDEFGH\r", 8}, // all but the line end's LF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        FakeIo t;
        writeItem(t.io, PRINTER, std::string(76, 'x'));
        t.forgetPrinted();
        *t.printer.failSendWith = err::DEVICE_TIMEOUT;
        *t.printer.acceptBeforeFailing = c.accepted;
        writeItem(t.io, PRINTER, "ABCDEFGH");
        EXPECT_EQ(errorOf([&] { endLine(t.io, PRINTER); }), err::DEVICE_TIMEOUT);
        EXPECT_EQ(t.printed(), c.printed);
        EXPECT_EQ(targetColumn(t.io, PRINTER), c.column);
        // What the printer did not take is not sent again with the next line.
        *t.printer.failSendWith = 0;
        t.forgetPrinted();
        // If the unsent rest were still held it would come out in front of this letter, so the
        // exact match shows that a failed line is dropped as a whole.
        writeItem(t.io, PRINTER, "Z");
        endLine(t.io, PRINTER);
        EXPECT_EQ(t.printed(), "Z\r\n");
    }
}

TEST_F(StatementTest, PrinterJobEndsWithWhatWasHeldAndTheNextCharacterStartsANewOne) {
    // Finishing with no printer open must be harmless, since a caller may do it without knowing
    // whether anything was printed.
    finishPrintJob(io);
    EXPECT_TRUE(fake.printer.jobs->empty()) << "nothing printed, no job";

    writeItem(io, PRINTER, "W1AW > D file");
    endLine(io, PRINTER);
    // Finishing the job sends the held part of a line as it stands, without adding a line end.
    writeItem(io, PRINTER, "tail"); // a line not ended yet
    finishPrintJob(io);
    EXPECT_EQ(*fake.printer.jobs, (std::vector<std::string>{"W1AW > D file\r\ntail"}));
    EXPECT_FALSE(io.printer.opened);

    writeItem(io, PRINTER, "next");
    EXPECT_EQ(*fake.printer.opens, 2) << "a new job opens the printer again";
    *fake.printer.failFinishWith = err::DEVICE_FAULT;
    // The error is raised only after the printer has been released: `opened` is false afterwards,
    // so a failed finish does not leave the next job attached to this one.
    EXPECT_EQ(errorOf([&] { finishPrintJob(io); }), err::DEVICE_FAULT);
    EXPECT_FALSE(io.printer.opened);
    EXPECT_EQ(fake.printer.jobs->back(), "next");
}

TEST_F(StatementTest, PrintedReportLockHoldsTheWholeReportAndEndsOnFailure) {
    // Printed before the lock is taken, so it must not appear in the recorded report further down.
    writeItem(io, PRINTER, "listed");
    endLine(io, PRINTER);
    {
        // The lock lasts as long as this object, so it needs a name: an unnamed temporary would be
        // destroyed at the end of its own statement and the report would print without it.
        const PrintedReportLock whole(io);
        EXPECT_TRUE(*fake.printer.inReport);
        writeItem(io, PRINTER, " SYSTEM STARTS ");
        endLine(io, PRINTER);
        writeItem(io, PRINTER, "TOTALS");
        endLine(io, PRINTER);
    }
    EXPECT_FALSE(*fake.printer.inReport);
    EXPECT_EQ(*fake.printer.reports, (std::vector<std::string>{" SYSTEM STARTS \r\nTOTALS\r\n"}));

    try {
        const PrintedReportLock whole(io);
        *fake.printer.failSendWith = err::DEVICE_TIMEOUT;
        writeItem(io, PRINTER, "row");
        endLine(io, PRINTER);
        // Reached only if no error was raised; without it a lost failure would let the test pass.
        // When the error is raised, leaving the block destroys `whole` before the handler runs,
        // which is what ends the report.
        FAIL() << "the printer failure was lost";
    } catch (const RunError& e) {
        EXPECT_EQ(e.errorNumber, err::DEVICE_TIMEOUT);
    }
    EXPECT_FALSE(*fake.printer.inReport) << "a failed report still lets others print";
}

TEST_F(StatementTest, ThePrintersFileIsNeverWrittenAsAChannel) {
    *fake.printer.file = "LPT1.PRN";
    try {
        openForWriting(io, 2, "LPT1.PRN");
        FAIL() << "the printer's file was opened for writing";
    } catch (const RunError& e) {
        EXPECT_EQ(e.errorNumber, err::PERMISSION_DENIED);
        EXPECT_EQ(e.words, "is the printer's file");
    }
    // The refusal comes before anything is bound or created, so the channel stays free for the
    // next open and no file of that name appears.
    EXPECT_FALSE(isChannelOpen(io, 2));
    EXPECT_EQ(fake.files.files.count("LPT1.PRN"), 0u);
    openForWriting(io, 2, "REPORT.TXT");
    EXPECT_TRUE(isChannelOpen(io, 2));

    *fake.printer.file = ""; // a printer command has no file
    openForWriting(io, 3, "LPT1.PRN");
    EXPECT_TRUE(isChannelOpen(io, 3));
}

// Unlike `finishPrintJob`, which sends the held part, this close drops it. "whole" is kept because
// its line end had already sent it.
TEST_F(StatementTest, BreakEndsThePrinterJobAtOnceWithoutTheHeldLine) {
    writeItem(io, PRINTER, "whole");
    endLine(io, PRINTER);
    writeItem(io, PRINTER, "half");
    closePrinterAfterBreak(io);
    EXPECT_EQ(*fake.printer.closesAfterBreak, 1);
    EXPECT_FALSE(io.printer.opened);
    EXPECT_EQ(fake.printed(), "whole\r\n");
}

// ---- Data records.

TEST_F(StatementTest, DataRecords) {
    // Numbers in a record carry no surrounding spaces, and whole values have no decimal point, so
    // 25 is written as 25 where an item would be " 25 ". Text is put between quotes as it is: a
    // quote inside it is not doubled.
    const float counters[] = {3, 0, 1, 25, 0, 0, 2, 1, 0, 0};
    writeDataRecord(io, FILE1, "W1ABC", counters, std::size(counters));
    writeDataRecord(io, FILE1, {std::string_view{"START"}});
    writeDataRecord(io, FILE1, {std::string_view{"A\"B"}, 0.0f, -3.0f});
    writeDataRecord(io, FILE1, {1.5f, std::string_view{""}});
    EXPECT_EQ(closeAndRead(), "\"W1ABC\",3,0,1,25,0,0,2,1,0,0\r\n"
                              "\"START\"\r\n"
                              "\"A\"B\",0,-3\r\n"
                              "1.5,\"\"\r\n");
}

TEST_F(StatementTest, DataRecordHasNoWidthTest) {
    fillTo(PRINTER, 72);
    // The quoted text is 8 characters and fills the line from 72 to 80, so the printer's wrap
    // falls between the two fields. As one item the 11 characters of the record would have been
    // moved to a new line.
    writeDataRecord(io, PRINTER, {std::string_view{"ABCDEF"}, 12.0f});
    EXPECT_EQ(fake.printed(), "\"ABCDEF\"\r\n,12\r\n") << "not moved, only wrapped at 80";

    writeItem(io, FILE1, std::string(300, 'y'));
    writeDataRecord(io, FILE1, {7.0f});
    EXPECT_EQ(closeAndRead(), std::string(300, 'y') + "7\r\n");
}

// ---- File channels.

TEST_F(StatementTest, FileChannelWritesWholeBlocksAndTheRestAtClose) {
    // Output goes to the file in blocks of 512 and the remainder at close: 1000 bytes give 512
    // during the tenth of the items or earlier and 488 at the end. An exact multiple leaves no
    // remainder and causes no empty write. A file without any bytes has no write but is still
    // committed.
    const struct {
        std::size_t bytes;
        std::vector<std::size_t> writes;
    } cases[] = {
        {0, {}}, {511, {511}}, {512, {512}}, {1000, {512, 488}}, {1536, {512, 512, 512}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FakeIo t;
        openForWriting(t.io, 2, "R.TXT");
        // Items of 100 bytes, so blocks are cut inside items.
        std::size_t left = c.bytes;
        while (left > 0) {
            const std::size_t n = std::min<std::size_t>(left, 100);
            writeItem(t.io, OutputTarget::onChannel(2), std::string(n, 'r'));
            left -= n;
        }
        closeChannel(t.io, 2);
        EXPECT_EQ(t.files.writeSizes, c.writes);
        EXPECT_EQ(t.files.files.at("R.TXT"), std::string(c.bytes, 'r'));
        EXPECT_EQ(t.files.commits, 1);
    }
}

TEST_F(StatementTest, FileColumnCountsPrintableBytesSinceTheLastCr) {
    // Only printable bytes count: a and b give 2, and the LF neither counts nor resets. In the
    // next item the CR sets the column back to 0, so just the q remains.
    writeItem(io, FILE1, "ab\x01\n\x1b");
    EXPECT_EQ(targetColumn(io, FILE1), 2);
    writeItem(io, FILE1, "xyz\rq");
    EXPECT_EQ(targetColumn(io, FILE1), 1);
    endLine(io, FILE1);
    EXPECT_EQ(targetColumn(io, FILE1), 0);
    EXPECT_EQ(closeAndRead(), "ab\x01\n\x1bxyz\rq\r\n") << "stored unchanged";
}

TEST_F(StatementTest, ExistingFileIsReplacedAndAnEmptyOneStaysEmpty) {
    fake.files.files["OLD.TXT"] = "old contents";
    openForWriting(io, 2, "OLD.TXT");
    writeItem(io, OutputTarget::onChannel(2), "new");
    // The new text is shorter than the old on purpose: leftovers of "old contents" would show
    // behind it if the file were overwritten in place.
    EXPECT_EQ(closeAndRead(2, "OLD.TXT"), "new");
    EXPECT_EQ(closeAndRead(1, "OUT.TXT"), "");
}

TEST_F(StatementTest, WriteErrorsByChannel) {
    fake.files.files["IN.TXT"] = "x";
    openForReading(io, 3, "IN.TXT");
    // Channel numbers run from 1 to 255, so 0, 256 and -1 are out of range, and 4 is valid but not
    // open. Channel 3 is open for reading, which is a different error, the wrong mode.
    const struct {
        int channel;
        std::int16_t error;
    } cases[] = {{0, err::BAD_FILE_NUMBER},
                 {256, err::BAD_FILE_NUMBER},
                 {-1, err::BAD_FILE_NUMBER},
                 {4, err::BAD_FILE_NUMBER},
                 {3, err::BAD_FILE_MODE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto target = OutputTarget::onChannel(c.channel);
        EXPECT_EQ(errorOf([&] { writeItem(io, target, "a"); }), c.error);
        // The channel is checked before the item is looked at, so even text that would write
        // nothing reports the error.
        EXPECT_EQ(errorOf([&] { writeItem(io, target, ""); }), c.error);
        EXPECT_EQ(errorOf([&] { writeItem(io, target, 1.0f); }), c.error);
        EXPECT_EQ(errorOf([&] { endLine(io, target); }), c.error);
        EXPECT_EQ(errorOf([&] { tabTo(io, target, 5); }), c.error);
        EXPECT_EQ(errorOf([&] { writeDataRecord(io, target, {1.0f}); }), c.error);
        EXPECT_EQ(errorOf([&] { targetColumn(io, target); }), c.error);
    }
    // The next statements work as before.
    writeItem(io, FILE1, "fine");
    writeItem(io, CONSOLE, "fine");
    EXPECT_EQ(closeAndRead(), "fine");
}

TEST_F(StatementTest, FailedWriteIsDiscardedNeverCommitted) {
    fake.files.files["OUT.TXT"] = "earlier report";
    fake.files.writeFailure = std::make_pair(std::size_t{100}, err::DISK_FULL);
    // 500 bytes stay below the block size of 512, so nothing is written and this statement
    // succeeds. The next 100 complete a block, and that is when the failure surfaces.
    writeItem(io, FILE1, std::string(500, 'a'));
    EXPECT_EQ(errorOf([&] { writeItem(io, FILE1, std::string(100, 'b')); }), err::DISK_FULL);
    EXPECT_TRUE(io.channels[1].failed);
    EXPECT_TRUE(isChannelOpen(io, 1)) << "the statement stopped; the channel is still held";

    // The error was already reported by the statement that hit it, so this close does not raise it
    // again. It discards the new output, and the earlier file remains because replacement happens
    // only at commit.
    closeChannel(io, 1);
    EXPECT_FALSE(isChannelOpen(io, 1));
    EXPECT_EQ(fake.files.commits, 0);
    EXPECT_EQ(fake.files.discards, 1);
    EXPECT_EQ(fake.files.files.at("OUT.TXT"), "earlier report");
}

TEST_F(StatementTest, FailureOfTheLastBlockAtCloseDiscardsAndFreesTheChannel) {
    fake.files.writeFailure = std::make_pair(std::size_t{10}, err::DISK_FULL);
    writeItem(io, FILE1, std::string(20, 'a'));
    // 20 bytes never fill a block, so the first write takes place inside the close. The channel
    // must be freed even though the close raises, or it could not be opened again.
    EXPECT_EQ(errorOf([&] { closeChannel(io, 1); }), err::DISK_FULL);
    EXPECT_FALSE(isChannelOpen(io, 1));
    EXPECT_EQ(fake.files.commits, 0);
    EXPECT_EQ(fake.files.discards, 1);
    EXPECT_EQ(fake.files.files.count("OUT.TXT"), 0u);
}

TEST_F(StatementTest, DiscardChannelDropsTheFile) {
    writeItem(io, FILE1, "half");
    discardChannel(io, 1);
    // Discarding twice, or discarding a channel number that cannot exist, does nothing. That makes
    // it usable in cleanup code, whereas `closeChannel` raises for number 0.
    discardChannel(io, 1);
    discardChannel(io, 0);
    EXPECT_FALSE(isChannelOpen(io, 1));
    EXPECT_EQ(fake.files.discards, 1);
    EXPECT_EQ(fake.files.files.count("OUT.TXT"), 0u);
}

TEST_F(StatementTest, CloseAllClosesEveryChannelThenThePrinterEvenAfterAFailure) {
    writeItem(io, PRINTER, "p");
    openForWriting(io, 2, "TWO.TXT");
    writeItem(io, OutputTarget::onChannel(2), "two");
    writeItem(io, FILE1, "one");
    fake.files.writeFailure = std::make_pair(std::size_t{0}, err::DISK_FULL);
    fake.files.files["IN"] = "";
    openForReading(io, 9, "IN");

    // The first error is held back until everything else is closed, then raised. Channel 2 still
    // gets its file, the reading channel 9 is released, and the printer is closed last.
    EXPECT_EQ(errorOf([&] { closeAll(io); }), err::DISK_FULL); // channel 1's last block
    EXPECT_EQ(fake.files.files.at("TWO.TXT"), "two");
    EXPECT_EQ(fake.files.files.count("OUT.TXT"), 0u);
    for (int channel : {1, 2, 9})
        EXPECT_FALSE(isChannelOpen(io, channel)) << channel;
    EXPECT_EQ(*fake.printer.closes, 1);
}

TEST_F(StatementTest, ClosingChannelsThatAreNotOpen) {
    // A valid number that is not open is simply ignored; only numbers outside 1 to 255 are errors.
    closeChannel(io, 2);
    closeChannel(io, 255);
    EXPECT_EQ(errorOf([&] { closeChannel(io, 0); }), err::BAD_FILE_NUMBER);
    EXPECT_EQ(errorOf([&] { closeChannel(io, 256); }), err::BAD_FILE_NUMBER);
}

// ---- Opening.

TEST_F(StatementTest, OpenForWritingErrors) {
    fake.files.files["IN.TXT"] = "";
    openForReading(io, 3, "IN.TXT");
    // A name may be held by one channel at a time, whether for reading or writing, so channel 2 is
    // refused both files although it is free itself.
    const struct {
        int channel;
        std::string name;
        std::int16_t error;
    } cases[] = {
        {1, "OTHER.TXT", err::FILE_ALREADY_OPEN}, // channel 1 is open
        {2, "OUT.TXT", err::FILE_ALREADY_OPEN},   // held by channel 1
        {2, "IN.TXT", err::FILE_ALREADY_OPEN},    // held by channel 3 for reading
        {2, "", err::BAD_FILE_NUMBER},
        {0, "X.TXT", err::BAD_FILE_NUMBER},
        {256, "X.TXT", err::BAD_FILE_NUMBER},
        {2, "A*.TXT", err::BAD_FILE_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { openForWriting(io, c.channel, c.name); }), c.error);
    }
    EXPECT_FALSE(isChannelOpen(io, 2));

    fake.files.openFailures["LOCKED.TXT"] = err::PERMISSION_DENIED;
    EXPECT_EQ(errorOf([&] { openForWriting(io, 2, "LOCKED.TXT"); }), err::PERMISSION_DENIED);
    EXPECT_FALSE(isChannelOpen(io, 2));
}

TEST_F(StatementTest, OpenForReadingBindsTheChannel) {
    fake.files.files["LOG.TXT"] = "line\r\n";
    openForReading(io, 2, "LOG.TXT");
    const Channel& ch = io.channels[2];
    EXPECT_EQ(ch.mode, ChannelMode::INPUT);
    // The buffer gets its full size at the open, but no bytes are read yet: `position` and
    // `filled` are both 0 although the file has contents.
    EXPECT_EQ(ch.buffer.size(), INPUT_BUFFER_SIZE + INPUT_READ_AHEAD);
    EXPECT_EQ(ch.position, 0u);
    EXPECT_EQ(ch.filled, 0u);
    EXPECT_FALSE(ch.physicalEnd);
    ASSERT_NE(ch.input, nullptr);

    EXPECT_EQ(errorOf([&] { openForReading(io, 2, "LOG.TXT"); }), err::FILE_ALREADY_OPEN);
    EXPECT_EQ(errorOf([&] { openForReading(io, 3, ""); }), err::BAD_FILE_NUMBER);
    EXPECT_EQ(errorOf([&] { openForReading(io, 3, "MISSING"); }), err::FILE_NOT_FOUND);
    EXPECT_EQ(errorOf([&] { openForReading(io, 3, "L?G"); }), err::BAD_FILE_NAME);
    EXPECT_EQ(errorOf([&] { openForReading(io, 0, "LOG.TXT"); }), err::BAD_FILE_NUMBER);
    EXPECT_FALSE(isChannelOpen(io, 3));

    closeChannel(io, 2);
    EXPECT_FALSE(isChannelOpen(io, 2));
    EXPECT_EQ(io.channels[2].input, nullptr);
    // Succeeds only if closing released the name as well as the channel, since either one still
    // held would raise an error.
    openForReading(io, 2, "LOG.TXT"); // free again
}

TEST(FileName, CharacterRule) {
    // A colon is accepted only as the second character after a single letter, so "z:x" and "x:"
    // pass while "ab:c", ":x", "1:x" and "A::x" fail. Control characters are refused, but bytes
    // above ASCII such as \xe9 are allowed, and so is the slash.
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"REPORT.DAT", true},  {"A:REPORT.DAT", true}, {"z:x", true},   {"dir/sub/x.txt", true},
        {"caf\xe9.txt", true}, {"a b-c_d.~", true},    {"a\"b", false}, {"a+b", false},
        {"a,b", false},        {"a;b", false},         {"a<b", false},  {"a=b", false},
        {"a>b", false},        {"a[b", false},         {"a]b", false},  {"a|b", false},
        {"a*b", false},        {"a?b", false},         {"a\tb", false}, {"a\x1f", false},
        {"ab:c", false},       {":x", false},          {"A::x", false}, {"1:x", false},
        {"x:", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.valid)
            EXPECT_NO_THROW(checkFileName(c.name));
        else
            EXPECT_EQ(errorOf([&] { checkFileName(c.name); }), err::BAD_FILE_NAME);
    }
    // The `s` suffix keeps all three characters. A plain literal turned into a string would stop
    // at the zero byte and check just "a", which is a valid name.
    EXPECT_EQ(errorOf([] { checkFileName("a\0b"s); }), err::BAD_FILE_NAME);
}

// ---- Console helpers.

TEST_F(StatementTest, ShowStatusWritesTheLabelAndCountOnItsRow) {
    testing::CountingDisplay display;
    io.display = &display;
    showStatus(io, 16, "WORKING ", 5.0f, true);
    // The label's trailing space and the number's leading one both stay, hence two spaces before
    // the 5. A minus sign takes the place of the leading space, as in the next status: 11 + 4
    // characters put the cursor at column 16 when no line break follows.
    EXPECT_EQ(io.screen.rowText(16).substr(0, 12), "WORKING  5  ");
    EXPECT_EQ(io.screen.cursorRow(), 17);
    EXPECT_EQ(io.screen.cursorColumn(), 1);
    showStatus(io, 13, "LINES READ ", -12.0f, false);
    EXPECT_EQ(io.screen.rowText(13).substr(0, 16), "LINES READ -12  ");
    EXPECT_EQ(io.screen.cursorRow(), 13);
    EXPECT_EQ(io.screen.cursorColumn(), 16);
    EXPECT_EQ(display.updates, 2);
    flushDisplay(io);
    EXPECT_EQ(display.flushes, 1);

    EXPECT_EQ(errorOf([&] { showStatus(io, 26, "X", 1.0f, false); }), err::ILLEGAL_ARGUMENT);
}

// The screen holds most status lines back and writes them when someone looks. A seeded mix
// of statuses (rows that scroll and rows that do not, labels that grow, shrink or hold
// control codes, counts that rise, fall or are no whole numbers) and other console
// statements must leave, at every look, the screen and flags that writing each status at
// once leaves: every cell with its colours, the cursor, `changed` and the bells.
TEST(DeferredStatus, EveryLookSeesTheScreenOfEagerWrites) {
    const std::string_view labels[] = {
        "WORKING ",        "USER CONNECTS  ",
        "DUPE LINES ",     "",
        "LOCAL CONNECTS ", "X\x07Y ",
        "\rCR ",           std::string_view("0123456789012345678901234567890123")};
    // The picks below use the fixed bounds 8 for the labels and 14 for these counts, so the bounds
    // have to change together with the arrays.
    const float counts[] = {0.0F,       1.0F,        9.0F,        10.0F, 99.0F, 100.0F, 12345.0F,
                            9999999.0F, 10000000.0F, 16777215.0F, -3.0F, 2.5F,  -0.0F,  1e30F};
    // The seed is fixed, so a failing run and step repeat exactly. Plain modulo is used because
    // the results of the standard distributions may differ between libraries.
    std::mt19937 random{20261222};
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The reference for `showStatus`: it makes the same visible change with ordinary console
    // statements at once, so it must be kept in step with any change to what a status shows.
    auto eagerStatus = [](TextIo& io, int row, std::string_view label, float count,
                          bool lineBreak) {
        io.screen.moveCursor(row, 1);
        writeItem(io, CONSOLE, label);
        writeItem(io, CONSOLE, count);
        if (lineBreak)
            endLine(io, CONSOLE);
    };
    auto expectSameLook = [](const Screen& held, const Screen& eager) {
        EXPECT_EQ(held.cursorRow(), eager.cursorRow());
        EXPECT_EQ(held.cursorColumn(), eager.cursorColumn());
        EXPECT_EQ(held.foreground(), eager.foreground());
        EXPECT_EQ(held.changed, eager.changed);
        EXPECT_EQ(held.pendingBells, eager.pendingBells);
        // The cells are compared one by one before the whole screens, so that a difference is
        // reported with its row and column.
        for (int row = 1; row <= SCREEN_ROWS; ++row)
            for (int column = 1; column <= SCREEN_COLUMNS; ++column)
                ASSERT_EQ(held.cell(row, column), eager.cell(row, column))
                    << "row " << row << ", column " << column;
        EXPECT_TRUE(held == eager);
    };
    // Read as it is, and once more after the display's step that writes the held lines.
    auto expectSame = [&](const Screen& held, const Screen& eager) {
        expectSameLook(held, eager);
        // Settling is done on a copy, so that this check does not itself write out the lines that
        // later steps are meant to find still held.
        Screen settled = held;
        settled.settle();
        expectSameLook(settled, eager);
    };

    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        FakeIo heldFake;
        FakeIo eagerFake;
        TextIo& held = heldFake.io;
        TextIo& eager = eagerFake.io;
        // Most runs stay on a few rows with rising counts, as the log pass does, so that long
        // stretches are held; the others roam everywhere.
        const bool likeThePass = run % 4 != 0;
        // Indexed directly by row number, which starts at 1, so element 0 is unused.
        float rising[SCREEN_ROWS + 1] = {};
        for (int step = 0; step < 400; ++step) {
            const int what = pick(likeThePass ? 40 : 12);
            // Values 4 to 9 choose another console statement and the rest a status. Out of 40 that
            // makes 34 statuses, giving long held stretches; out of 12 it makes 6, so the roaming
            // runs are interrupted about half the time.
            if (what >= 10 || what < 4) {
                int row = 1 + pick(SCREEN_ROWS);
                std::string_view label = labels[pick(8)];
                float count = counts[pick(14)];
                if (likeThePass) {
                    const int rows[] = {13, 15, 20, 21, 23};
                    row = rows[pick(5)];
                    // Ties one label to each row: row 13 has remainder 1 and always gets "USER
                    // CONNECTS  ". Repeated statuses then differ only in their count.
                    label = labels[static_cast<std::size_t>(row) % 3];
                    rising[row] += static_cast<float>(pick(3));
                    // About one count in twenty is taken from the odd values, so a rising series
                    // is also broken by falling, negative or fractional numbers.
                    count = pick(20) == 0 ? counts[pick(14)] : rising[row];
                }
                const bool lineBreak = pick(4) != 0;
                showStatus(held, row, label, count, lineBreak);
                eagerStatus(eager, row, label, count, lineBreak);
                continue;
            }
            const std::function<void(TextIo&)> others[] = {
                [](TextIo& io) { writeItem(io, CONSOLE, "some text"); },
                [](TextIo& io) { endLine(io, CONSOLE); },
                [](TextIo& io) { io.screen.putByte(8); },
                [](TextIo& io) { io.screen.putByte(7); },
                [&](TextIo& io) { io.screen.moveCursor(1 + pick(25) % 25, 70); },
                [](TextIo& io) { io.screen.setColours(14, 1); },
                [](TextIo& io) { io.screen.changed = false; },
                [](TextIo& io) { tabTo(io, CONSOLE, 30); },
                [](TextIo& io) { io.screen.putText("\x1e\x1ciz"); },
                [](TextIo& io) { io.screen.pendingBells = 0; },
            };
            const int other = pick(10);
            // One of the statements draws a random row itself. Restarting the generator from the
            // same seed before each call makes both screens get the same row and leaves the
            // sequence in the same state afterwards.
            const auto seed = random();
            random.seed(seed);
            others[other](held);
            random.seed(seed);
            others[other](eager);
            // Looking after only some of the statements lets held statuses pile up in between; the
            // look after the loop covers whatever is left.
            if (pick(10) == 0)
                expectSame(held.screen, eager.screen);
            // A fatal assertion inside a lambda leaves only that lambda, so the failure is checked
            // here to stop the test at the first difference.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        expectSame(held.screen, eager.screen);
    }
}

// A screen copied while statuses are held carries them: the copy and the original each show
// the eager screen, and writing to one leaves the other as it was.
TEST(DeferredStatus, CopiesCarryHeldStatuses) {
    FakeIo fake;
    showStatus(fake.io, 13, "WORKING ", 41.0F, true);
    showStatus(fake.io, 21, "USER CONNECTS  ", 7.0F, true);
    // Replaces the count on row 13 while the earlier status may still be held; both screens must
    // show 42 and no trace of 41.
    showStatus(fake.io, 13, "WORKING ", 42.0F, true);
    Screen copy = fake.io.screen;
    // The last status left the cursor at row 14, column 1, so this text goes there. It appears in
    // the original and must not appear in the copy taken before it.
    fake.io.screen.putText("zz");
    EXPECT_EQ(copy.rowText(13).substr(0, 12), "WORKING  42 ");
    EXPECT_EQ(copy.rowText(21).substr(0, 18), "USER CONNECTS   7 ");
    EXPECT_EQ(copy.cursorRow(), 14);
    EXPECT_EQ(copy.cursorColumn(), 1);
    EXPECT_EQ(fake.io.screen.rowText(14).substr(0, 3), "zz ");
    EXPECT_EQ(copy.rowText(14).substr(0, 3), "   ");
}

TEST_F(StatementTest, ConsoleLineEnd) {
    // Row 24 is the last one that scrolls: a line end there moves the text up to row 23 and leaves
    // the cursor on row 24.
    io.screen.moveCursor(24, 5);
    writeItem(io, CONSOLE, "bottom");
    endLine(io, CONSOLE);
    EXPECT_EQ(io.screen.cursorRow(), 24);
    EXPECT_EQ(io.screen.cursorColumn(), 1);
    EXPECT_EQ(io.screen.rowText(23).substr(0, 10), "    bottom") << "scrolled up";
}

} // namespace
} // namespace logtally

namespace logtally {
namespace {

// Batch mode's console: nothing written for it reaches the screen, while the same statements
// on the printer and on a channel write exactly what they would.
TEST_F(StatementTest, ASilentConsoleKeepsNothingAndTheOtherTargetsEverything) {
    FakeIo shown;
    // The fixture opened channel 1 for `io` only, so the comparison side has to open its own
    // before the same statements can run on both.
    openForWriting(shown.io, 1, "OUT.TXT");
    io.consoleSilent = true;
    // Both sides run the identical sequence, the silent one first, so any difference on the
    // printer or in the file could only come from `consoleSilent`.
    for (TextIo* each : {&io, &shown.io}) {
        for (const OutputTarget target : {CONSOLE, PRINTER, FILE1}) {
            writeItem(*each, target, "CALL");
            writeItem(*each, target, 12.5f);
            tabTo(*each, target, 20);
            writeDataRecord(*each, target, {DataItem{"W1AW"}, DataItem{3.0f}});
            endLine(*each, target);
        }
        showStatus(*each, 13, "WORKING ", 7, true);
        writeStatus(*each, 16, "# USERS -", 2, true);
    }
    const Screen blank;
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        EXPECT_EQ(io.screen.rowText(row), blank.rowText(row)) << "row " << row;
    // Shows that the statements do write to a normal console; otherwise the blank rows above would
    // prove nothing. The later check that the printer output is not empty guards that comparison
    // in the same way.
    EXPECT_NE(shown.io.screen.rowText(13), blank.rowText(13)) << "the usual console shows it";
    EXPECT_EQ(fake.printed(), shown.printed());
    EXPECT_FALSE(fake.printed().empty());
    closeChannel(shown.io, 1);
    EXPECT_EQ(closeAndRead(), shown.files.files.at("OUT.TXT"));
}

} // namespace
} // namespace logtally
