/*
 * Drives handleFailure() against fake devices and checks the message block row by row, the
 * answer's effect on the resume point, and what happens to open channels. The fixture leaves a
 * half-used screen and a log line in hand; keys are scripted before a call that asks a question,
 * since the trap reads its answer from them. Expected row numbers follow from where the cursor
 * stands at the call, because the trap first ends the current row and then writes downwards. Tests
 * that loop over cases or need their own files build a fresh FakeIo each time.
 */
#include "logtally/run/error_trap.h"

#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logtally {
namespace {

using testing::FakeIo;

// rowText() gives the full screen width, so an expected text is filled with blanks to compare
// equal. A text longer than SCREEN_COLUMNS would be cut here.
std::string padded(std::string text) {
    text.resize(SCREEN_COLUMNS, ' ');
    return text;
}

// A failure while a log was read: the cursor stands after some text on row 3.
struct TrapTest : ::testing::Test {
    FakeIo fake;
    RunState state;
    TrapTest() {
        fake.io.screen.clearScreen();
        fake.io.screen.moveCursor(3, 1);
        fake.io.screen.putText("partial");
        // Two different texts are set up so that the block can be seen to tell them apart: this
        // one comes back from previousLine(), while the replacement below comes back from
        // recordText().
        state.log.record.text = "C  1500W1AW";
        state.callSign = "W1AW";
        state.log.replaceRecordText("K  1501XX");
        state.outputFileName = "out.dat";
        state.listUpDownloads = true;
    }
    std::string row(int r) const { return fake.io.screen.rowText(r); }
};

// The cursor stands behind "partial" on row 3, so the trap's first line end finishes that row and
// the block fills rows 4 to 8, the cause row 9 and the question row 10.
TEST_F(TrapTest, MessageBlockThenCauseThenTheQuestion) {
    // Lower case is enough, because the trap compares the answer in upper case.
    fake.keys.keys = "n\r";

    EXPECT_EQ(handleFailure(state, fake.io, RunError(err::FILE_NOT_FOUND)), ResumePoint::END_RUN);

    EXPECT_EQ(fake.io.screen.pendingBells, 1);
    EXPECT_EQ(row(3), padded("partial")) << "the screen is not cleared first";
    EXPECT_EQ(row(4), padded("Last record inputed -->C  1500W1AW<--"));
    EXPECT_EQ(row(5), padded("THE FOLLOWING RECORD HAS AN ERROR IN IT......"));
    // Call sign and record text are written back to back with no blank: "W1AW" followed by "K
    // 1501XX".
    EXPECT_EQ(row(6), padded("W1AWK  1501XX"));
    EXPECT_EQ(row(7), padded("CAUTION - If records have been read in from a defective file"));
    EXPECT_EQ(row(8), padded("          calculations could be incorrect."));
    EXPECT_EQ(row(9), padded(" FILE NOT FOUND "));
    EXPECT_EQ(row(10), padded("AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE? (Y/N)? n"));
    EXPECT_EQ(row(11), padded(""));
}

TEST_F(TrapTest, AFailuresTextStandsInForTheRecordUntilTheNextLine) {
    // The text comes with the failure; a later failure without one still shows it, as the
    // current line's text, until the log reader takes a new line.
    RunError tooMany(err::NO_NUMBER);
    tooMany.text = "TOO MANY RECORDS";
    // Both answers are scripted at once: the first call takes "y" and its Enter, the second goes
    // on with "n".
    fake.keys.keys = "y\rn\r";
    EXPECT_EQ(handleFailure(state, fake.io, tooMany), ResumePoint::INPUT_CHOICE);
    EXPECT_EQ(state.recordText(), "TOO MANY RECORDS");
    EXPECT_EQ(state.previousLine(), "C  1500W1AW") << "the line before stays";
    EXPECT_EQ(handleFailure(state, fake.io, RunError(err::FILE_NOT_FOUND)), ResumePoint::END_RUN);
    // The second block on the screen the first one cleared: its call-sign line is row 4.
    EXPECT_EQ(row(4), padded("W1AWTOO MANY RECORDS"));
}

TEST_F(TrapTest, TheDeviceAFailureNamesIsShownForLaterFailuresThatNameNone) {
    // A printer failure names LPT1; a later failure without a device (a data file that ends
    // inside a record) shows the name it left, as does a third; a new device replaces it.
    // Each block is written on a cleared screen and answered N, so that it stays to be read:
    // its device line is row 8.
    const auto deviceLineOf = [&](const RunError& failure) {
        fake.io.screen.clearScreen();
        fake.keys.keys = "n\r";
        // The fake keeps its reading position between calls, so it must go back to 0 for the new
        // keys to be read from their start.
        fake.keys.position = 0;
        handleFailure(state, fake.io, failure);
        return row(8);
    };
    deviceLineOf(RunError(err::DEVICE_FAULT, "LPT1    "));
    EXPECT_EQ(fake.io.lastDeviceName, "LPT1    ");
    // This failure has an empty device name, which leaves lastDeviceName as the earlier failure
    // set it.
    EXPECT_EQ(deviceLineOf(RunError(err::INPUT_PAST_END)), padded(" DEVICE NAME IS LPT1    "));
    EXPECT_EQ(deviceLineOf(RunError(err::DISK_NOT_READY, "A:")), padded(" DEVICE NAME IS A:"));
    EXPECT_EQ(deviceLineOf(RunError(err::INPUT_PAST_END)), padded(" DEVICE NAME IS A:"));
}

TEST_F(TrapTest, CauseLinesByErrorNumber) {
    const struct {
        std::int16_t number;
        // Stored in lastDeviceName before the call, not passed with the failure. The named causes
        // must therefore ignore it, and the numbered ones print it even when it is empty.
        const char* deviceName;
        std::vector<std::string> lines;
    } CASES[] = {
        {err::TABLE_FULL,
         "",
         {"YOU HAVE OVER 500 STATIONS TO REPORT. TRY EDITING THE STATUS REPORT INPUT",
          "TO CUT DOWN ON GARBAGE LINES OR EXTRA USERS YOU MAY NOT NEED. ELSE SPLIT",
          "THE REPORT UP INTO SECTIONS. IF USING LOG INPUT, NEXT TIME USE A SMALLER LOG!"}},
        {err::OUT_OF_PAPER, "LPT1    ", {" PRINTER NOT AVAILABLE"}},
        {err::BAD_FILE_NUMBER, "", {" BAD FILE NUMBER "}},
        {err::BAD_FILE_MODE, "", {" BAD FILE MODE "}},
        {err::FILE_ALREADY_OPEN, "", {" FILE ALREADY OPEN "}},
        {err::DEVICE_IO_ERROR, "", {" DEVICE IN/OUT ERROR "}},
        {err::DEVICE_UNAVAILABLE, "LPT1", {" DEVICE UNAVAILABLE "}},
        {err::NO_NUMBER, "", {" CAUSE NOT KNOWN, ERROR NUMBER IS  0 ", " DEVICE NAME IS "}},
        {err::INPUT_PAST_END,
         "LPT1    ",
         {" CAUSE NOT KNOWN, ERROR NUMBER IS  62 ", " DEVICE NAME IS LPT1    "}},
        {err::PATH_NOT_FOUND,
         "A:",
         {" CAUSE NOT KNOWN, ERROR NUMBER IS  76 ", " DEVICE NAME IS A:"}},
        {-1, "", {" CAUSE NOT KNOWN, ERROR NUMBER IS -1 ", " DEVICE NAME IS "}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.number);
        // A new screen for each case keeps the row count the same. The fixture's state can be
        // shared, as these failures carry no text that would replace the record's.
        FakeIo io;
        io.keys.keys = "n\r";
        io.io.screen.clearScreen();
        io.io.lastDeviceName = c.deviceName;
        EXPECT_EQ(handleFailure(state, io.io, RunError(c.number)), ResumePoint::END_RUN);
        // The empty line ends row 1; the five lines of the block are rows 2 to 6.
        int r = 7;
        for (const std::string& line : c.lines)
            EXPECT_EQ(io.io.screen.rowText(r++), padded(line));
        // The question must follow the last cause line directly, which also proves that nothing
        // extra was written: row 8 after a one-line cause, row 9 after number and device, row 10
        // after the three lines for a full table.
        EXPECT_EQ(io.io.screen.rowText(r),
                  padded("AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE? (Y/N)? n"));
    }
}

// The whole answer is compared with "N", so "no" goes on just as an empty answer does.
TEST_F(TrapTest, OnlyNEndsTheRunEverythingElseGoesOnOnAClearedScreen) {
    const struct {
        const char* typed;
        ResumePoint next;
    } CASES[] = {
        {"n\r", ResumePoint::END_RUN},       {"N\r", ResumePoint::END_RUN},
        {"no\r", ResumePoint::INPUT_CHOICE}, {"Y\r", ResumePoint::INPUT_CHOICE},
        {"x\r", ResumePoint::INPUT_CHOICE},  {"\r", ResumePoint::INPUT_CHOICE},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.typed);
        FakeIo io;
        io.keys.keys = c.typed;
        RunState run = state;
        // One station in the table lets the count below show that the trap leaves the collected
        // figures alone.
        run.stations.addToRow(run.stations.appendStation("W1AW"), CounterColumn::CONN, 1);
        io.io.screen.putText("before");
        const ResumePoint next = handleFailure(run, io.io, RunError(err::FILE_NOT_FOUND));
        EXPECT_EQ(next, c.next);
        const bool cleared = io.io.screen.rowText(1) == padded("") &&
                             io.io.screen.cursorRow() == 1 && io.io.screen.cursorColumn() == 1;
        // Checked in both directions: going on must clear the screen and home the cursor, and
        // ending must not.
        EXPECT_EQ(cleared, c.next == ResumePoint::INPUT_CHOICE);
        if (c.next == ResumePoint::END_RUN) {
            EXPECT_EQ(io.io.screen.rowText(1), padded("before")) << "the screen is kept";
        }
        EXPECT_EQ(run.outputFileName, "out.dat") << "the run state survives";
        EXPECT_TRUE(run.listUpDownloads);
        EXPECT_EQ(run.stations.stationCount(), 1);
    }
}

