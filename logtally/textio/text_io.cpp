#include "logtally/textio/text_io.h"

#include "logtally/textio/forms/number_form.h"
#include "logtally/textio/run_error.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace logtally {
namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char BACKSPACE = 0x08;
constexpr int TAB_MODULUS_CONSOLE = CONSOLE_WIDTH;
constexpr int TAB_MODULUS_PRINTER = PRINTER_WIDTH;
constexpr int TAB_MODULUS_CHANNEL = 255;
constexpr std::string_view LINE_END = "\r\n";

// Enough blanks for the widest TAB step (a file channel's 254), sliced as needed.
constexpr std::string_view BLANKS =
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                ";
static_assert(BLANKS.size() >= TAB_MODULUS_CHANNEL);

bool isValidChannelNumber(int n) {
    return n >= 1 && n <= MAX_CHANNEL;
}

Channel& channelAt(TextIo& io, int n) {
    return io.channels[static_cast<std::size_t>(n)];
}
const Channel& channelAt(const TextIo& io, int n) {
    return io.channels[static_cast<std::size_t>(n)];
}

// Raises the error of a channel that cannot take output.
void checkOutputChannel(const TextIo& io, int n) {
    if (!isValidChannelNumber(n))
        throw RunError(err::BAD_FILE_NUMBER);
    const Channel& ch = channelAt(io, n);
    if (ch.mode == ChannelMode::CLOSED)
        throw RunError(err::BAD_FILE_NUMBER);
    if (ch.mode == ChannelMode::INPUT)
        throw RunError(err::BAD_FILE_MODE);
}

const Channel& outputChannel(const TextIo& io, int n) {
    checkOutputChannel(io, n);
    return channelAt(io, n);
}

Channel& outputChannel(TextIo& io, int n) {
    checkOutputChannel(io, n);
    return channelAt(io, n);
}

// ---- File channels: bytes go unchanged into the 512-byte block, which is written when full.

void writeBlock(Channel& ch) {
    const std::size_t size = ch.filled;
    ch.filled = 0;
    try {
        ch.output->write(ch.buffer.data(), size);
    } catch (...) {
        // The file now lacks a block: it must never replace the earlier file of that name.
        ch.failed = true;
        throw;
    }
}

void advanceColumn(int& column, const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 32)
            ++column;
        else if (c == CR)
            column = 0;
    }
}

void storeBytes(Channel& ch, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const std::size_t n = std::min(FILE_BLOCK_SIZE - ch.filled, size);
        std::memcpy(ch.buffer.data() + ch.filled, data, n);
        ch.filled += n;
        advanceColumn(ch.column, data, n);
        data += n;
        size -= n;
        if (ch.filled == FILE_BLOCK_SIZE)
            writeBlock(ch);
    }
}

// ---- The printer: the bytes of a line are collected and go to the port in one write when
// the line is ended, so that two runs printing at once never mix inside a line.

// A write holds whole lines up to this size (the size a pipe takes whole); a longer run of
// lines is split between lines, and one line longer than this still goes in one write.
constexpr std::size_t PRINTER_WRITE_LIMIT = 4096;

void openPrinter(TextIo& io) {
    PrinterState& p = io.printer;
    if (p.opened)
        return;
    if (!p.port)
        throw RunError(err::DEVICE_UNAVAILABLE, "LPT1");
    p.port->open();
    p.opened = true;
}

// Line state of the bytes not yet sent: each checkpoint is the state after one character
// together with the number of held bytes it brought, so that a send that fails part way leaves
// the state of the last character the printer took whole.
void restartCheckpoints(PrinterState& p) {
    p.checkpoints.clear();
    p.checkpoints.push_back({0, p.column, p.afterCr});
}

