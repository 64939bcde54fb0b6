// The report data file: the whole station table as data records (START, one record per
// station, END with the totals), written at the end of every run and merged back as input.
#pragma once

#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/text_io.h"

#include <string>
#include <string_view>

namespace logtally {

inline constexpr int DATA_FILE_CHANNEL = 1;
// The text that the failure of the record past the limit brings for the trap.
inline constexpr std::string_view TOO_MANY_RECORDS_TEXT = "TOO MANY RECORDS";

// The report reader's state: whether it looks for a START item or reads records.
enum class ReaderMode { SEEKING_START, IN_RECORDS };

// The slices of the run state that the merge works on. The run state owns them all.
struct ReportMerge {
    StationTable& stations;
    RunCounters& counters;
    ReaderMode& readerMode;
    std::string& callSign;      // the current call sign: the name of the record in hand
    std::string& inputFileName; // the file being merged, then each further one the user names
};

void writeReportDataFile(const StationTable& stations, const std::string& fileName, TextIo& io);

// Merges inputFileName and every further file the user names; channel 1 is closed on return.
void mergeReportDataFile(const ReportMerge& merge, TextIo& io);

} // namespace logtally
