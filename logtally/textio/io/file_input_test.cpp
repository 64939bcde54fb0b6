/*
 * Tests the reading side of text channels: items, whole lines, the end test, lines taken straight
 * from the buffer and the search for a line end. InputUnderTest puts a ChunkedFile behind channel
 * 1, and the table and random tests read the same bytes through several Feeds, because the result
 * must not depend on where one read stops and the next begins. The tables spell out the expected
 * items and lines; for random bytes modelLines works out the lines, and readAll turns a mixed run
 * of operations into one string that is compared between feeds. Reading uses an input up, so each
 * feed gets a fresh one.
 */
#include "logtally/textio/io/file_input.h"

#include "logtally/textio/forms/text.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace logtally {
namespace {

using namespace std::string_literals;

// In the table for findLineEnd this stands both for "put no line end in" and for "expect none to
// be found".
constexpr std::size_t NONE = std::string::npos;
using namespace std::string_view_literals;

// A file that hands out at most `chunk` bytes per read, so a small chunk puts a buffer
// boundary between every pair of bytes.
class ChunkedFile : public InputFile {
public:
    // The counter belongs to the caller and is held by reference, so it can still be read after
    // the file has moved into a channel; it must outlive the last read.
    ChunkedFile(std::string bytes, std::size_t chunk, int& reads)
        : data_(std::move(bytes)), chunk_(chunk), reads_(reads) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // Counts the read that returns 0 at the end as well, which the limit in
        // FileIsReadInLargeChunks allows for.
        ++reads_;
        // The smallest of the room offered, the chunk and what is left. With "AB" and chunk 1 the
        // reads return 1, 1 and then 0, and 0 is how the reader learns that the file has ended.
        const std::size_t n = std::min({size, chunk_, data_.size() - position_});
        data_.copy(buffer, n, position_);
        position_ += n;
        return n;
    }

private:
    std::string data_;
    std::size_t chunk_;
    // Bytes handed out so far. It never passes data_.size(), so the subtraction in read cannot
    // wrap around.
    std::size_t position_ = 0;
    int& reads_;
};

// One way of cutting the input into reads: by what the file gives at a time, by the room in the
// channel's buffer, or by neither.
struct Feed {
    std::size_t chunk;
    std::size_t presetBuffer; // bytes a read may fill; 0: the reader sizes the buffer itself
};

// 1048576 bytes, more than the longest input here, so the file never cuts a read short and the
// size the reader asks for decides.
constexpr std::size_t WHOLE = 1 << 20;
// The small chunks split pairs such as CR LF between two reads. The last feed gets its boundaries
// from a buffer of 5 bytes instead, so the reader has to refill the buffer in the middle of items
// and lines.
constexpr Feed FEEDS[] = {{1, 0}, {2, 0}, {3, 0}, {7, 0}, {WHOLE, 0}, {WHOLE, 5}};

constexpr int IN = 1;

// Channel 1 opened for input on the given bytes.
struct InputUnderTest {
    // Fills in the channel by hand instead of calling openForReading, so that the chunk size and
    // the buffer size can be chosen.
    InputUnderTest(std::string bytes, Feed feed = {WHOLE, 0}) {
        Channel& ch = io.channels[IN];
        ch.mode = ChannelMode::INPUT;
        ch.input = std::make_unique<ChunkedFile>(std::move(bytes), feed.chunk, reads);
        // The read-ahead room comes on top of the bytes a read may fill: a preset of 5 gives a
        // buffer of 5 + INPUT_READ_AHEAD. Without the addition the feed would not have the size it
        // names.
        if (feed.presetBuffer != 0)
            ch.buffer.resize(feed.presetBuffer + INPUT_READ_AHEAD);
    }
    TextIo io;
    // The file inside io refers to this counter, so the object has to stay where it was built.
    int reads = 0;
};

std::string feedName(const Feed& feed) {
    return "chunk " + std::to_string(feed.chunk) + ", buffer " + std::to_string(feed.presetBuffer);
}

using testing::errorOf;

// ---------------------------------------------------------------------------------------
// Items: a text item is expected where the table has a string, a number item where it has a
// float.

using Item = std::variant<std::string, float>;

// The kind of each expected item also picks the function that reads it, so the same bytes can
// appear twice: "1 2,3" is three numbers, or the two texts "1 2" and "3".
struct ItemCase {
    const char* name;
    std::string bytes;
    std::vector<Item> items;
    bool endAfter; // atEndOfFile once the items are read
};