// Drops the held bytes after a failure, keeping the line state of the last character of
// which all bytes reached the printer.
void restoreAfterFailure(PrinterState& p, std::size_t accepted) {
    auto it =
        std::upper_bound(p.checkpoints.begin(), p.checkpoints.end(), accepted,
                         [](std::size_t n, const PrinterCheckpoint& cp) { return n < cp.sent; });
    const PrinterCheckpoint& at = *std::prev(it);
    p.column = at.column;
    p.afterCr = at.afterCr;
    p.pending.clear();
    restartCheckpoints(p);
}

// Sends the first `size` held bytes, in writes of whole lines.
void sendHeld(TextIo& io, std::size_t size) {
    PrinterState& p = io.printer;
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = size - done;
        if (chunk > PRINTER_WRITE_LIMIT) {
            const auto lastLf = p.pending.rfind('\n', done + PRINTER_WRITE_LIMIT - 1);
            if (lastLf != std::string::npos && lastLf >= done) {
                chunk = lastLf + 1 - done;
            } else {
                const auto nextLf = p.pending.find('\n', done);
                chunk =
                    nextLf == std::string::npos || nextLf >= size ? size - done : nextLf + 1 - done;
            }
        }
        try {
            p.port->send(p.pending.data() + done, chunk);
        } catch (...) {
            restoreAfterFailure(p, done + p.port->acceptedBeforeFailure());
            throw;
        }
        done += chunk;
    }
    p.pending.erase(0, size);
    // The checkpoints of the bytes still held count from the new start.
    auto first =
        std::lower_bound(p.checkpoints.begin(), p.checkpoints.end(), size,
                         [](const PrinterCheckpoint& cp, std::size_t n) { return cp.sent < n; });
    p.checkpoints.erase(p.checkpoints.begin(), first);
    for (PrinterCheckpoint& cp : p.checkpoints)
        cp.sent -= size;
}

class PrinterStatement {
public:
    explicit PrinterStatement(TextIo& io) : io_(io), p_(io.printer) {
        if (p_.pending.empty())
            restartCheckpoints(p_);
    }

    void text(std::string_view bytes) {
        for (const char c : bytes)
            character(static_cast<unsigned char>(c), false);
    }

    void lineEnd() {
        character(CR, false);
        character(LF, true);
    }

    // Ends the statement: LPT1 is opened if this statement brought the run's first character,
    // and the lines held are sent when the statement ended a line (or when they grew long).
    // On failure the line state is that of the last character the printer took.
    void send(bool endsLine) {
        if (p_.pending.empty())
            return;
        try {
            openPrinter(io_);
        } catch (...) {
            restoreAfterFailure(p_, 0);
            throw;
        }
        if (!endsLine && p_.pending.size() < PRINTER_WRITE_LIMIT)
            return;
        const auto lastLf = p_.pending.rfind('\n');
        if (lastLf != std::string::npos)
            sendHeld(io_, lastLf + 1);
    }

private:
    void character(unsigned char c, bool lineEndLf) {
        if (c >= 32)
            ++p_.column;
        else if (c == CR)
            p_.column = 0;
        else if (c == BACKSPACE && p_.column > 0)
            --p_.column;

        // The LF of a line end is dropped when a CR has just brought its own LF.
        if (!(c == LF && lineEndLf && p_.afterCr))
            p_.pending.push_back(static_cast<char>(c));
        p_.afterCr = false;
        if (c == CR) {
            p_.afterCr = true;
            p_.pending.push_back(static_cast<char>(LF));
        }
        if (c >= 32 && p_.column >= PRINTER_WIDTH) {
            character(CR, false);
            return; // the CR has recorded the checkpoint
        }
        p_.checkpoints.push_back({p_.pending.size(), p_.column, p_.afterCr});
    }

    TextIo& io_;
    PrinterState& p_;
};

// ---- Shared statement steps.

// The width test of the console and the printer; a file channel's width is unlimited.
bool needsLineEnd(int column, int width, std::size_t length) {
    if (column <= 0)
        return false;
    return static_cast<long long>(length) > static_cast<long long>(width) - column;
}

