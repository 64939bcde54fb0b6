// The analyser's whole output and input layer in one record: the console screen and its
// display, the keyboard, the numbered file channels (1 to 255) and the printer LPT1. Every
// statement of the program goes through the functions declared here; they follow the target's
// character rules and raise RunError with the error numbers of the failure they meet.
#pragma once

#include "logtally/textio/console/screen.h"
#include "logtally/textio/forms/text.h"
#include "logtally/textio/io/devices.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace logtally {

inline constexpr int PRINTER_WIDTH = 80;
inline constexpr int MAX_CHANNEL = 255;
inline constexpr std::size_t FILE_BLOCK_SIZE = 512;
inline constexpr std::size_t INPUT_BUFFER_SIZE = 64 * 1024;
// An input buffer holds this many bytes more than a read fills, so that a whole block of them
// may be read after any buffered byte: short lines are searched and copied a block at a time.
// Bytes past the filled ones are left over from earlier reads, or zero, and never taken.
inline constexpr std::size_t INPUT_READ_AHEAD = 64;

enum class TargetKind { CONSOLE, PRINTER, CHANNEL };

struct OutputTarget {
    TargetKind kind = TargetKind::CONSOLE;
    int channel = 0; // 1 to 255 for CHANNEL
    static OutputTarget console() { return {TargetKind::CONSOLE, 0}; }
    static OutputTarget printer() { return {TargetKind::PRINTER, 0}; }
    static OutputTarget onChannel(int n) { return {TargetKind::CHANNEL, n}; }
};

enum class ChannelMode { CLOSED, INPUT, OUTPUT };

// One numbered channel. For input: a buffer with a read position (a byte "put back" is just
// the position not advanced). For output: the 512-byte block buffer and the print column.
struct Channel {
    ChannelMode mode = ChannelMode::CLOSED;
    std::string name;
    std::unique_ptr<InputFile> input;
    std::unique_ptr<OutputFile> output;
    std::vector<char> buffer;
    std::size_t position = 0; // input: next byte to read in buffer
    std::size_t filled = 0;   // input: bytes valid in buffer; output: bytes waiting
    bool physicalEnd = false; // input: the file has no more bytes beyond the buffer
    bool failed = false;      // output: a write failed, so closing it discards the file
    int column = 0;
};

// The printer's line state, and the bytes of the line being written: they go to the port in
// one send when the line is ended. Each checkpoint is the line state after one character
// together with the number of held bytes it brought, so that a send that fails part way leaves
// the state of the last character the printer took whole.
struct PrinterCheckpoint {
    std::size_t sent = 0;
    int column = 0;
    bool afterCr = false;
};

struct PrinterState {
    std::unique_ptr<PrinterPort> port;
    bool opened = false;
    bool afterCr = false;
    int column = 0;
    std::string pending;
    std::vector<PrinterCheckpoint> checkpoints;
};

struct TextIo {
    Screen screen;
    Display* display = nullptr; // may be null in tests
    Keyboard* keyboard = nullptr;
    AnswerSource* answers = nullptr; // set: questions take their answers from it (batch mode)
    FileSystem* files = nullptr;
    PrinterState printer;
    std::array<Channel, MAX_CHANNEL + 1> channels{};
    // The device of the run's last device failure, kept by the error trap from the failures
    // that name one and shown for those that name none; never cleared.
    std::string lastDeviceName;
    std::string lastFileName; // the file last opened, or being opened, as it was named
    std::string scratch;      // the display or data form being written; kept to spare allocations
};

// Statement layer. writeItem applies the width test of the target before writing; an empty
// text writes nothing. endLine writes the target's line end.
void writeItem(TextIo& io, OutputTarget target, std::string_view text);
void writeItem(TextIo& io, OutputTarget target, float number); // display form
void endLine(TextIo& io, OutputTarget target);
void tabTo(TextIo& io, OutputTarget target, int position);
int targetColumn(const TextIo& io, OutputTarget target);

// The printer's jobs. finishPrintJob sends what is held and ends the job: a printer command
// gets the end of its input and is waited for (error 25 when it fails, 24 when it does not
// end in time); the next character starts a new job. closePrinterAfterBreak ends a job at
// once, without waiting for what is held.
void flushPrinter(TextIo& io);
void finishPrintJob(TextIo& io);
void closePrinterAfterBreak(TextIo& io) noexcept;

// A printed report is written while one of these lives: no line of another run falls inside
// it (a lock on a path printer, error 24 when another run holds it for too long).
class PrintedReportLock {
public:
    explicit PrintedReportLock(TextIo& io);
    ~PrintedReportLock();
    PrintedReportLock(const PrintedReportLock&) = delete;
    PrintedReportLock& operator=(const PrintedReportLock&) = delete;

private:
    TextIo& io_;
};

// Error 70 when the name is the printer's file (the same file, or the same path): what was
// printed is never overwritten by a report or a data file. openForWriting checks it itself.
void refuseThePrintersFile(const TextIo& io, const std::string& name);

// Items of a data record: a text (written in double quotes) or a single-precision number.
using DataItem = std::variant<std::string_view, float>;
void writeDataRecord(TextIo& io, OutputTarget target, std::initializer_list<DataItem> items);
void writeDataRecord(TextIo& io, OutputTarget target, std::string_view text, const float* numbers,
                     std::size_t count);