// Two spellings matter here. Bytes with a NUL need the s suffix, since a plain literal would stop
// at the NUL. A literal is split after \x1A when a hex digit follows, since the escape would
// swallow it. As for the rules, ",," holds two empty items and not three, because nothing follows
// the last comma. In "1\r\n\n2" the CR takes only one LF with it, so the second LF ends an empty
// item, which reads as 0.
const std::vector<ItemCase> ITEM_CASES = {
    {"data record", "\"W1ABC\",12,3.5\r\n\"NEXT\"\r\n", {"W1ABC"s, 12.0f, 3.5f, "NEXT"s}, true},
    {"line end separates like a comma", "7\r\n8\r\n", {7.0f, 8.0f}, true},
    {"blank ends a number", "1 2,3", {1.0f, 2.0f, 3.0f}, true},
    {"blank belongs to a text", "1 2,3", {"1 2"s, "3"s}, true},
    {"quoted comma", "\"A,B\"", {"A,B"s}, true},
    {"two commas as texts", ",,", {""s, ""s}, true},
    {"two commas as numbers", ",,", {0.0f, 0.0f}, true},
    {"word as number", "START\r\n", {0.0f}, true},
    {"word as text", "START\r\n", {"START"s}, true},
    {"quoted text as number", "\"START\",5", {0.0f, 5.0f}, true},
    {"trailing text after number", "12AB,3", {12.0f, 3.0f}, true},
    {"1Ah ends the file",
     "12,\x1A"
     "34",
     {12.0f},
     true},
    {"1Ah closes a quote",
     "\"AB\x1A"
     "CD\"",
     {"AB"s},
     true},
    {"rest of line stays", "\"W1ABC\",12\r\n", {"W1ABC"s}, false},

    // Separators.
    {"blanks then comma", "1  ,2", {1.0f, 2.0f}, true},
    {"blanks then line end", "1 \r\n2", {1.0f, 2.0f}, true},
    {"other byte after blank is put back", "1 X", {1.0f, 0.0f}, true},
    {"byte after closing quote starts next item", "\"AB\"CD,E", {"AB"s, "CD"s, "E"s}, true},
    {"blanks around quoted", "  \"AB\"  ,X", {"AB"s, "X"s}, true},
    {"empty line is an empty item", "7\r\n\r\n8", {7.0f, 0.0f, 8.0f}, true},
    {"lone CR", "A\rB", {"A"s, "B"s}, true},
    {"only one LF after CR, as number", "1\r\n\n2", {1.0f, 0.0f, 2.0f}, true},
    {"only one LF after CR, as text", "1\r\n\n2", {"1"s, ""s, "2"s}, true},

    // Text conversion.
    {"trailing blanks removed", "AB  ,C", {"AB"s, "C"s}, true},
    {"tabs: leading skipped, trailing kept", "\tAB\t,C", {"AB\t"s, "C"s}, true},
    {"quote after tab", "\t\"AB\"C,D", {"AB"s, "D"s}, true},
    {"file end closes quote", "\"unclosed", {"unclosed"s}, true},
    {"quoted across line end", "\"A\r\nB\",C", {"A\r\nB"s, "C"s}, true},
    {"empty quoted", "\"\",X", {""s, "X"s}, true},

    // Unix, old Mac and mixed line ends: each of CR LF, CR, LF and LF CR ends one item.
    {"lone LF ends a text", "A\nB\r\nC", {"A"s, "B"s, "C"s}, true},
    {"lone LF ends a number", "7\n8\n", {7.0f, 8.0f}, true},
    {"LF CR is one line end, as text", "A\n\rB,C", {"A"s, "B"s, "C"s}, true},
    {"LF CR is one line end, as number", "1\n\r2\r\n3", {1.0f, 2.0f, 3.0f}, true},
    {"CR after an LF CR pair ends an empty item", "A\n\r\rB", {"A"s, ""s, "B"s}, true},
    {"LF after an LF CR pair ends an empty item", "1\n\r\n2", {1.0f, 0.0f, 2.0f}, true},
    {"CR after a CR LF pair ends an empty item", "1\r\n\r2", {1.0f, 0.0f, 2.0f}, true},
    {"LF after a quoted item", "\"A\"\n\"B\"\n5", {"A"s, "B"s, 5.0f}, true},
    {"LF CR after a quoted item", "\"A\"\n\r\"B\"\n\r", {"A"s, "B"s}, true},
    {"blanks then LF after a quoted item", "\"A\"  \nB", {"A"s, "B"s}, true},
    {"blanks then LF after a number", "1 \n2", {1.0f, 2.0f}, true},
    {"blanks then LF CR after a number", "1  \n\r2", {1.0f, 2.0f}, true},
    {"quoted across LF and LF CR", "\"A\nB\n\rC\",D", {"A\nB\n\rC"s, "D"s}, true},
    {"Unix data record", "\"W1ABC\",12,3.5\n\"NEXT\"\n", {"W1ABC"s, 12.0f, 3.5f, "NEXT"s}, true},
    {"old Mac data record", "\"W1ABC\",12,3.5\r\"NEXT\"\r", {"W1ABC"s, 12.0f, 3.5f, "NEXT"s}, true},
    {"NUL dropped", "A\0B,\"C\0D\""s, {"AB"s, "CD"s}, true},
    {"NUL dropped in number",
     "1\0"
     "2,3"s,
     {12.0f, 3.0f},
     true},
    {"NUL between LF and CR", "A\n\0\rB,C"s, {"A"s, "B"s, "C"s}, true},

    // Single precision.
    {"rounded to float", "0.1,16777217,-2.5E-3", {0.1f, 16777216.0f, -0.0025f}, true},
    {"largest float", "3.4E38", {3.4e38f}, true},

    // Longer than the text limit: the first bytes are kept, the rest of the item skipped.
    {"long unquoted item",
     std::string(40000, 'x') + ",7",
     {std::string(MAX_TEXT_LENGTH, 'x'), "7"s},
     true},
    {"long quoted item",
     "\"" + std::string(40000, 'y') + "\",7",
     {std::string(MAX_TEXT_LENGTH, 'y'), "7"s},
     true},
    {"long run of blanks before a number", std::string(40000, ' ') + "5", {5.0f}, true},
    {"item of 300 bytes", std::string(300, 'z') + "\r\n", {std::string(300, 'z')}, true},
};

