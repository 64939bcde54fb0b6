// The log reader: one accepted line at a time from channel 1 as the current LogRecord, with
// the count of lines, the drop of a line that repeats the one before, and the limit of lines
// that one run reads.
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/text_io.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace logtally {

inline constexpr float MAX_LOG_LINES = 100000;
inline constexpr int LOG_CHANNEL = 1;

namespace reader_detail {

static_assert(LineText::BLOCK_SIZE <= INPUT_READ_AHEAD, "a buffered line is copied as a block");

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

// A new line taken from the channel's buffer becomes the record.
inline void acceptBufferedLine(RunState& state, std::string_view line) {
    LogRecord& record = state.record;
    if (line.size() <= LineText::BLOCK_SIZE)
        record.text.assignFromBlock(line.data(), line.size());
    else
        record.text.assign(line);
    state.recordTextReplaced = false;
}

void countRepeatedLine(RunState& state, TextIo& io);
void readRecordTheGeneralWay(RunState& state, TextIo& io);

} // namespace reader_detail

// Makes the next accepted line the current record, or sets endOfInput and leaves the record
// as it was. The 100001st line of a run raises RunError 0 with the text "******* TIME OUT
// ********" as the current line. Inline: the log pass reads every line through it, and nearly
// every line is taken straight from the channel's buffer, copied once it is known to be new.
inline void readRecord(RunState& state, TextIo& io) {
    std::string_view line;
    // The line that would pass the limit is left to the general way, which raises the failure.
    while (!state.endOfInput && state.counters.linesRead < MAX_LOG_LINES &&
           takeBufferedLine(io, LOG_CHANNEL, line)) {
        state.counters.linesRead += 1;
        if (!reader_detail::isSameLine(line, state.record.text)) {
            reader_detail::acceptBufferedLine(state, line);
            return;
        }
        reader_detail::countRepeatedLine(state, io);
    }
    reader_detail::readRecordTheGeneralWay(state, io);
}

} // namespace logtally
