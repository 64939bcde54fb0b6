#include "logtally/stations/reports.h"

#include "logtally/textio/console/keyboard_prompt.h"

#include <array>
#include <string_view>

namespace logtally {
namespace {

constexpr std::string_view REPORT_HEADING =
    " CALL    CONN  REJ/DL   HRS    MNS    ST     SP     SB   FWD/UL KILLED   KT";

// The ten counters of one line, each at its print position; a value that reaches past the
// next position sends that value to a new line through the tab rule.
void writeCounters(TextIo& io, OutputTarget target,
                   const std::array<float, COUNTER_COLUMNS>& values) {
    for (int j = 1; j <= COUNTER_COLUMNS; ++j) {
        tabTo(io, target, COLUMN_STEP * j + COLUMN_OFFSET);
        writeItem(io, target, values[static_cast<std::size_t>(j) - 1]);
    }
    endLine(io, target);
}

} // namespace

void writeStationRows(const StationTable& stations, TextIo& io, OutputTarget target) {
    writeItem(io, target, REPORT_HEADING);
    endLine(io, target);
    for (const StationRow& row : stations.rows()) {
        writeItem(io, target, row.callSign);
        writeItem(io, target, " ");
        writeCounters(io, target, row.counters);
    }
    writeItem(io, target, "TOTALS ");
    writeCounters(io, target, stations.totals().totals);
}

void writeTextReport(const StationTable& stations, std::string& fileName, TextIo& io) {
    io.screen.soundBell();
    fileName = askAnswer(io, "What filename for the TEXT report?)");
    openForWriting(io, TEXT_REPORT_CHANNEL, fileName);
    writeStationRows(stations, io, OutputTarget::onChannel(TEXT_REPORT_CHANNEL));
    closeChannel(io, TEXT_REPORT_CHANNEL);
}

void printReport(const StationTable& stations, const RunCounters& counters, TextIo& io) {
    const OutputTarget printer = OutputTarget::printer();
    {
        const PrintedReportLock whole(io);
        writeItem(io, printer, " SYSTEM STARTS ");
        writeItem(io, printer, counters.systemStarts);
        endLine(io, printer);
        writeStationRows(stations, io, printer);
    }
    // The report is complete: a spooler gets its job now, and its failure is this report's.
    finishPrintJob(io);
    io.screen.soundBell();
}

} // namespace logtally
