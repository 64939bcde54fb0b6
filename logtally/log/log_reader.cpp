#include "logtally/log/log_reader.h"

#include "logtally/textio/forms/text.h"
#include "logtally/textio/run_error.h"

#include <string>
#include <string_view>

namespace logtally {
namespace {

constexpr int DUPE_ROW = 15;
constexpr std::string_view TIME_OUT_TEXT = "******* TIME OUT ********";

// The line just read is lost; the trap shows this text in its place.
[[noreturn]] void timeOut(RunState& state) {
    state.replaceRecordText(TIME_OUT_TEXT);
    throw RunError(err::NO_NUMBER);
}

} // namespace

namespace reader_detail {

void countRepeatedLine(RunState& state, TextIo& io) {
    // The repeat is the record's text again: whatever stood in for it is gone.
    state.recordTextReplaced = false;
    state.counters.dupeLines += 1;
    showStatus(io, DUPE_ROW, "DUPE LINES ", state.counters.dupeLines, false);
}

// A line whose line end is the last byte in the buffer, over-long, over the limit, or the end of
// the log. Kept apart from the usual way so that the usual way stays small.
void readRecordTheGeneralWay(RunState& state, TextIo& io) {
    // The line is read beside the record: only a new one replaces it.
    std::string& line = state.replacementText;
    for (;;) {
        if (atEndOfFile(io, LOG_CHANNEL)) {
            state.endOfInput = true;
            return;
        }
        readWholeLine(io, LOG_CHANNEL, line);
        state.counters.linesRead += 1;
        if (state.counters.linesRead > MAX_LOG_LINES)
            timeOut(state);
        // Once set, the flag stays set: a line taken after it is not the record (its fields
        // stay those of the line before), nor the line before; it is only the text in hand.
        if (state.endOfInput) {
            state.recordTextReplaced = true;
            return;
        }
        // Only the line just before counts: a repeat of an older line is accepted.
        if (isSameLine(line, state.record.text)) {
            countRepeatedLine(state, io);
            continue;
        }
        state.record.text.assign(line);
        state.recordTextReplaced = false;
        return;
    }
}

} // namespace reader_detail

} // namespace logtally