// Writes an item of display form after the width test (an empty item writes nothing).
void writeForm(TextIo& io, OutputTarget target, std::string_view form) {
    switch (target.kind) {
    case TargetKind::CONSOLE:
        if (form.empty() || io.consoleSilent)
            return;
        if (needsLineEnd(io.screen.outputColumn(), CONSOLE_WIDTH, form.size()))
            io.screen.newLine();
        io.screen.putText(form);
        return;
    case TargetKind::PRINTER: {
        if (form.empty())
            return;
        PrinterStatement statement(io);
        if (needsLineEnd(io.printer.column, PRINTER_WIDTH, form.size()))
            statement.lineEnd();
        statement.text(form);
        statement.send(false);
        return;
    }
    case TargetKind::CHANNEL:
        storeBytes(outputChannel(io, target.channel), form);
        return;
    }
}

void checkTarget(const TextIo& io, OutputTarget target) {
    if (target.kind == TargetKind::CHANNEL)
        outputChannel(io, target.channel);
}

} // namespace

void writeItem(TextIo& io, OutputTarget target, std::string_view text) {
    checkTarget(io, target);
    writeForm(io, target, text);
}

void writeItem(TextIo& io, OutputTarget target, float number) {
    checkTarget(io, target);
    if (target.kind == TargetKind::CONSOLE && io.consoleSilent)
        return;
    io.scratch.clear();
    appendNumber(io.scratch, number);
    writeForm(io, target, io.scratch);
}

void endLine(TextIo& io, OutputTarget target) {
    switch (target.kind) {
    case TargetKind::CONSOLE:
        if (!io.consoleSilent)
            io.screen.newLine();
        return;
    case TargetKind::PRINTER: {
        PrinterStatement statement(io);
        statement.lineEnd();
        statement.send(true);
        return;
    }
    case TargetKind::CHANNEL:
        storeBytes(outputChannel(io, target.channel), LINE_END);
        return;
    }
}

int targetColumn(const TextIo& io, OutputTarget target) {
    switch (target.kind) {
    case TargetKind::CONSOLE:
        return io.screen.outputColumn();
    case TargetKind::PRINTER:
        return io.printer.column;
    case TargetKind::CHANNEL:
        return outputChannel(io, target.channel).column;
    }
    return 0;
}

void tabTo(TextIo& io, OutputTarget target, int position) {
    const int modulus = target.kind == TargetKind::CHANNEL   ? TAB_MODULUS_CHANNEL
                        : target.kind == TargetKind::PRINTER ? TAB_MODULUS_PRINTER
                                                             : TAB_MODULUS_CONSOLE;
    const int t = position <= 0 ? 0 : (position - 1) % modulus;
    const int column = targetColumn(io, target);
    const bool breakLine = t < column;
    const std::string_view blanks =
        BLANKS.substr(0, static_cast<std::size_t>(breakLine ? t : t - column));

    switch (target.kind) {
    case TargetKind::CONSOLE:
        if (io.consoleSilent)
            return;
        if (breakLine)
            io.screen.newLine();
        io.screen.putText(blanks);
        return;
    case TargetKind::PRINTER: {
        PrinterStatement statement(io);
        if (breakLine)
            statement.lineEnd();
        statement.text(blanks);
        statement.send(false);
        return;
    }
    case TargetKind::CHANNEL: {
        Channel& ch = outputChannel(io, target.channel);
        if (breakLine)
            storeBytes(ch, LINE_END);
        storeBytes(ch, blanks);
        return;
    }
    }
}

void flushPrinter(TextIo& io) {
    PrinterState& p = io.printer;
    if (p.pending.empty())
        return;
    if (!p.opened) { // bytes are held only once LPT1 is open
        restoreAfterFailure(p, 0);
        return;
    }
    sendHeld(io, p.pending.size());
}

