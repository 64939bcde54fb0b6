#include "logtally/stations/report_data_file.h"

#include "logtally/textio/console/keyboard_prompt.h"
#include "logtally/textio/forms/text.h"
#include "logtally/textio/io/file_input.h"
#include "logtally/textio/run_error.h"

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
void mergeOneFile(const ReportMerge& merge, TextIo& io) {
    const OutputTarget console = OutputTarget::console();
    writeItem(io, console, " WORKING ON REPORT WITH FILENAME OF ");
    writeItem(io, console, merge.inputFileName);
    endLine(io, console);

    openForReading(io, DATA_FILE_CHANNEL, merge.inputFileName);
    // A file broken off inside its records (no END, or a failure) must not make the next
    // file's START item the name of a record.
    merge.readerMode = ReaderMode::SEEKING_START;

    std::array<float, COUNTER_COLUMNS> numbers{};
    while (!atEndOfFile(io, DATA_FILE_CHANNEL)) {
        if (merge.readerMode == ReaderMode::SEEKING_START) {
            if (readTextItem(io, DATA_FILE_CHANNEL) != START_ITEM)
                continue;
            merge.readerMode = ReaderMode::IN_RECORDS;
        }
        merge.callSign = readTextItem(io, DATA_FILE_CHANNEL);
        for (float& number : numbers)
            number = readNumberItem(io, DATA_FILE_CHANNEL);

        if (merge.counters.linesRead > merge.counters.maxReportRecords) {
            RunError failure(err::NO_NUMBER);
            failure.text = TOO_MANY_RECORDS_TEXT;
            throw failure;
        }

        if (merge.callSign == END_ITEM) {
            merge.readerMode = ReaderMode::SEEKING_START;
            merge.stations.addToTotals(numbers);
            showStatus(io, STATUS_ROW, "WORKING  ", merge.counters.linesRead, true);
            continue;
        }

        const int station = findOrAdd(merge.stations, io, merge.callSign);
        merge.stations.addToRow(station, numbers);
        merge.counters.linesRead += 1;
        showStatus(io, STATUS_ROW, "WORKING ", merge.counters.linesRead, true);
    }
    closeChannel(io, DATA_FILE_CHANNEL);
}

} // namespace

void writeReportDataFile(const StationTable& stations, const std::string& fileName, TextIo& io) {
    const OutputTarget file = OutputTarget::onChannel(DATA_FILE_CHANNEL);
    openForWriting(io, DATA_FILE_CHANNEL, fileName);
    writeDataRecord(io, file, {DataItem{START_ITEM}});
    std::string spare;
    for (const StationRow& row : stations.rows())
        writeRecord(io, dataFileName(row.callSign, spare), row.counters);
    writeRecord(io, END_ITEM, stations.totals().totals);
    closeChannel(io, DATA_FILE_CHANNEL);
}

void mergeReportDataFile(const ReportMerge& merge, TextIo& io) {
    for (;;) {
        mergeOneFile(merge, io);
        io.screen.soundBell();
        io.screen.moveCursor(QUESTION_ROW, 1);
        if (toUpperCase(askAnswer(io, "ANOTHER ? (y/N)")) != "Y")
            return;
        io.screen.clearScreen();
        merge.inputFileName = askAnswer(io, " Please enter next REPORT Filename ");
    }
}

} // namespace logtally