TEST(ItemReading, ReadsItemsWhateverTheBufferBoundaries) {
    for (const auto& c : ITEM_CASES) {
        for (const auto& feed : FEEDS) {
            SCOPED_TRACE(std::string(c.name) + ", " + feedName(feed));
            InputUnderTest in{c.bytes, feed};
            for (std::size_t i = 0; i < c.items.size(); ++i) {
                SCOPED_TRACE("item " + std::to_string(i + 1));
                // The float alternative is compared exactly, so the reader has to round to the
                // same float as the compiler does for the literal.
                if (const auto* text = std::get_if<std::string>(&c.items[i]))
                    EXPECT_EQ(readTextItem(in.io, IN), *text);
                else
                    EXPECT_EQ(readNumberItem(in.io, IN), std::get<float>(c.items[i]));
            }
            // False in the one case that stops in the middle of a line: the 12 after "W1ABC" is
            // still unread.
            EXPECT_EQ(atEndOfFile(in.io, IN), c.endAfter);
            if (c.endAfter) {
                // Both kinds of read must fail at the end, one after the other, so the first
                // failure must not leave the channel in a state where the second finds something.
                EXPECT_EQ(errorOf([&] { readTextItem(in.io, IN); }), err::INPUT_PAST_END);
                EXPECT_EQ(errorOf([&] { readNumberItem(in.io, IN); }), err::INPUT_PAST_END);
            }
        }
    }
}

TEST(ItemReading, NextReadStartsOnTheNextLine) {
    InputUnderTest in{"\"W1ABC\",12,3.5\r\nSECOND LINE\r\n"};
    EXPECT_EQ(readTextItem(in.io, IN), "W1ABC");
    EXPECT_EQ(readNumberItem(in.io, IN), 12.0f);
    EXPECT_EQ(readNumberItem(in.io, IN), 3.5f);
    std::string line;
    // The read of 3.5 has to consume the CR LF behind it. If it left the line end in place, this
    // line would come back empty instead of being the second one.
    readWholeLine(in.io, IN, line);
    EXPECT_EQ(line, "SECOND LINE");
}

TEST(ItemReading, NothingLeftIsInputPastEnd) {
    // The sv suffix keeps all four bytes of "\0 \0 "; as a plain literal it would end at the first
    // NUL and repeat the empty file.
    constexpr struct {
        const char* name;
        std::string_view bytes;
    } CASES[] = {{"empty file", ""},
                 {"only blanks", "   "},
                 {"only 1Ah", "\x1A"},
                 {"NUL bytes and blanks", "\0 \0 "sv},
                 {"blanks before 1Ah", "  \x1A"
                                       "7"}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        InputUnderTest text{std::string(c.bytes)};
        EXPECT_EQ(errorOf([&] { readTextItem(text.io, IN); }), err::INPUT_PAST_END);
        // A second input, because the failed text read may already have used up the blanks of the
        // first.
        InputUnderTest number{std::string(c.bytes)};
        EXPECT_EQ(errorOf([&] { readNumberItem(number.io, IN); }), err::INPUT_PAST_END);
    }
}