// No keys are scripted, and the log is open on channel 1 so that a close by the trap would show.
TEST_F(TrapTest, PrinterTimeOutGoesStraightBackToTheOutputQuestion) {
    fake.files.files["log.txt"] = "C  1500W1AW\r\n";
    openForReading(fake.io, 1, "log.txt");

    EXPECT_EQ(handleFailure(state, fake.io, RunError(err::DEVICE_TIMEOUT)),
              ResumePoint::OUTPUT_CHOICE);

    EXPECT_EQ(fake.keys.position, 0u) << "no question is asked";
    EXPECT_EQ(row(3), padded("partial"));
    EXPECT_EQ(row(8), padded("          calculations could be incorrect."));
    EXPECT_EQ(row(9), padded(" LPT1: OUT OF PAPER OR NOT TURNED ON "));
    EXPECT_EQ(row(10), padded(""));
    // The message on row 9 is followed by an empty line on row 10, which leaves the cursor at the
    // start of row 11.
    EXPECT_EQ(fake.io.screen.cursorRow(), 11);
    EXPECT_EQ(fake.io.screen.cursorColumn(), 1);
    EXPECT_TRUE(isChannelOpen(fake.io, 1)) << "the trap closes no channel on a time-out";
    EXPECT_EQ(fake.io.screen.pendingBells, 1);
}