// Console helpers that also tell the display that the screen changed.
// A status line: the cursor to column 1 of row, the label, the display form of count and, if
// asked, the line end. Inline: the log pass shows its progress after every record, and the
// screen nearly always holds such a status back (see Screen::deferStatus).
void writeStatus(TextIo& io, int row, std::string_view label, float count, bool lineBreak);
inline void refreshDisplay(TextIo& io) { // update(): throttled
    if (io.display)
        io.display->update(io.screen);
}
inline void showStatus(TextIo& io, int row, std::string_view label, float count, bool lineBreak) {
    if (io.screen.deferStatus(row, label, count, lineBreak))
        refreshDisplay(io);
    else
        writeStatus(io, row, label, count, lineBreak);
}
void flushDisplay(TextIo& io); // flush(): at once

// Channels.
void openForReading(TextIo& io, int channel, const std::string& name);
void openForWriting(TextIo& io, int channel, const std::string& name);
void closeChannel(TextIo& io, int channel);            // commits a file being written
void discardChannel(TextIo& io, int channel) noexcept; // the trap's closing of a failed write
void closeAll(TextIo& io);
bool isChannelOpen(const TextIo& io, int channel);

// File input (report data file items and log lines).
bool atEndOfFile(TextIo& io, int channel);
std::string readTextItem(TextIo& io, int channel);
float readNumberItem(TextIo& io, int channel);
void readWholeLine(TextIo& io, int channel, std::string& line); // reuses line's storage
// The two bytes that end a line: CR LF, a lone CR, a lone LF and LF CR each end one line
// (or one unquoted item), the pairs taken left to right. Two bytes are one pair exactly
// when they are CR and LF in either order, which is when they differ in these bits.
inline constexpr char LINE_END_CR = '\r';
inline constexpr char LINE_END_LF = '\n';
inline constexpr char LINE_END_PAIR_BITS = LINE_END_CR ^ LINE_END_LF;

inline bool isLineEndPair(char first, char second) {
    return (first ^ second) == LINE_END_PAIR_BITS;
}

// The first CR or LF of the size bytes at from, or null; INPUT_READ_AHEAD bytes from from may
// be read whatever size is. A log line is shorter than the block, so it is found without a
// loop.
inline const char* findLineEnd(const char* from, std::size_t size) {
#if defined(__SSE2__)
    static_assert(INPUT_READ_AHEAD == 64, "the block is four 16-byte words");
    const __m128i cr = _mm_set1_epi8(LINE_END_CR);
    const __m128i lf = _mm_set1_epi8(LINE_END_LF);
    const auto maskOf = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    std::uint64_t found = 0;
    for (unsigned word = 0; word < 4; ++word)
        found |= static_cast<std::uint64_t>(maskOf(from + 16 * word)) << (16 * word);
    if (size < INPUT_READ_AHEAD)
        found &= (std::uint64_t{1} << size) - 1;
    if (found != 0)
        return from + __builtin_ctzll(found);
    // A long line: on 16 bytes at a time, the last word allowed to reach into the read-ahead.
    for (std::size_t offset = INPUT_READ_AHEAD; offset < size; offset += 16) {
        unsigned mask = maskOf(from + offset);
        if (size - offset < 16)
            mask &= (1U << (size - offset)) - 1;
        if (mask != 0)
            return from + offset + static_cast<unsigned>(__builtin_ctz(mask));
    }
    return nullptr;
#else
    for (const char* at = from; at != from + size; ++at)
        if (*at == LINE_END_CR || *at == LINE_END_LF)
            return at;
    return nullptr;
#endif
}

// The common case of readWholeLine without a copy: when the next line lies whole in the
// channel's buffer together with the byte after its line end, not cut to the text limit, it
// is consumed and line views it until the next read of the channel. Otherwise nothing is
// consumed and false is returned; atEndOfFile and readWholeLine then take the line the general
// way. Inline: the log pass calls it for every line.
inline bool takeBufferedLine(TextIo& io, int channel, std::string_view& line) {
    if (channel < 1 || channel > MAX_CHANNEL)
        return false;
    Channel& ch = io.channels[static_cast<std::size_t>(channel)];
    if (ch.mode != ChannelMode::INPUT || ch.position >= ch.filled)
        return false;
    const char* const from = ch.buffer.data() + ch.position;
    const std::size_t left = ch.filled - ch.position;
    const char* const end = findLineEnd(from, left);
    if (end == nullptr)
        return false;
    const auto length = static_cast<std::size_t>(end - from);
    // A line end at the buffer's end may yet be paired by the first byte of the next chunk:
    // that goes the general way, as does a line past the text limit.
    if (length + 1 >= left || length > MAX_TEXT_LENGTH)
        return false;
    line = std::string_view(from, length);
    ch.position += length + 1 + static_cast<std::size_t>(isLineEndPair(end[0], end[1]));
    return true;
}

// File-name check for names opened for reading and writing: error 64 for a character below
// 32, a double quote, + , ; < = > [ ] |, a colon anywhere but after a leading drive letter,
// * or ?.
void checkFileName(std::string_view name);

} // namespace logtally
