#include "logtally/stations/report_data_file.h"

#include "logtally/textio/console/keyboard_prompt.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/forms/text.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace logtally {
namespace {

constexpr std::string_view START_ITEM = "START";
constexpr std::string_view END_ITEM = "END";
constexpr int STATUS_ROW = 15;
constexpr int QUESTION_ROW = 21;

// Text items are written between double quotes with no escape, so a double quote inside a
// call sign would close the item early and shift every later item of the file by one. It is
// written as an apostrophe instead: the file keeps its format and reads back record for record.
//
// A station may be called END (a record "end" of a merged file, or a call sign of the log), but
// a record named END ends the block: read back, the stations after it would be skipped and its
// counts taken as the totals. It is written with a trailing blank, which keeps it a station
// record and which the normalisation of call signs removes again when it is read.
std::string_view dataFileName(const std::string& callSign, std::string& spare) {
    if (callSign == END_ITEM) {
        spare = END_ITEM;
        spare += ' ';
        return spare;
    }
    if (callSign.find('"') == std::string::npos)
        return callSign;
    spare = callSign;
    std::replace(spare.begin(), spare.end(), '"', '\'');
    return spare;
}

void writeRecord(TextIo& io, std::string_view name,
                 const std::array<float, COUNTER_COLUMNS>& values) {
    writeDataRecord(io, OutputTarget::onChannel(DATA_FILE_CHANNEL), name, values.data(),
                    values.size());
}

// One file from its opening to its end. Anything before a START item and between an END
// record and the next START is skipped item by item; several START ... END blocks all count.
void mergeOneFile(RunState& state, TextIo& io) {
    const OutputTarget console = OutputTarget::console();
    writeItem(io, console, " WORKING ON REPORT WITH FILENAME OF ");
    writeItem(io, console, state.inputFileName);
    endLine(io, console);

    openForReading(io, DATA_FILE_CHANNEL, state.inputFileName);
    // A file broken off inside its records (no END, or a failure) must not make the next
    // file's START item the name of a record.
    state.readerMode = ReaderMode::SEEKING_START;

    std::array<float, COUNTER_COLUMNS> numbers{};
    while (!atEndOfFile(io, DATA_FILE_CHANNEL)) {
        if (state.readerMode == ReaderMode::SEEKING_START) {
            if (readTextItem(io, DATA_FILE_CHANNEL) != START_ITEM)
                continue;
            state.readerMode = ReaderMode::IN_RECORDS;
        }
        state.callSign = readTextItem(io, DATA_FILE_CHANNEL);
        for (float& number : numbers)
            number = readNumberItem(io, DATA_FILE_CHANNEL);

        if (state.counters.linesRead > MAX_REPORT_RECORDS) {
            state.replaceRecordText("TOO MANY RECORDS");
            throw RunError(err::NO_NUMBER);
        }

        if (state.callSign == END_ITEM) {
            state.readerMode = ReaderMode::SEEKING_START;
            for (int j = 1; j <= COUNTER_COLUMNS; ++j)
                addToTotal(state.stations, static_cast<CounterColumn>(j),
                           numbers[static_cast<std::size_t>(j) - 1]);
            showStatus(io, STATUS_ROW, "WORKING  ", state.counters.linesRead, true);
            continue;
        }

        const int station = findOrAdd(state.stations, io, state.callSign);
        for (int j = 1; j <= COUNTER_COLUMNS; ++j)
            addToRow(state.stations, station, static_cast<CounterColumn>(j),
                     numbers[static_cast<std::size_t>(j) - 1]);
        state.counters.linesRead += 1;
        showStatus(io, STATUS_ROW, "WORKING ", state.counters.linesRead, true);
    }
    closeChannel(io, DATA_FILE_CHANNEL);
}

} // namespace

void writeReportDataFile(RunState& state, TextIo& io) {
    const OutputTarget file = OutputTarget::onChannel(DATA_FILE_CHANNEL);
    openForWriting(io, DATA_FILE_CHANNEL, state.outputFileName);
    writeDataRecord(io, file, {DataItem{START_ITEM}});
    std::string spare;
    for (const StationRow& row : state.stations.rows)
        writeRecord(io, dataFileName(row.callSign, spare), row.counters);
    writeRecord(io, END_ITEM, state.stations.totals.totals);
    closeChannel(io, DATA_FILE_CHANNEL);
}

void mergeReportDataFile(RunState& state, TextIo& io) {
    for (;;) {
        mergeOneFile(state, io);
        io.screen.soundBell();
        io.screen.moveCursor(QUESTION_ROW, 1);
        if (toUpperCase(askAnswer(io, "ANOTHER ? (y/N)")) != "Y")
            return;
        io.screen.clearScreen();
        state.inputFileName = askAnswer(io, " Please enter next REPORT Filename ");
    }
}

} // namespace logtally
