// The report data file: the whole station table as data records (START, one record per
// station, END with the totals), written at the end of every run and merged back as input.
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/text_io.h"

namespace logtally {

inline constexpr float MAX_REPORT_RECORDS = 10000;
inline constexpr int DATA_FILE_CHANNEL = 1;

void writeReportDataFile(RunState& state, TextIo& io);

// Merges inputFileName and every further file the user names; channel 1 is closed on return.
void mergeReportDataFile(RunState& state, TextIo& io);

} // namespace logtally