TEST(ItemReading, NumberBeyondSinglePrecisionOverflows) {
    // The largest float is about 3.4028E38, so 3.5E38 is just too big, while 3.4E38 in ITEM_CASES
    // still fits. 1D300 fits a double, so the limit has to be that of the float; it also shows
    // that D introduces an exponent, as otherwise the item would read as 1.
    for (const char* bytes : {"1E39", "-1E39", "3.5E38", "1D300"}) {
        SCOPED_TRACE(bytes);
        InputUnderTest in{bytes};
        EXPECT_EQ(errorOf([&] { readNumberItem(in.io, IN); }), err::OVERFLOW);
    }
}

// ---------------------------------------------------------------------------------------
// Lines.

struct LineCase {
    const char* name;
    std::string bytes;
    // All the lines of the file in order: after the last of them the end test must be true.
    std::vector<std::string> lines;
};

// A line end is one byte or a pair of two different ones, paired from the left. In "A\n\n\rB" the
// first LF is followed by another LF, so it ends "A" alone; the second LF pairs with the CR and
// ends an empty line; then comes "B". NULs are dropped before pairing, so LF NUL CR is still one
// line end. A line end at the end of the file does not start another line.
const std::vector<LineCase> LINE_CASES = {
    {"CR LF lines", "A\r\nB\r\n", {"A", "B"}},
    {"last line without line end", "A\r\nlast line", {"A", "last line"}},
    {"blanks, commas and quotes are ordinary", "\"W1ABC\",12, 3.5 \r\n", {"\"W1ABC\",12, 3.5 "}},
    {"empty lines", "\r\n\r\n", {"", ""}},
    {"lone CRs", "A\rB\r", {"A", "B"}},
    {"byte after CR put back", "A\r\r\nB", {"A", "", "B"}},
    {"one LF consumed after CR", "A\r\n\nB\r\n", {"A", "", "B"}},
    {"lone LFs", "A\nB\n", {"A", "B"}},
    {"LF LF is an empty line", "A\n\nB", {"A", "", "B"}},
    {"LF CR is one line end", "A\n\rB\n\r", {"A", "B"}},
    {"pairs taken left to right", "A\n\n\rB\r\n", {"A", "", "B"}},
    {"LF CR then LF", "A\n\r\nB\r\nC\r\n", {"A", "", "B", "C"}},
    {"LF CR then CR", "A\n\r\rB", {"A", "", "B"}},
    {"CR LF then CR", "A\r\n\rB", {"A", "", "B"}},
    {"all four mixed", "A\r\nB\nC\rD\n\rE", {"A", "B", "C", "D", "E"}},
    {"LF at file end", "A\n", {"A"}},
    {"NUL dropped", "A\0B\r\n\0\0"s, {"AB"}}, // nothing is left after the line end
    {"NUL between LF and CR", "A\n\0\rB\r\n"s, {"A", "B"}},
    {"NUL between CR and LF", "A\r\0\nB"s, {"A", "B"}},
    {"chunks of nothing but NUL", "A\r\n" + std::string(20, '\0') + "B", {"A", "B"}},
    {"1Ah ends the file mid-line",
     "AB\x1A"
     "CD\r\n",
     {"AB"}},
    {"1Ah after line end", "A\r\n\x1A\r\n", {"A"}},
    {"1Ah right after CR",
     "A\r\x1A"
     "B",
     {"A"}},
    {"1Ah only", "\x1A", {}},
    {"empty file", "", {}},
    {"tabs and high bytes", "a\tb\xE9\x1B\x0C\x80\xFF\r\n", {"a\tb\xE9\x1B\x0C\x80\xFF"}},
    {"300-byte line", std::string(300, 'q') + "\r\n", {std::string(300, 'q')}},
    {"exactly the text limit",
     std::string(MAX_TEXT_LENGTH, 'x') + "\r\nNEXT",
     {std::string(MAX_TEXT_LENGTH, 'x'), "NEXT"}},
    {"40000-byte line",
     std::string(40000, 'x') + "\r\nNEXT",
     {std::string(MAX_TEXT_LENGTH, 'x'), "NEXT"}},
    {"LF CR after the skipped part",
     std::string(40000, 'x') + "\n\rB\r\nNEXT",
     {std::string(MAX_TEXT_LENGTH, 'x'), "B", "NEXT"}},
    {"100-byte Unix lines",
     std::string(100, 'u') + "\n" + std::string(100, 'v') + "\n",
     {std::string(100, 'u'), std::string(100, 'v')}},
    {"no line ends at all", std::string(100000, 'w'), {std::string(MAX_TEXT_LENGTH, 'w')}},
};

