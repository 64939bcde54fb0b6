// Reading from input channels: data-file items, whole log lines and the end-of-file test.
// All readers share one view of the file: bytes come from the channel's buffer, a byte "put
// back" is the read position left where it is, NUL bytes are dropped and a 1Ah byte is the end
// of the file (it is never consumed, so once reached the file stays ended).
#include "logtally/textio/text_io.h"

#include "logtally/textio/run_error.h"
#include "logtally/textio/text.h"
#include "logtally/textio/text_to_number.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace logtally {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char NUL = '\0';
constexpr char END_OF_FILE_MARK = '\x1A';
constexpr int AT_END = -1;

// The smallest magnitude that no longer rounds to a finite single-precision value: half an
// ulp above the largest float. A data-file number this large cannot be held, so it is the
// overflow error that the numeric conversion gives for values beyond its own range.
constexpr double FLOAT_OVERFLOW_LIMIT = 0x1.ffffffp+127;

Channel &openChannel(TextIo &io, int channel) {
    if (channel < 1 || channel > MAX_CHANNEL)
        throw RunError(err::BAD_FILE_NUMBER);
    Channel &ch = io.channels[static_cast<std::size_t>(channel)];
    if (ch.mode == ChannelMode::CLOSED)
        throw RunError(err::BAD_FILE_NUMBER);
    return ch;
}

// Reading an item or a line from a channel that is being written is "input past end".
Channel &channelForReading(TextIo &io, int channel) {
    Channel &ch = openChannel(io, channel);
    if (ch.mode != ChannelMode::INPUT)
        throw RunError(err::INPUT_PAST_END);
    assert(ch.input && "an input channel has a file to read");
    return ch;
}

// Called only once every buffered byte is consumed, so the whole buffer can be reused.
bool refill(Channel &ch) {
    if (ch.physicalEnd)
        return false;
    if (ch.buffer.empty())
        ch.buffer.resize(INPUT_BUFFER_SIZE);
    const std::size_t got = ch.input->read(ch.buffer.data(), ch.buffer.size());
    assert(got <= ch.buffer.size() && "read stores no more than it was offered");
    ch.position = 0;
    ch.filled = got;
    if (got == 0) {
        ch.physicalEnd = true;
        return false;
    }
    return true;
}

// The next byte (0 to 255) without consuming it, or AT_END at the physical end or at 1Ah.
int peekByte(Channel &ch) {
    if (ch.position == ch.filled && !refill(ch))
        return AT_END;
    const char c = ch.buffer[ch.position];
    if (c == END_OF_FILE_MARK)
        return AT_END;
    return static_cast<unsigned char>(c);
}

void skipBlanks(Channel &ch) {
    while (peekByte(ch) == ' ')
        ++ch.position;
}

// Texts never grow beyond MAX_TEXT_LENGTH: the first bytes are kept, the rest of an over-long
// item or line is read and dropped, so the next read still starts after its end.
void appendUpToLimit(std::string &to, const char *from, std::size_t count) {
    to.append(from, std::min(count, MAX_TEXT_LENGTH - to.size()));
}

void appendUpToLimit(std::string &to, char c) {
    if (to.size() < MAX_TEXT_LENGTH)
        to.push_back(c);
}

// The separator after an item that did not end at a comma: blanks, then a comma, or a CR
// with one LF after it. Any other byte is left to start the next item.
void skipSeparator(Channel &ch) {
    skipBlanks(ch);
    const int next = peekByte(ch);
    if (next == ',') {
        ++ch.position;
    } else if (next == CR) {
        ++ch.position;
        if (peekByte(ch) == LF)
            ++ch.position;
    }
}

enum class ItemKind { TEXT, NUMBER };

// Collects the next item and consumes its separator. A quoted text item leaves only what lay
// between its quotes in raw and returns true; otherwise raw holds the item's bytes as they
// are to be converted.
bool collectItem(Channel &ch, ItemKind kind, std::string &raw) {
    skipBlanks(ch);
    int c = peekByte(ch);
    if (c == AT_END)
        throw RunError(err::INPUT_PAST_END);

    if (kind == ItemKind::TEXT && c == '"') {
        ++ch.position;
        for (c = peekByte(ch); c != AT_END && c != '"'; c = peekByte(ch)) {
            ++ch.position;
            if (c != NUL)
                appendUpToLimit(raw, static_cast<char>(c));
        }
        if (c == AT_END)
            return true; // the file's end closes the quote; there is no separator
        ++ch.position;
        skipSeparator(ch);
        return true;
    }

    // A CR right after an LF does not end the item; dropped NUL bytes do not stand between
    // the two.
    bool afterLf = false;
    for (;; c = peekByte(ch)) {
        if (c == AT_END)
            return false;
        ++ch.position;
        switch (c) {
        case ',':
            return false;
        case CR:
            if (afterLf) {
                afterLf = false;
                continue;
            }
            if (peekByte(ch) == LF)
                ++ch.position;
            return false;
        case ' ':
            if (kind == ItemKind::NUMBER) {
                skipSeparator(ch);
                return false;
            }
            break;
        case NUL:
            continue;
        case LF:
            afterLf = true;
            if (kind == ItemKind::NUMBER)
                appendUpToLimit(raw, LF); // the numeric conversion skips it
            continue;
        default:
            break;
        }
        afterLf = false;
        appendUpToLimit(raw, static_cast<char>(c));
    }
}

