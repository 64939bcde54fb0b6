#include "logtally/run/run_flow.h"

#include "logtally/log/log_analysis.h"
#include "logtally/log/log_reader.h"
#include "logtally/run/error_trap.h"
#include "logtally/stations/report_data_file.h"
#include "logtally/stations/reports.h"
#include "logtally/textio/console/keyboard_prompt.h"
#include "logtally/textio/forms/text.h"
#include "logtally/textio/run_error.h"
#include "logtally/version.h"

#include <array>
#include <string>
#include <string_view>

namespace logtally {
namespace {

constexpr std::size_t BANNER_WIDTH = 64;

// The banner: four title lines in blue on light grey, three notice lines in red on cyan.
// Every line is exactly 64 characters; the texts are padded with blanks to that width. The
// program's version goes between the two halves of the second title line; the log format's
// version on the fourth is another number and does not follow the program's.
constexpr std::string_view TITLE_BEFORE_VERSION = "   logtally ";
constexpr std::string_view TITLE_AFTER_VERSION = " - statistics from the log files of a packet BBS";
constexpr std::array<std::string_view, 4> TITLE_LINES = {
    "",
    "", // the program's version line, made by versionLine()
    "   Written by the logtally project, December 2026",
    "   Reports compatible with BBS logs of log format version 1.0",
};
constexpr std::size_t VERSION_LINE_INDEX = 1;

std::string versionLine() {
    std::string line{TITLE_BEFORE_VERSION};
    line += LOGTALLY_VERSION;
    line += TITLE_AFTER_VERSION;
    return line;
}
constexpr std::array<std::string_view, 3> NOTICE_LINES = {
    "   Copyright (c) 2026 the logtally project.",
    "   Released under the MIT licence: free to use, copy and change.",
    "   No warranty of any kind; see the file LICENSE for the terms.",
};

constexpr bool fitsBanner() {
    if (TITLE_BEFORE_VERSION.size() + std::string_view{LOGTALLY_VERSION}.size() +
            TITLE_AFTER_VERSION.size() >
        BANNER_WIDTH)
        return false;
    for (auto line : TITLE_LINES)
        if (line.size() > BANNER_WIDTH)
            return false;
    for (auto line : NOTICE_LINES)
        if (line.size() > BANNER_WIDTH)
            return false;
    return true;
}
static_assert(fitsBanner(), "a banner line is wider than 64 characters");

void writeBannerLine(TextIo& io, std::string_view text) {
    std::string line{text};
    line.resize(BANNER_WIDTH, ' ');
    writeItem(io, OutputTarget::console(), line);
    endLine(io, OutputTarget::console());
}

void writeLine(TextIo& io, std::string_view text) {
    writeItem(io, OutputTarget::console(), text);
    endLine(io, OutputTarget::console());
}

std::string askChoice(TextIo& io, std::string_view question) {
    return toUpperCase(askAnswer(io, question));
}

void startUp(RunState& state, TextIo& io) {
    io.screen.setColours(1, 7);
    const std::string version = versionLine();
    for (std::size_t i = 0; i < TITLE_LINES.size(); ++i)
        writeBannerLine(io, i == VERSION_LINE_INDEX ? std::string_view{version} : TITLE_LINES[i]);
    io.screen.setColours(4, 11);
    for (auto line : NOTICE_LINES)
        writeBannerLine(io, line);
    io.screen.setColours(10, 0);
    io.screen.soundBell();

    state.outputFileName = askAnswer(io, "Please enter OUTPUT filename ");
    state.listUpDownloads = askChoice(io, "Do you wish to print out up/downloads? (y/N) ") == "Y";
}

void logPass(RunState& state, TextIo& io) {
    state.inputFileName = askAnswer(io, " Please enter LOG Filename. ");
    openForReading(io, LOG_CHANNEL, state.inputFileName);
    // A log opened again after the trap resumed the dialogue must be read in full, so the
    // end-of-input flag of an earlier pass does not carry over.
    state.log.endOfInput = false;
    analyseLog(state.logPass(), io);
    closeChannel(io, LOG_CHANNEL);
}

void inputChoice(RunState& state, TextIo& io) {
    for (;;) {
        const std::string answer =
            askChoice(io, "Do you wish to input a <R>eport or <L>og? (R/L) ");
        if (answer == "R") {
            state.inputFileName = askAnswer(io, " Please enter REPORT Filename. ");
            mergeReportDataFile(state.reportMerge(), io);
            return;
        }
        if (answer == "L") {
            logPass(state, io);
            return;
        }
    }
}

OutputChoice outputChoice(TextIo& io) {
    io.screen.soundBell();
    io.screen.moveCursor(23, 1);
    writeLine(io, "If you wish to have a printout make sure your printer is ready");
    const std::string answer =
        askChoice(io, "Do you want a <P>rintout, <F>ile, <B>oth, or <N>either (P/f/b/n)");
    if (answer == "N")
        return OutputChoice::NEITHER;
    if (answer == "F")
        return OutputChoice::FILE;
    if (answer == "B")
        return OutputChoice::BOTH;
    return OutputChoice::PRINTOUT;
}

void produceReports(RunState& state, TextIo& io, OutputChoice choice) {
    switch (choice) {
    case OutputChoice::FILE:
        writeTextReport(state.stations, state.textReportFileName, io);
        break;
    case OutputChoice::BOTH:
        writeTextReport(state.stations, state.textReportFileName, io);
        printReport(state.stations, state.counters, io);
        break;
    case OutputChoice::PRINTOUT:
        printReport(state.stations, state.counters, io);
        break;
    case OutputChoice::NEITHER:
        break;
    }
}

} // namespace

int runAnalyser(RunState& state, TextIo& io, FailureHandler* failures, const RunOutputs* outputs) {
    io.screen.clearScreen();
    bool started = false;
    // False from the moment input starts until its minutes have been carried into hours; a
    // printer time-out in the up/download listing jumps to the output question from inside
    // the log pass, and the table must still be normalised and the log closed then.
    bool inputFinished = true;
    ResumePoint next = ResumePoint::INPUT_CHOICE;
    for (;;) {
        try {
            if (!started) {
                started = true;
                startUp(state, io);
            }
            if (next == ResumePoint::INPUT_CHOICE) {
                inputFinished = false;
                inputChoice(state, io);
            }
            if (!inputFinished) {
                if (io.channels[LOG_CHANNEL].mode == ChannelMode::INPUT)
                    closeChannel(io, LOG_CHANNEL);
                normaliseTime(state.stations);
                inputFinished = true;
            }
            produceReports(state, io, outputChoice(io));
            // A job that only the up/download listing printed is submitted before the exports
            // and the data file, so that a spooler's failure still reaches the trap in time.
            finishPrintJob(io);
            if (outputs != nullptr)
                writeExports(io, outputs->exports,
                             {state.stations, outputs->source, state.counters, LOGTALLY_VERSION});
            if (outputs == nullptr || outputs->reportDataFile)
                writeReportDataFile(state.stations, state.outputFileName, io);
            break;
        } catch (const RunError& failure) {
            // The device a failure names is the run's last device failure from now on, for
            // the batch handler as for the trap.
            if (!failure.deviceName.empty())
                io.lastDeviceName = failure.deviceName;
            next = failures != nullptr ? failures->handle(state, io, failure)
                                       : handleFailure(state, io, failure);
            if (next == ResumePoint::END_RUN)
                break;
        }
    }
    closeAll(io);
    return 0;
}

} // namespace logtally