TEST(LineReading, ReadsLinesWhateverTheBufferBoundaries) {
    for (const auto& c : LINE_CASES) {
        for (const auto& feed : FEEDS) {
            SCOPED_TRACE(std::string(c.name) + ", " + feedName(feed));
            InputUnderTest in{c.bytes, feed};
            std::vector<std::string> lines;
            // The old contents must be replaced: a reader that appended to the string would show
            // them in the first line.
            std::string line = "left over from before";
            // Stops at one line more than expected. That is enough to make the comparison fail,
            // and a reader that makes no progress cannot loop for ever.
            while (!atEndOfFile(in.io, IN) && lines.size() <= c.lines.size()) {
                readWholeLine(in.io, IN, line);
                lines.push_back(line);
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(errorOf([&] { readWholeLine(in.io, IN, line); }), err::INPUT_PAST_END);
        }
    }
}

TEST(LineReading, EndTestConsumesNothing) {
    // With one byte per read, the end test has to fetch a byte to know that the file goes on. That
    // byte must still be there for readWholeLine, or the line would be "B".
    InputUnderTest in{"AB", {1, 0}};
    EXPECT_FALSE(atEndOfFile(in.io, IN));
    EXPECT_FALSE(atEndOfFile(in.io, IN));
    std::string line;
    readWholeLine(in.io, IN, line);
    EXPECT_EQ(line, "AB");
    EXPECT_TRUE(atEndOfFile(in.io, IN));
    EXPECT_TRUE(atEndOfFile(in.io, IN));
}

TEST(LineReading, FileIsReadInLargeChunks) {
    std::string log;
    for (int i = 0; i < 2000; ++i)
        log += "C 1221230 L W1ABC-1 Connect from W1ABC-1 on port 2 via ax25\r\n";
    // The default feed sets no limit of its own, so the number of reads depends only on how much
    // the reader asks for.
    InputUnderTest in{log};
    std::string line;
    int lines = 0;
    while (!atEndOfFile(in.io, IN)) {
        readWholeLine(in.io, IN, line);
        ++lines;
    }
    EXPECT_EQ(lines, 2000);
    // Division rounded up: 10 bytes in buffers of 4 would give (10 + 3) / 4 = 3 reads. The one
    // more allowed below is the read that returns 0.
    const auto chunks = (log.size() + INPUT_BUFFER_SIZE - 1) / INPUT_BUFFER_SIZE;
    EXPECT_LE(in.reads, static_cast<int>(chunks) + 1);
}

// ---------------------------------------------------------------------------------------
// Random bytes: every read terminates, consumes something, and the result does not depend on
// where the buffer boundaries fall. Lines are also checked against a byte-by-byte model.

std::string randomBytes(std::mt19937& random, std::size_t maxLength) {
    // The bytes that mean something to the readers. It is an array of single characters and not a
    // string literal, so sizeof gives exactly the ten entries, with no closing NUL.
    static constexpr char FAVOURITES[] = {'\r', '\n', '\0', '\x1A', ',', '"', ' ', '\t', '1', 'A'};
    // Both bounds are included, so empty files turn up too.
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string bytes(length(random), ' ');
    for (char& b : bytes) {
        // A draw from 0 to 99: below 40 each favourite gets 4 of the 100 values, 40 to 42 add more
        // 1Ah bytes, and the rest give any byte at all.
        const int p = pick(random);
        if (p < 40)
            b = FAVOURITES[static_cast<std::size_t>(p) % sizeof FAVOURITES];
        else if (p < 43)
            b = '\x1A';
        else
            b = static_cast<char>(anyByte(random));
        // Nine in ten of the 1Ah bytes become "x". About 7 in 100 bytes are 1Ah before this step,
        // and fewer than 1 in 100 after it.
        if (b == '\x1A' && pick(random) < 90)
            b = 'x'; // keep most files from ending at their first few bytes
    }
    return bytes;
}

// Every operation's outcome as text, so two readings of one file can be compared whole.
std::string readAll(const std::string& bytes, Feed feed, std::uint32_t opsSeed, bool& finished) {
    InputUnderTest in{bytes, feed};
    // The operations have a generator of their own, so the same seed gives the same sequence of
    // calls whatever the feed; only then can two logs be compared.
    std::mt19937 ops{opsSeed};
    std::uniform_int_distribution<int> op(0, 3);
    std::string log;
    std::string line;
    finished = false;
    // Each read that returns consumes at least one byte, so more reads than bytes means a
    // read consumed nothing. The end test consumes nothing and is not counted.
    std::size_t reads = 0;
    while (reads <= bytes.size() + 1) {
        const int next = op(ops);
        if (next != 3)
            ++reads;
        try {
            switch (next) {
            case 0:
                log += "T[" + readTextItem(in.io, IN) + "]";
                break;
            case 1:
                // to_string writes six decimals, so an item of 12 is logged as N[12.000000].
                log += "N[" + std::to_string(readNumberItem(in.io, IN)) + "]";
                break;
            case 2:
                readWholeLine(in.io, IN, line);
                log += "L[" + line + "]";
                break;
            default:
                log += atEndOfFile(in.io, IN) ? "E" : "-";
                break;
            }
        } catch (const RunError& e) {
            // An error other than the end, such as an overflow, is logged and reading goes on, so
            // the state a failed read leaves behind is compared between feeds as well.
            log += "!" + std::to_string(e.errorNumber);
            if (e.errorNumber == err::INPUT_PAST_END) {
                // The end test must agree with the error: a read that failed on nothing but blanks
                // has to leave the channel at its end. When the loop runs out instead, finished
                // stays false.
                finished = atEndOfFile(in.io, IN);
                return log;
            }
        }
    }
    return log;
}

// The plain statement of the line rules, with no buffer, against which the real readers are
// checked. "A\n\0\rB" becomes "A\n\rB" and gives "A" and "B"; an empty file gives no lines.
std::vector<std::string> modelLines(std::string_view bytes) {
    // Without a 1Ah, find returns npos and substr keeps everything.
    std::string kept{bytes.substr(0, bytes.find('\x1A'))};
    std::erase(kept, '\0');
    // From here on the view looks into kept, which therefore has to live until the function
    // returns.
    bytes = kept;
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::string line;
        while (i < bytes.size()) {
            const char c = bytes[i++];
            if (c == '\r' || c == '\n') {
                const char partner = c == '\r' ? '\n' : '\r';
                // The index is already past c, so this looks at the byte behind it. Only the
                // opposite byte is taken along: in CR CR the second one ends an empty line of its
                // own.
                if (i < bytes.size() && bytes[i] == partner)
                    ++i;
                break;
            }
            // Bytes over the limit are dropped, but the loop still runs on to the line end, so the
            // next line starts in the right place.
            if (line.size() < MAX_TEXT_LENGTH)
                line += c;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(RandomInput, EveryReadTerminatesAndIgnoresBufferBoundaries) {
    // A fixed seed, so a failing file comes up again under the same number on the next run.
    std::mt19937 random{20261222};
    for (int file = 0; file < 400; ++file) {
        const std::string bytes = randomBytes(random, 120);
        const auto opsSeed = static_cast<std::uint32_t>(random());
        SCOPED_TRACE("file " + std::to_string(file));
        bool finished = false;
        // The reading without boundaries is the reference. It has to end with the past-end error,
        // so a log equal to it shows that the other feed came to its end too.
        const std::string whole = readAll(bytes, {WHOLE, 0}, opsSeed, finished);
        EXPECT_TRUE(finished) << whole;
        for (const Feed feed : {Feed{1, 0}, Feed{3, 0}, Feed{WHOLE, 2}}) {
            SCOPED_TRACE(feedName(feed));
            EXPECT_EQ(readAll(bytes, feed, opsSeed, finished), whole);
        }
    }
}

TEST(RandomInput, LinesMatchTheByteModel) {
    std::mt19937 random{4711};
    for (int file = 0; file < 400; ++file) {
        const std::string bytes = randomBytes(random, 400);
        const auto expected = modelLines(bytes);
        for (const Feed feed : {Feed{WHOLE, 0}, Feed{1, 0}, Feed{5, 0}}) {
            SCOPED_TRACE("file " + std::to_string(file) + ", " + feedName(feed));
            InputUnderTest in{bytes, feed};
            std::vector<std::string> lines;
            std::string line;
            // A line uses up at least one byte, so there can be no more lines than bytes; going
            // past that number ends the loop and fails the comparison.
            while (!atEndOfFile(in.io, IN) && lines.size() <= bytes.size()) {
                readWholeLine(in.io, IN, line);
                lines.push_back(line);
            }
            EXPECT_EQ(lines, expected);
        }
    }
}

// The log pass takes a line straight from the buffer when it can and the general way when
// not; mixed so, the reader must give the lines of readWholeLine alone, whatever the buffer
// boundaries, and must not take a line that the general way would change.
std::vector<std::string> bufferedLines(const std::string& bytes, Feed feed, std::size_t limit) {
    InputUnderTest in{bytes, feed};
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        std::string_view taken;
        // False does not mean the end of the file, only that this line has to go the general way;
        // the end test in the next branch decides whether there is one.
        if (takeBufferedLine(in.io, IN, taken)) {
            // These checks are EXPECT and not ASSERT, because GoogleTest's ASSERT macros cannot be
            // used in a function that returns a value.
            EXPECT_LE(taken.size(), MAX_TEXT_LENGTH);
            EXPECT_EQ(taken.find_first_of("\r\n"), std::string_view::npos);
            // Copied at once: the view points into the channel's buffer, which later reads fill
            // again.
            lines.emplace_back(taken);
        } else if (!atEndOfFile(in.io, IN) && lines.size() <= limit) {
            readWholeLine(in.io, IN, line);
            lines.push_back(line);
        } else {
            break;
        }
    }
    return lines;
}

TEST(LineReading, BufferedLinesAreTheLinesOfTheGeneralReader) {
    for (const auto& c : LINE_CASES) {
        for (const auto& feed : FEEDS) {
            SCOPED_TRACE(std::string(c.name) + ", " + feedName(feed));
            EXPECT_EQ(bufferedLines(c.bytes, feed, c.lines.size()), c.lines);
        }
    }
    std::mt19937 random{1222};
    for (int file = 0; file < 400; ++file) {
        const std::string bytes = randomBytes(random, 400);
        // The buffer of 7 bytes makes many lines cross a refill, so both ways of reading take
        // turns within one file.
        for (const Feed feed : {Feed{WHOLE, 0}, Feed{5, 0}, Feed{WHOLE, 7}}) {
            SCOPED_TRACE("file " + std::to_string(file) + ", " + feedName(feed));
            EXPECT_EQ(bufferedLines(bytes, feed, bytes.size()), modelLines(bytes));
        }
    }
}

// The buffered reader looks at the first few dozen bytes of a line first and at the rest only
// for a longer line: a line end, or the pair of one, on either side of that edge.
TEST(LineReading, BufferedLinesOfEveryLengthAroundTheFirstLook) {
    // The last three are a complete line end and one byte more, which must give an empty line.
    // With length 40, no lead and "\r\r" the lines are "", 40 x, "", "next line", 40 y, "" and
    // "z".
    const std::string_view lineEnds[] = {"\r\n", "\n\r", "\r", "\n", "\r\r", "\n\n", "\r\n\r"};
    for (std::size_t length = 40; length <= 70; ++length) {
        for (const std::string_view end : lineEnds) {
            // The lead line moves the start of the long line to offset 2, 3 or 19, so the result
            // may not depend on where in the buffer a line begins.
            for (const std::size_t lead : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
                std::string bytes = std::string(lead, 'a') + "\r\n";
                bytes += std::string(length, 'x');
                bytes += end;
                bytes += "next line\r\n" + std::string(length, 'y') + std::string(end) + "z";
                SCOPED_TRACE("length " + std::to_string(length) + ", lead " + std::to_string(lead) +
                             ", end " + std::to_string(end.size()));
                for (const Feed feed : {Feed{WHOLE, 0}, Feed{7, 0}})
                    EXPECT_EQ(bufferedLines(bytes, feed, bytes.size()), modelLines(bytes));
            }
        }
    }
}

TEST(LineReading, LineEndSearchKeepsToTheBytesAsked) {
    // Bytes past size are read with the block but never found: left over from an earlier read.
    const struct {
        std::size_t endAt;
        std::size_t size;
        std::size_t found; // npos: none
    } cases[] = {
        {0, 1, 0},        {15, 40, 15},      {16, 40, 16},     {39, 40, 39},     {40, 40, NONE},
        {63, 64, 63},     {63, 63, NONE},    {64, 200, 64},    {150, 200, 150},  {199, 200, 199},
        {200, 200, NONE}, {79, 80, 79},      {80, 81, 80},     {80, 80, NONE},   {5, 0, NONE},
        {NONE, 64, NONE}, {NONE, 300, NONE}, {NONE, 301, 300}, {NONE, 310, 300},
    };
    for (const char lineEnd : {'\r', '\n'}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(lineEnd == '\r' ? "CR" : "LF") + " at " +
                         std::to_string(c.endAt) + ", size " + std::to_string(c.size));
            // The largest size in the table is 310, so a search that reads up to INPUT_READ_AHEAD
            // bytes past the size stays inside the string.
            std::string bytes(320 + INPUT_READ_AHEAD, 'x');
            // Placed at 300, it is found only with sizes from 301 up. Being the opposite byte to
            // the one under test, it shows that a single search looks for both.
            bytes[300] = lineEnd == '\r' ? '\n' : '\r'; // the other one, beyond most sizes
            if (c.endAt != NONE)
                bytes[c.endAt] = lineEnd;
            const char* found = findLineEnd(bytes.data(), c.size);
            if (c.found == NONE)
                EXPECT_EQ(found, nullptr);
            else
                EXPECT_EQ(found, bytes.data() + c.found);
        }
    }
}

