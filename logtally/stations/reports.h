// The printed report (SYSTEM STARTS line and table, to the printer) and the text report (the
// table alone, to a file on channel 2). Both lay the ten counters out at print positions
// 7j+3 through the tab rule.
#pragma once

#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/text_io.h"

#include <string>

namespace logtally {

inline constexpr int COLUMN_STEP = 7;
inline constexpr int COLUMN_OFFSET = 3;
inline constexpr int TEXT_REPORT_CHANNEL = 2;

void writeStationRows(const StationTable& stations, TextIo& io, OutputTarget target);
// Asks for the text report's name, which it keeps in fileName, and writes the report there.
void writeTextReport(const StationTable& stations, std::string& fileName, TextIo& io);
void printReport(const StationTable& stations, const RunCounters& counters, TextIo& io);

} // namespace logtally
