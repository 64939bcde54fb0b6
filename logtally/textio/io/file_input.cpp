// Reading from input channels: data-file items, whole log lines and the end-of-file test.
// All readers share one view of the file: bytes come from the channel's buffer, and a byte
// "put back" is the read position left where it is. NUL bytes are dropped and a 1Ah byte ends
// the file for every reader alike, so both rules are applied once, to each chunk as it is read,
// and the buffer never holds either byte.
#include "logtally/textio/io/file_input.h"

#include "logtally/textio/forms/text.h"
#include "logtally/textio/forms/text_to_number.h"
#include "logtally/textio/run_error.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace logtally {

namespace {

constexpr char CR = LINE_END_CR;
constexpr char LF = LINE_END_LF;
constexpr char NUL = '\0';
constexpr char END_OF_FILE_MARK = '\x1A';
constexpr int AT_END = -1;

// The smallest magnitude that no longer rounds to a finite single-precision value: half an
// ulp above the largest float. A data-file number this large cannot be held, so it is the
// overflow error that the numeric conversion gives for values beyond its own range.
constexpr double FLOAT_OVERFLOW_LIMIT = 0x1.ffffffp+127;

Channel& openChannel(TextIo& io, int channel) {
    if (channel < 1 || channel > MAX_CHANNEL)
        throw RunError(err::BAD_FILE_NUMBER);
    Channel& ch = io.channels[static_cast<std::size_t>(channel)];
    if (ch.mode == ChannelMode::CLOSED)
        throw RunError(err::BAD_FILE_NUMBER);
    return ch;
}

// Reading an item or a line from a channel that is being written is "input past end".
Channel& channelForReading(TextIo& io, int channel) {
    Channel& ch = openChannel(io, channel);
    if (ch.mode != ChannelMode::INPUT)
        throw RunError(err::INPUT_PAST_END);
    assert(ch.input && "an input channel has a file to read");
    return ch;
}

// Drops the NUL bytes of data[0, size) in place and returns the size that is left.
std::size_t dropNulBytes(char* data, std::size_t size) {
    char* const end = data + size;
    auto* nul = static_cast<char*>(std::memchr(data, NUL, size));
    if (nul == nullptr)
        return size;
    char* to = nul;
    for (const char* from = nul + 1; from < end;) {
        const auto* next =
            static_cast<const char*>(std::memchr(from, NUL, static_cast<std::size_t>(end - from)));
        const char* runEnd = next == nullptr ? end : next;
        const auto run = static_cast<std::size_t>(runEnd - from);
        std::memmove(to, from, run);
        to += run;
        from = runEnd + 1;
    }
    return static_cast<std::size_t>(to - data);
}

// Called only once every buffered byte is consumed, so the whole buffer can be reused. A 1Ah
// byte cuts the chunk there and ends the file: nothing after it is ever read.
bool refill(Channel& ch) {
    assert(ch.position == ch.filled && "no unread byte is overwritten");
    if (ch.buffer.empty())
        ch.buffer.resize(INPUT_BUFFER_SIZE + INPUT_READ_AHEAD);
    assert(ch.buffer.size() > INPUT_READ_AHEAD && "room for a read besides the read-ahead");
    const std::size_t capacity = ch.buffer.size() - INPUT_READ_AHEAD;
    ch.position = 0;
    ch.filled = 0;
    while (!ch.physicalEnd) {
        char* data = ch.buffer.data();
        std::size_t got = ch.input->read(data, capacity);
        assert(got <= capacity && "read stores no more than it was offered");
        if (got == 0) {
            ch.physicalEnd = true;
            break;
        }
        if (const void* mark = std::memchr(data, END_OF_FILE_MARK, got)) {
            got = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
            ch.physicalEnd = true;
        }
        ch.filled = dropNulBytes(data, got);
        // Line ends after the bytes: a search of one block from any buffered byte stops
        // within it when the buffer ends there, whatever an earlier read left.
        std::memset(data + ch.filled, LINE_END_CR, INPUT_READ_AHEAD);
        if (ch.filled > 0)
            return true;
    }
    return false;
}

// The next byte (0 to 255) without consuming it, or AT_END once the file has ended.
int peekByte(Channel& ch) {
    if (ch.position == ch.filled && !refill(ch))
        return AT_END;
    return static_cast<unsigned char>(ch.buffer[ch.position]);
}

void skipBlanks(Channel& ch) {
    while (peekByte(ch) == ' ')
        ++ch.position;
}

// Texts never grow beyond MAX_TEXT_LENGTH: the first bytes are kept, the rest of an over-long
// item or line is read and dropped, so the next read still starts after its end.
void appendUpToLimit(std::string& to, const char* from, std::size_t count) {
    to.append(from, std::min(count, MAX_TEXT_LENGTH - to.size()));
}

void appendUpToLimit(std::string& to, char c) {
    if (to.size() < MAX_TEXT_LENGTH)
        to.push_back(c);
}

// After the byte that ended a line (or an unquoted item): the other byte of a CR LF or an LF
// CR pair belongs to the same line end; anything else begins what follows.
void skipLineEndPartner(Channel& ch, char ended) {
    const int next = peekByte(ch);
    if (next != AT_END && isLineEndPair(ended, static_cast<char>(next)))
        ++ch.position;
}

// The separator after an item that did not end at a comma: blanks, then a comma, or a line
// end (CR LF, LF CR, or a lone CR or LF). Any other byte is left to start the next item.
void skipSeparator(Channel& ch) {
    skipBlanks(ch);
    const int next = peekByte(ch);
    if (next == ',') {
        ++ch.position;
    } else if (next == CR || next == LF) {
        ++ch.position;
        skipLineEndPartner(ch, static_cast<char>(next));
    }
}

enum class ItemKind { TEXT, NUMBER };

// Collects the next item and consumes its separator. A quoted text item leaves only what lay
// between its quotes in raw and returns true; otherwise raw holds the item's bytes as they
// are to be converted.
bool collectItem(Channel& ch, ItemKind kind, std::string& raw) {
    skipBlanks(ch);
    int c = peekByte(ch);
    if (c == AT_END)
        throw RunError(err::INPUT_PAST_END);

    if (kind == ItemKind::TEXT && c == '"') {
        ++ch.position;
        for (c = peekByte(ch); c != AT_END && c != '"'; c = peekByte(ch)) {
            ++ch.position;
            appendUpToLimit(raw, static_cast<char>(c));
        }
        if (c == AT_END)
            return true; // the file's end closes the quote; there is no separator
        ++ch.position;
        skipSeparator(ch);
        return true;
    }

    for (;; c = peekByte(ch)) {
        if (c == AT_END)
            return false;
        ++ch.position;
        switch (c) {
        case ',':
            return false;
        case CR:
        case LF:
            skipLineEndPartner(ch, static_cast<char>(c));
            return false;
        case ' ':
            if (kind == ItemKind::NUMBER) {
                skipSeparator(ch);
                return false;
            }
            break;
        default:
            break;
        }
        appendUpToLimit(raw, static_cast<char>(c));
    }
}

bool isLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == LF;
}

