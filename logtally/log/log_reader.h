// The log reader: one accepted line at a time from channel 1 as the current LogRecord, with
// the count of lines, the drop of a line that repeats the one before, and the limit of lines
// that one run reads.
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/text_io.h"

namespace logtally {

inline constexpr float MAX_LOG_LINES = 100000;
inline constexpr int LOG_CHANNEL = 1;

// Makes the next accepted line the current record, or sets endOfInput and leaves the record
// as it was. The 100001st line of a run raises RunError 0 with the text "******* TIME OUT
// ********" as the current line.
void readRecord(RunState& state, TextIo& io);

// Cuts the fields of record.text.
void splitFields(LogRecord& record);

} // namespace logtally
