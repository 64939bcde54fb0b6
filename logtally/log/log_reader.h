// The log reader: one accepted line at a time from channel 1 as the current LogRecord, with
// the count of lines, the drop of a line that repeats the one before, and the limit of lines
// that one run reads.
#pragma once

#include "logtally/log/log_record.h"
#include "logtally/stations/run_counters.h"
#include "logtally/textio/io/file_input.h"
#include "logtally/textio/text_io.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace logtally {

inline constexpr int LOG_CHANNEL = 1;

// What the log reader keeps from one read to the next: its slice of the run state.
//
// The record holds the line accepted last, which is also the line the next one is tested
// against for a repeat: one copy of each line serves both. A failure that has a text of its own
// to show (the time-out, too many records), and a line taken after the end of input, stand in
// for the record's text when the trap shows it, without becoming the line before; the next
// line read ends the stand-in.
struct LogReaderState {
    LogRecord record;
    bool recordTextReplaced = false;
    std::string replacementText;
    bool endOfInput = false;

    // The line accepted last ("Last record inputed" of the trap).
    std::string_view previousLine() const { return record.text; }
    // The text of the record in hand, as the trap shows it.
    std::string_view recordText() const {
        return recordTextReplaced ? std::string_view(replacementText) : record.text.view();
    }
    void replaceRecordText(std::string_view text) {
        replacementText.assign(text);
        recordTextReplaced = true;
    }
};

// The text that the failure of the line past the limit (the 100001st) brings for the trap.
inline constexpr std::string_view TIME_OUT_TEXT = "******* TIME OUT ********";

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
inline void acceptBufferedLine(LogReaderState& reader, std::string_view line) {
    LogRecord& record = reader.record;
    if (line.size() <= LineText::BLOCK_SIZE)
        record.text.assignFromBlock(line.data(), line.size());
    else
        record.text.assign(line);
    reader.recordTextReplaced = false;
}

void countRepeatedLine(LogReaderState& reader, RunCounters& counters, TextIo& io);
void readRecordTheGeneralWay(LogReaderState& reader, RunCounters& counters, TextIo& io);

} // namespace reader_detail

// Makes the next accepted line the current record, or sets endOfInput and leaves the record
// as it was. The line past counters.maxLogLines (the 100001st of a run unless a batch run
// set another limit) raises RunError 0 with TIME_OUT_TEXT as its text,
// which the trap shows as the current line. Inline: the log pass reads every line through it,
// and nearly every line is taken straight from the channel's buffer, copied once it is known
// to be new.
inline void readRecord(LogReaderState& reader, RunCounters& counters, TextIo& io) {
    std::string_view line;
    // The line that would pass the limit is left to the general way, which raises the failure.
    while (!reader.endOfInput && counters.linesRead < counters.maxLogLines &&
           takeBufferedLine(io, LOG_CHANNEL, line)) {
        counters.linesRead += 1;
        if (!reader_detail::isSameLine(line, reader.record.text)) {
            reader_detail::acceptBufferedLine(reader, line);
            return;
        }
        reader_detail::countRepeatedLine(reader, counters, io);
    }
    reader_detail::readRecordTheGeneralWay(reader, counters, io);
}

// readRecord for a loop that reads record after record with little else between them: the
// new lines that lie whole in the channel's buffer are taken one after another through
// BufferedLines, with the count of lines read held here too, so that neither is stored and
// loaded again for every line. Each line is looked at where it lies in the buffer (line());
// only the last one is copied into the record, by handBack, which also gives back the
// position and the count (and counts a repeat that ended the run) before anything else reads
// the channel, the counters, the record or the screen. readRecord then goes on where the run
// stopped.
class RecordRun {
public:
    RecordRun(LogReaderState& reader, RunCounters& counters, TextIo& io)
        : reader_(reader), counters_(counters), io_(io), lines_(io, LOG_CHANNEL),
          line_(reader.record.text.view()), linesRead_(counters.linesRead),
          maxLogLines_(counters.maxLogLines), open_(!reader.endOfInput) {}

    // True when the next line was new and is now line(). False when the run is over: the
    // next line is not in the buffer, would pass the limit, or was a repeat (taken, and
    // counted by handBack).
    bool next() {
        std::string_view line;
        if (!open_ || !(linesRead_ < maxLogLines_) || !lines_.take(line))
            return false;
        linesRead_ += 1;
        if (reader_detail::isSameLine(line, line_)) {
            open_ = false;
            repeatTaken_ = true;
            return false;
        }
        line_ = line;
        lineTaken_ = true;
        return true;
    }

    // The line taken last, in the buffer: valid until handBack.
    std::string_view line() const { return line_; }

    void handBack() {
        lines_.handBack();
        if (lineTaken_) {
            lineTaken_ = false;
            reader_detail::acceptBufferedLine(reader_, line_);
            line_ = reader_.record.text.view();
        }
        counters_.linesRead = linesRead_;
        if (repeatTaken_) {
            repeatTaken_ = false;
            reader_detail::countRepeatedLine(reader_, counters_, io_);
        }
    }

private:
    LogReaderState& reader_;
    RunCounters& counters_;
    TextIo& io_;
    BufferedLines lines_;
    std::string_view line_; // the line before the next one: the record's until a line is taken
    float linesRead_;
    const float maxLogLines_;
    bool open_;
    bool lineTaken_ = false;
    bool repeatTaken_ = false;
};

} // namespace logtally