// takeBufferedLine answers false here instead of raising an error. A caller then falls back on the
// general functions, and those raise the proper error, as BadChannelOrModeIsRefused checks.
TEST(LineReading, NoBufferedLineFromAChannelThatIsNotReadable) {
    testing::FakeIo fake;
    std::string_view line;
    EXPECT_FALSE(takeBufferedLine(fake.io, 0, line));
    EXPECT_FALSE(takeBufferedLine(fake.io, 256, line));
    EXPECT_FALSE(takeBufferedLine(fake.io, 3, line)); // closed
    openForWriting(fake.io, 3, "OUT.TXT");
    EXPECT_FALSE(takeBufferedLine(fake.io, 3, line));
}

// ---------------------------------------------------------------------------------------
// Channel checks.

TEST(InputChannel, ReopenedFileIsReadFromItsFirstByte) {
    testing::FakeIo fake;
    fake.files.files["REPORT.DAT"] = "\"START\"\r\n\"W1ABC\",1,2\r\n";
    openForReading(fake.io, IN, "REPORT.DAT");
    EXPECT_EQ(readTextItem(fake.io, IN), "START");
    EXPECT_EQ(readTextItem(fake.io, IN), "W1ABC");
    // "1,2" is still unread at this point. If anything buffered outlived the close, the first line
    // after opening again would not be "START" in its quotes.
    closeChannel(fake.io, IN);
    openForReading(fake.io, IN, "REPORT.DAT");
    std::string line;
    readWholeLine(fake.io, IN, line);
    EXPECT_EQ(line, "\"START\"");
    readWholeLine(fake.io, IN, line);
    EXPECT_EQ(line, "\"W1ABC\",1,2");
    EXPECT_TRUE(atEndOfFile(fake.io, IN));
}