void finishPrintJob(TextIo& io) {
    flushPrinter(io);
    if (!io.printer.opened)
        return;
    io.printer.opened = false;
    io.printer.port->finishJob();
}

void closePrinterAfterBreak(TextIo& io) noexcept {
    PrinterState& p = io.printer;
    p.pending.clear();
    restartCheckpoints(p);
    if (p.port)
        p.port->closeAfterBreak();
    p.opened = false;
}

PrintedReportLock::PrintedReportLock(TextIo& io) : io_(io) {
    flushPrinter(io);
    openPrinter(io);
    io.printer.port->beginReport();
}

PrintedReportLock::~PrintedReportLock() {
    if (io_.printer.port)
        io_.printer.port->endReport();
}

void refuseThePrintersFile(const TextIo& io, const std::string& name) {
    if (!io.printer.port || !io.files)
        return;
    const std::string printerFile = io.printer.port->fileName();
    if (printerFile.empty() || !io.files->isSameFile(name, printerFile))
        return;
    RunError refusal(err::PERMISSION_DENIED);
    refusal.words = "is the printer's file";
    throw refusal;
}

namespace {

void appendDataItem(std::string& out, const DataItem& item) {
    if (const auto* text = std::get_if<std::string_view>(&item)) {
        out.push_back('"');
        out.append(*text);
        out.push_back('"');
    } else {
        appendDataNumber(out, std::get<float>(item));
    }
}

// Writes io.scratch as a whole record, without width test, and the line end.
void writeRecord(TextIo& io, OutputTarget target) {
    switch (target.kind) {
    case TargetKind::CONSOLE:
        if (io.consoleSilent)
            return;
        io.screen.putText(io.scratch);
        io.screen.newLine();
        return;
    case TargetKind::PRINTER: {
        PrinterStatement statement(io);
        statement.text(io.scratch);
        statement.lineEnd();
        statement.send(true);
        return;
    }
    case TargetKind::CHANNEL:
        io.scratch.append(LINE_END);
        storeBytes(outputChannel(io, target.channel), io.scratch);
        return;
    }
}

} // namespace

void writeDataRecord(TextIo& io, OutputTarget target, std::initializer_list<DataItem> items) {
    checkTarget(io, target);
    io.scratch.clear();
    bool first = true;
    for (const DataItem& item : items) {
        if (!first)
            io.scratch.push_back(',');
        first = false;
        appendDataItem(io.scratch, item);
    }
    writeRecord(io, target);
}

void writeDataRecord(TextIo& io, OutputTarget target, std::string_view text, const float* numbers,
                     std::size_t count) {
    checkTarget(io, target);
    io.scratch.clear();
    appendDataItem(io.scratch, DataItem{text});
    for (std::size_t i = 0; i < count; ++i) {
        io.scratch.push_back(',');
        appendDataNumber(io.scratch, numbers[i]);
    }
    writeRecord(io, target);
}

void writeStatus(TextIo& io, int row, std::string_view label, float count, bool lineBreak) {
    if (io.consoleSilent)
        return;
    io.screen.moveCursor(row, 1);
    writeForm(io, OutputTarget::console(), label);
    io.scratch.clear();
    appendNumber(io.scratch, count);
    writeForm(io, OutputTarget::console(), io.scratch);
    if (lineBreak)
        io.screen.newLine();
    refreshDisplay(io);
}

void flushDisplay(TextIo& io) {
    if (io.display)
        io.display->flush(io.screen);
}

// ---- Opening and closing channels.

namespace {

void releaseChannel(Channel& ch) noexcept {
    ch.mode = ChannelMode::CLOSED;
    ch.name.clear();
    ch.input.reset();
    ch.output.reset();
    ch.position = 0;
    ch.filled = 0;
    ch.physicalEnd = false;
    ch.failed = false;
    ch.column = 0;
}

Channel& channelToOpen(TextIo& io, int n, const std::string& name) {
    if (!isValidChannelNumber(n))
        throw RunError(err::BAD_FILE_NUMBER);
    Channel& ch = channelAt(io, n);
    if (ch.mode != ChannelMode::CLOSED)
        throw RunError(err::FILE_ALREADY_OPEN);
    if (name.empty())
        throw RunError(err::BAD_FILE_NUMBER);
    checkFileName(name);
    if (!io.files)
        throw RunError(err::DEVICE_UNAVAILABLE);
    return ch;
}

} // namespace

