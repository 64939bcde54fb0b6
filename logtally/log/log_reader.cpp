#include "logtally/log/log_reader.h"

#include "logtally/textio/run_error.h"
#include "logtally/textio/text.h"

#include <string_view>

namespace logtally {
namespace {

constexpr int DUPE_ROW = 15;
constexpr std::string_view TIME_OUT_TEXT = "******* TIME OUT ********";

} // namespace

void splitFields(LogRecord& record) {
    // assign() keeps each field's storage, and every field fits the short-string buffer, so
    // cutting a line never allocates.
    const std::string_view line = record.text;
    record.recordType.assign(leftText(line, 1));
    record.dayText.assign(midText(line, 6, 2));
    record.hourText.assign(midText(line, 8, 2));
    record.minuteText.assign(midText(line, 10, 2));
    record.code.assign(midText(line, 12, 2));
}

void readRecord(RunState& state, TextIo& io) {
    LogRecord& record = state.record;
    for (;;) {
        if (atEndOfFile(io, LOG_CHANNEL)) {
            state.endOfInput = true;
        } else {
            readWholeLine(io, LOG_CHANNEL, record.text);
            state.counters.linesRead += 1;
            if (state.counters.linesRead > MAX_LOG_LINES) {
                // The line just read is lost; the trap shows this text in its place.
                record.text.assign(TIME_OUT_TEXT);
                throw RunError(err::NO_NUMBER);
            }
        }
        // Once set, the flag stays set: a line taken after it is not split.
        if (state.endOfInput)
            return;

        // Only the line just before counts: a repeat of an older line is accepted.
        if (record.text == state.previousLine) {
            state.counters.dupeLines += 1;
            showStatus(io, DUPE_ROW, "DUPE LINES ", state.counters.dupeLines, false);
            continue;
        }
        state.previousLine = record.text; // reuses previousLine's storage
        splitFields(record);
        return;
    }
}

} // namespace logtally