// The error depends on the operation as well as on the channel: on a channel open for output the
// three reads report the end of input, while the end test reports a bad file mode.
TEST(InputChannel, BadChannelOrModeIsRefused) {
    enum Op { TEXT, NUMBER, LINE, END_TEST };
    struct Case {
        const char* name;
        int channel;
        Op op;
        std::int16_t error;
    };
    constexpr int OUT = 2;
    constexpr int CLOSED = 3;
    constexpr Case CASES[] = {
        {"above 255, text", 256, TEXT, err::BAD_FILE_NUMBER},
        {"above 255, number", 256, NUMBER, err::BAD_FILE_NUMBER},
        {"above 255, line", 256, LINE, err::BAD_FILE_NUMBER},
        {"above 255, end test", 256, END_TEST, err::BAD_FILE_NUMBER},
        {"negative, line", -1, LINE, err::BAD_FILE_NUMBER},
        {"channel 0, text", 0, TEXT, err::BAD_FILE_NUMBER},
        {"channel 0, number", 0, NUMBER, err::BAD_FILE_NUMBER},
        {"channel 0, line", 0, LINE, err::BAD_FILE_NUMBER},
        {"not open, text", CLOSED, TEXT, err::BAD_FILE_NUMBER},
        {"not open, number", CLOSED, NUMBER, err::BAD_FILE_NUMBER},
        {"not open, line", CLOSED, LINE, err::BAD_FILE_NUMBER},
        {"not open, end test", CLOSED, END_TEST, err::BAD_FILE_NUMBER},
        {"output, text", OUT, TEXT, err::INPUT_PAST_END},
        {"output, number", OUT, NUMBER, err::INPUT_PAST_END},
        {"output, line", OUT, LINE, err::INPUT_PAST_END},
        {"output, end test", OUT, END_TEST, err::BAD_FILE_MODE},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        InputUnderTest in{"1,2\r\n"};
        // Only the mode is set and there is no file behind the channel, so the refusal has to come
        // from the mode alone.
        in.io.channels[OUT].mode = ChannelMode::OUTPUT;
        std::string line;
        EXPECT_EQ(errorOf([&] {
                      switch (c.op) {
                      case TEXT:
                          readTextItem(in.io, c.channel);
                          break;
                      case NUMBER:
                          readNumberItem(in.io, c.channel);
                          break;
                      case LINE:
                          readWholeLine(in.io, c.channel, line);
                          break;
                      case END_TEST:
                          atEndOfFile(in.io, c.channel);
                          break;
                      }
                  }),
                  c.error);
        // A refused call must not consume anything from another channel: the first item of "1,2"
        // is still there.
        EXPECT_EQ(readTextItem(in.io, IN), "1") << "channel 1 untouched";
    }
}

} // namespace
} // namespace logtally
