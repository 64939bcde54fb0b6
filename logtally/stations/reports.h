// The printed report (SYSTEM STARTS line and table, to the printer) and the text report (the
// table alone, to a file on channel 2). Both lay the ten counters out at print positions
// 7j+3 through the tab rule.
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/text_io.h"

namespace logtally {

inline constexpr int COLUMN_STEP = 7;
inline constexpr int COLUMN_OFFSET = 3;
inline constexpr int TEXT_REPORT_CHANNEL = 2;

void writeStationRows(const RunState& state, TextIo& io, OutputTarget target);
void writeTextReport(RunState& state, TextIo& io);
void printReport(const RunState& state, TextIo& io);

} // namespace logtally