// An unquoted text item: leading blanks, tabs and LF go; a double quote then opens a text
// that runs to the next quote or the end; otherwise trailing blanks (not tabs) go.
std::string convertTextItem(const std::string& raw) {
    std::size_t from = 0;
    while (from < raw.size() && isLeadingSpace(raw[from]))
        ++from;
    if (from < raw.size() && raw[from] == '"') {
        const std::size_t close = raw.find('"', from + 1);
        const std::size_t stop = close == std::string::npos ? raw.size() : close;
        return raw.substr(from + 1, stop - from - 1);
    }
    std::size_t to = raw.size();
    while (to > from && raw[to - 1] == ' ')
        --to;
    return raw.substr(from, to - from);
}

} // namespace

bool atEndOfFile(TextIo& io, int channel) {
    Channel& ch = openChannel(io, channel);
    if (ch.mode != ChannelMode::INPUT)
        throw RunError(err::BAD_FILE_MODE);
    return peekByte(ch) == AT_END;
}

std::string readTextItem(TextIo& io, int channel) {
    Channel& ch = channelForReading(io, channel);
    std::string raw;
    if (collectItem(ch, ItemKind::TEXT, raw))
        return raw;
    return convertTextItem(raw);
}

float readNumberItem(TextIo& io, int channel) {
    Channel& ch = channelForReading(io, channel);
    std::string raw;
    collectItem(ch, ItemKind::NUMBER, raw);
    const double value = textToNumber(raw);
    if (!(std::fabs(value) < FLOAT_OVERFLOW_LIMIT))
        throw RunError(err::OVERFLOW);
    return static_cast<float>(value);
}

// The buffer holds neither NUL nor 1Ah, so the only bytes that need a decision are CR and LF:
// a line is one search for the first of them and one append into the caller's string, whose
// storage is reused line after line. The line ends at its first line-end byte; the other byte
// of a pair, possibly in the next chunk, goes with it.
void readWholeLine(TextIo& io, int channel, std::string& line) {
    Channel& ch = channelForReading(io, channel);
    line.clear();
    if (peekByte(ch) == AT_END)
        throw RunError(err::INPUT_PAST_END);
    for (;;) {
        if (ch.position == ch.filled && !refill(ch))
            return; // the file's end ends the last line
        const char* base = ch.buffer.data();
        const char* from = base + ch.position;
        const char* end = findLineEnd(from, ch.filled - ch.position);
        const char* stop = end == nullptr ? base + ch.filled : end;
        appendUpToLimit(line, from, static_cast<std::size_t>(stop - from));
        ch.position = static_cast<std::size_t>(stop - base);
        if (end == nullptr)
            continue;
        const char ended = *end; // the buffer may be refilled to look for its partner
        ++ch.position;
        skipLineEndPartner(ch, ended);
        return;
    }
}

} // namespace logtally
