#include "logtally/log/log_reader.h"

#include "logtally/textio/run_error.h"
#include "logtally/textio/text.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace logtally {
namespace {

constexpr int DUPE_ROW = 15;
constexpr std::string_view TIME_OUT_TEXT = "******* TIME OUT ********";

// The substring rule for a field at a fixed column: up to width bytes from start, fewer where
// the line ends first, none when it ends before start.
constexpr std::string_view fieldAt(std::string_view line, std::size_t start, std::size_t width) {
    return start > line.size() ? std::string_view{} : line.substr(start - 1, width);
}

// Two lines one after the other nearly always differ in their time stamp, so the lengths and
// eight bytes around the stamp are compared first, in one test whose outcome is nearly always
// the same: the lengths alone would be a coin toss for the branch predictor.
inline bool isSameLine(std::string_view line, std::string_view previous) {
    constexpr std::size_t STAMP_FROM = 4;
    constexpr std::size_t STAMP_END = STAMP_FROM + sizeof(std::uint64_t);
    if (line.size() >= STAMP_END && previous.size() >= STAMP_END) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, line.data() + STAMP_FROM, sizeof a);
        std::memcpy(&b, previous.data() + STAMP_FROM, sizeof b);
        if (((a ^ b) | (line.size() ^ previous.size())) != 0)
            return false;
    }
    return line == previous;
}

constexpr std::size_t FULL_FIELDS = 13; // columns 1-13 hold every field

// The usual line: every field at its full width.
inline void splitFullWidth(LogRecord& record, const char* at) {
    record.recordType = std::string_view(at, 1);
    record.dayText = std::string_view(at + 5, 2);
    record.hourText = std::string_view(at + 7, 2);
    record.minuteText = std::string_view(at + 9, 2);
    record.code = std::string_view(at + 11, 2);
}

} // namespace

void splitFields(LogRecord& record) {
    if (record.text.size() >= FULL_FIELDS) {
        splitFullWidth(record, record.text.data());
        return;
    }
    // Only the first 13 columns hold fields.
    const std::string_view head = leftText(record.text, 13);
    record.recordType = fieldAt(head, 1, 1);
    record.dayText = fieldAt(head, 6, 2);
    record.hourText = fieldAt(head, 8, 2);
    record.minuteText = fieldAt(head, 10, 2);
    record.code = fieldAt(head, 12, 2);
}

namespace {

// The line just read is lost; the trap shows this text in its place.
[[noreturn]] void timeOut(LogRecord& record) {
    record.text.assign(TIME_OUT_TEXT);
    throw RunError(err::NO_NUMBER);
}

// A line at the buffer's end, with a CR after an LF, over-long, or the end of the log. Kept
// apart from the usual way so that the usual way stays a small function.
[[gnu::noinline]] void readRecordTheGeneralWay(RunState& state, TextIo& io) {
    LogRecord& record = state.record;
    for (;;) {
        if (atEndOfFile(io, LOG_CHANNEL)) {
            state.endOfInput = true;
        } else {
            readWholeLine(io, LOG_CHANNEL, record.text);
            state.counters.linesRead += 1;
            if (state.counters.linesRead > MAX_LOG_LINES)
                timeOut(record);
        }
        // Once set, the flag stays set: a line taken after it is not split.
        if (state.endOfInput)
            return;

        // Only the line just before counts: a repeat of an older line is accepted.
        if (isSameLine(record.text, state.previousLine)) {
            state.counters.dupeLines += 1;
            showStatus(io, DUPE_ROW, "DUPE LINES ", state.counters.dupeLines, false);
            continue;
        }
        state.previousLine = record.text; // reuses previousLine's storage
        splitFields(record);
        return;
    }
}

} // namespace

void readRecord(RunState& state, TextIo& io) {
    LogRecord& record = state.record;
    // Nearly every line is taken straight from the channel's buffer: it is copied only once
    // it is known to be a new one.
    std::string_view line;
    while (!state.endOfInput && takeBufferedLine(io, LOG_CHANNEL, line)) {
        state.counters.linesRead += 1;
        if (state.counters.linesRead > MAX_LOG_LINES)
            timeOut(record);
        record.text.assign(line);
        if (isSameLine(line, state.previousLine)) {
            state.counters.dupeLines += 1;
            showStatus(io, DUPE_ROW, "DUPE LINES ", state.counters.dupeLines, false);
            continue;
        }
        state.previousLine = record.text; // a plain copy: the two strings never overlap
        if (line.size() >= FULL_FIELDS)
            splitFullWidth(record, record.text.data());
        else
            splitFields(record);
        return;
    }
    readRecordTheGeneralWay(state, io);
}

} // namespace logtally