void openForReading(TextIo& io, int channel, const std::string& name) {
    io.lastFileName = name;
    Channel& ch = channelToOpen(io, channel, name);
    auto file = io.files->openForReading(name);
    releaseChannel(ch);
    ch.input = std::move(file);
    ch.name = name;
    ch.buffer.resize(INPUT_BUFFER_SIZE + INPUT_READ_AHEAD);
    ch.mode = ChannelMode::INPUT;
}

void openForWriting(TextIo& io, int channel, const std::string& name) {
    io.lastFileName = name;
    Channel& ch = channelToOpen(io, channel, name);
    refuseThePrintersFile(io, name);
    for (int other = 1; other <= MAX_CHANNEL; ++other) {
        const Channel& held = channelAt(io, other);
        if (held.mode != ChannelMode::CLOSED && io.files->isSameFile(name, held.name))
            throw RunError(err::FILE_ALREADY_OPEN);
    }
    auto file = io.files->openForWriting(name);
    releaseChannel(ch);
    ch.output = std::move(file);
    ch.name = name;
    ch.buffer.resize(FILE_BLOCK_SIZE);
    ch.mode = ChannelMode::OUTPUT;
}

void closeChannel(TextIo& io, int channel) {
    if (!isValidChannelNumber(channel))
        throw RunError(err::BAD_FILE_NUMBER);
    Channel& ch = channelAt(io, channel);
    if (ch.mode != ChannelMode::OUTPUT || ch.failed) {
        discardChannel(io, channel);
        return;
    }
    try {
        if (ch.filled > 0)
            writeBlock(ch);
        ch.output->commit();
    } catch (...) {
        // Half a file never replaces the earlier one; the channel is free again either way.
        discardChannel(io, channel);
        throw;
    }
    releaseChannel(ch);
}

void discardChannel(TextIo& io, int channel) noexcept {
    if (!isValidChannelNumber(channel))
        return;
    Channel& ch = channelAt(io, channel);
    if (ch.mode == ChannelMode::OUTPUT && ch.output)
        ch.output->discard();
    releaseChannel(ch);
}

void closeAll(TextIo& io) {
    // Every channel and the printer are closed even when one close fails; the first
    // failure is raised afterwards.
    std::exception_ptr firstFailure;
    for (int channel = 1; channel <= MAX_CHANNEL; ++channel) {
        try {
            closeChannel(io, channel);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (io.printer.opened) {
        try {
            flushPrinter(io);
        } catch (const RunError&) {
            // The run is ending: a line the printer no longer takes cannot be printed now.
        }
        io.printer.port->close();
        io.printer.opened = false;
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

bool isChannelOpen(const TextIo& io, int channel) {
    return isValidChannelNumber(channel) && channelAt(io, channel).mode != ChannelMode::CLOSED;
}

void checkFileName(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 32)
            throw RunError(err::BAD_FILE_NAME);
        switch (c) {
        case '"':
        case '+':
        case ',':
        case ';':
        case '<':
        case '=':
        case '>':
        case '[':
        case ']':
        case '|':
        case '*':
        case '?':
            throw RunError(err::BAD_FILE_NAME);
        case ':': {
            const bool afterDriveLetter = i == 1 && ((name[0] >= 'A' && name[0] <= 'Z') ||
                                                     (name[0] >= 'a' && name[0] <= 'z'));
            if (!afterDriveLetter)
                throw RunError(err::BAD_FILE_NAME);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace logtally
