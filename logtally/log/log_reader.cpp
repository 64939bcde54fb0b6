#include "logtally/log/log_reader.h"

#include "logtally/textio/forms/text.h"
#include "logtally/textio/run_error.h"

#include <string>
#include <string_view>

namespace logtally {
namespace {

constexpr int DUPE_ROW = 15;

// The line just read is lost; the trap shows the failure's text in its place.
[[noreturn]] void timeOut() {
    RunError failure(err::NO_NUMBER);
    failure.text = TIME_OUT_TEXT;
    throw failure;
}

} // namespace

namespace reader_detail {

void countRepeatedLine(LogReaderState& reader, RunCounters& counters, TextIo& io) {
    // The repeat is the record's text again: whatever stood in for it is gone.
    reader.recordTextReplaced = false;
    counters.dupeLines += 1;
    showStatus(io, DUPE_ROW, "DUPE LINES ", counters.dupeLines, false);
}

// A line whose line end is the last byte in the buffer, over-long, over the limit, or the end of
// the log. Kept apart from the usual way so that the usual way stays small.
void readRecordTheGeneralWay(LogReaderState& reader, RunCounters& counters, TextIo& io) {
    // The line is read beside the record: only a new one replaces it.
    std::string& line = reader.replacementText;
    for (;;) {
        if (atEndOfFile(io, LOG_CHANNEL)) {
            reader.endOfInput = true;
            return;
        }
        readWholeLine(io, LOG_CHANNEL, line);
        counters.linesRead += 1;
        if (counters.linesRead > counters.maxLogLines)
            timeOut();
        // Once set, the flag stays set: a line taken after it is not the record (its fields
        // stay those of the line before), nor the line before; it is only the text in hand.
        if (reader.endOfInput) {
            reader.recordTextReplaced = true;
            return;
        }
        // Only the line just before counts: a repeat of an older line is accepted.
        if (isSameLine(line, reader.record.text)) {
            countRepeatedLine(reader, counters, io);
            continue;
        }
        reader.record.text.assign(line);
        reader.recordTextReplaced = false;
        return;
    }
}

} // namespace reader_detail

} // namespace logtally