bool isLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == LF;
}

// An unquoted text item: leading blanks, tabs and LF go; a double quote then opens a text
// that runs to the next quote or the end; otherwise trailing blanks (not tabs) go.
std::string convertTextItem(const std::string &raw) {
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

bool isLineStop(char c) {
    return c == CR || c == NUL || c == END_OF_FILE_MARK;
}

// The first byte in [p, end) that the line reader must act on: CR (a possible line end), NUL
// (dropped) or 1Ah (the end). Eight bytes are tested at a time for any byte below 1Bh, the
// range that holds all three; only then are that word's candidates looked at. In a log line
// the first candidate is nearly always the CR that ends it.
const char *findLineStop(const char *p, const char *end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ONES = 0x0101010101010101;
        constexpr std::uint64_t HIGHS = 0x8080808080808080;
        constexpr std::uint64_t LIMIT = ONES * 0x1B;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // The lowest flagged byte is exactly the first one below 1Bh; flags above it may
            // be borrow artefacts, which the exact test below sorts out.
            std::uint64_t below = (word - LIMIT) & ~word & HIGHS;
            while (below != 0) {
                const auto index = static_cast<unsigned>(std::countr_zero(below)) / 8;
                if (isLineStop(p[index]))
                    return p + index;
                below &= below - 1;
            }
            p += 8;
        }
    }
    while (p < end && !isLineStop(*p))
        ++p;
    return p;
}

} // namespace

bool atEndOfFile(TextIo &io, int channel) {
    Channel &ch = openChannel(io, channel);
    if (ch.mode != ChannelMode::INPUT)
        throw RunError(err::BAD_FILE_MODE);
    return peekByte(ch) == AT_END;
}

std::string readTextItem(TextIo &io, int channel) {
    Channel &ch = channelForReading(io, channel);
    std::string raw;
    if (collectItem(ch, ItemKind::TEXT, raw))
        return raw;
    return convertTextItem(raw);
}

float readNumberItem(TextIo &io, int channel) {
    Channel &ch = channelForReading(io, channel);
    std::string raw;
    collectItem(ch, ItemKind::NUMBER, raw);
    const double value = textToNumber(raw);
    if (!(std::fabs(value) < FLOAT_OVERFLOW_LIMIT))
        throw RunError(err::OVERFLOW);
    return static_cast<float>(value);
}

// The log pass calls this once per line, so a line is taken in runs between the bytes that
// need a decision, appended into the caller's string (whose storage is reused line after line).
void readWholeLine(TextIo &io, int channel, std::string &line) {
    Channel &ch = channelForReading(io, channel);
    line.clear();
    if (peekByte(ch) == AT_END)
        throw RunError(err::INPUT_PAST_END);

    // An LF kept in the line makes a CR right after it an ordinary byte of the line; dropped
    // NUL bytes do not stand between the two.
    bool afterLf = false;
    for (;;) {
        if (ch.position == ch.filled && !refill(ch))
            return; // the physical end ends the last line
        const char *base = ch.buffer.data();
        const char *from = base + ch.position;
        const char *stop = findLineStop(from, base + ch.filled);
        if (stop != from) {
            appendUpToLimit(line, from, static_cast<std::size_t>(stop - from));
            afterLf = stop[-1] == LF;
        }
        ch.position = static_cast<std::size_t>(stop - base);
        if (ch.position == ch.filled)
            continue;
        if (*stop == END_OF_FILE_MARK)
            return;
        ++ch.position;
        if (*stop == NUL)
            continue;
        if (afterLf) {
            appendUpToLimit(line, CR);
            afterLf = false;
            continue;
        }
        if (peekByte(ch) == LF)
            ++ch.position;
        return;
    }
}

} // namespace logtally
