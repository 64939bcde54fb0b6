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

namespace logtally {

inline constexpr int PRINTER_WIDTH = 80;
inline constexpr int MAX_CHANNEL = 255;
inline constexpr std::size_t FILE_BLOCK_SIZE = 512;
inline constexpr std::size_t INPUT_BUFFER_SIZE = 32 * 1024;
// An input buffer holds this many bytes more than a read fills, so that a whole block of them
// may be read after any buffered byte: short lines are searched and copied a block at a time.
// The bytes past the filled ones are line ends (CR), never taken: a search from any byte
// finds one within the block.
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
    // Batch mode: nothing ever shows the console, so what the statements would write there
    // (status lines, a new station on row 16) is dropped instead of kept in the screen.
    bool consoleSilent = false;
    FileSystem* files = nullptr;
    PrinterState printer;
    std::array<Channel, MAX_CHANNEL + 1> channels{};
    // The device of the run's last device failure, kept by the run flow and the error trap
    // from the failures that name one and shown for those that name none; never cleared.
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
    if (io.consoleSilent)
        return;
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

// File-name check for names opened for reading and writing: error 64 for a character below
// 32, a double quote, + , ; < = > [ ] |, a colon anywhere but after a leading drive letter,
// * or ?.
void checkFileName(std::string_view name);

} // namespace logtally