TEST_F(TrapTest, ClosesChannelsOneAndTwoAndNeverCommitsAFileBeingWritten) {
    {
        SCOPED_TRACE("input on 1, a text report half written on 2");
        FakeIo io;
        io.keys.keys = "y\r";
        io.files.files["log.txt"] = "C  1500W1AW\r\n";
        io.files.files["report.txt"] = "earlier report";
        openForReading(io.io, 1, "log.txt");
        openForWriting(io.io, 2, "report.txt");
        // Channel 2 is still in output mode when the failure arrives, so the trap must discard it
        // instead of closing it, as a close could commit the half report over the earlier one.
        writeItem(io.io, OutputTarget::onChannel(2), "half a report");

        EXPECT_EQ(handleFailure(state, io.io, RunError(err::DISK_FULL)), ResumePoint::INPUT_CHOICE);

        EXPECT_FALSE(isChannelOpen(io.io, 1));
        EXPECT_FALSE(isChannelOpen(io.io, 2));
        EXPECT_EQ(io.files.files["report.txt"], "earlier report");
        EXPECT_EQ(io.files.commits, 0);
        // Just the report counts as discarded; the log on channel 1 was open for input and is
        // closed normally.
        EXPECT_EQ(io.files.discards, 1);
    }
    {
        SCOPED_TRACE("the data file on 1, its write failed");
        FakeIo io;
        io.keys.keys = "n\r";
        io.files.files["out.dat"] = "earlier data";
        io.files.writeFailure = {{0, err::DISK_FULL}};
        openForWriting(io.io, 1, "out.dat");
        std::int16_t number = 0;
        try {
            // Up to 1000 characters are offered, and the first write that throws ends the loop.
            // The test does not depend on which one that is.
            for (int i = 0; i < 100; ++i)
                writeItem(io.io, OutputTarget::onChannel(1), "0123456789");
        } catch (const RunError& failure) {
            number = failure.errorNumber;
        }
        // Without the expected failure the rest would prove nothing, so the test stops here.
        ASSERT_EQ(number, err::DISK_FULL);

        EXPECT_EQ(handleFailure(state, io.io, RunError(number)), ResumePoint::END_RUN);

        EXPECT_FALSE(isChannelOpen(io.io, 1));
        EXPECT_EQ(io.files.files["out.dat"], "earlier data");
        EXPECT_EQ(io.files.commits, 0);
    }
}

} // namespace
} // namespace logtally
