/*
 * Runs the whole program flow against a recorded DESQview and an output held in memory, and checks
 * what reaches either side. FlowRun scripts the replies, calls runDvstream in its constructor and
 * keeps the recorder, the text and the exit status for the checks. The call sequence tests go
 * through traceDvstream instead and compare its complete text, so a changed, missing or reordered
 * interrupt shows as a difference. The number and argument parsers are also called directly, where
 * the low byte in the stream would hide part of their result.
 */
#include "dvstream/dv_main_flow.h"

#include "dvstream/dv_recorder.h"
#include "dvstream/dv_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace dvstream {
namespace {

// The result points into `s` and doesn't copy it, so the string must outlive its use. A temporary
// is good until the end of the full expression it appears in.
DvText textOf(const std::string& s) {
    return DvText{s.data(), s.size()};
}

// Collects the written text and can fail from a chosen write on, to show how far the refusal line
// got.
class StringOutput final : public DvOutput {
public:
    // Fails the write with index `failAt` (0-based) and every later one.
    explicit StringOutput(int failAt = -1) : failAt_{failAt} {}
    bool write(const char* bytes, std::size_t count) override {
        // With a negative failAt_ the test stops at its first half, so nothing is counted and no
        // write fails. Otherwise the index counts calls, not bytes, and a failing call adds none
        // of its bytes to the text.
        if (failAt_ >= 0 && writes_++ >= failAt_) {
            return false;
        }
        text.append(bytes, count);
        return true;
    }
    std::string text;

private:
    int failAt_;
    int writes_ = 0;
};

// One complete run, finished when the constructor returns. The layer is local to the constructor;
// the recorder and the output are members so that they outlive it.
struct FlowRun {
    DvRecorder recorder;
    StringOutput out;
    // Neither of the two exit statuses of runDvstream, so a status that was not set can't pass for
    // one.
    int status = -1;

    FlowRun(std::uint16_t version, const std::string& tail, int failAt = -1) : out{failAt} {
        recorder.detectionReply = version;
        // The window handle, low word 0010h and high word 00C8h. The next line scripts the handle
        // that dvInit keeps and dvExit releases.
        recorder.replies[0x0001] = {0x00C80010u};
        recorder.replies[0x0109] = {0x00D00020u};
        DvLayer layer{recorder};
        status = runDvstream(layer, out, textOf(tail));
    }
    // The stream bytes of every message 0500h, in order.
    std::vector<std::vector<std::uint8_t>> windowStreams() const {
        std::vector<std::vector<std::uint8_t>> streams;
        for (const auto& c : recorder.calls) {
            // The startup and closing streams go out as message 0501h and are therefore not
            // included.
            if (c.isMessage() && c.registers.bx == 0x0500) {
                streams.push_back(c.stream);
            }
        }
        return streams;
    }
};

const std::string REFUSAL = "This program requires DESQview version 2.00 or later.\r\n";

TEST(NumberRule, EachCommandTailSendsItsLowByte) {
    // The sent byte is the low byte of the parsed value: 300 is 012Ch and sends 2Ch, and -$10 is
    // -16, cut to FFF0h, and sends F0h. $000000041 passes because leading zeros take up no
    // significant bits, while $100000000 needs a 33rd bit and gives 0. The control character case
    // is split into several literals because a \x escape takes in all hexadecimal digits that
    // follow it.
    const struct {
        const char* tail;
        std::uint8_t sent;
    } cases[] = {
        {"", 0x00},
        {"65", 0x41},
        {"$41", 0x41},
        {"+65", 0x41},
        {"0065", 0x41},
        {"$ff", 0xFF},
        {"12x", 0x00},
        {"x", 0x00},
        {"+", 0x00},
        {"-", 0x00},
        {"$", 0x00},
        {"0x10", 0x00},
        {"2147483647", 0xFF},
        {"2147483648", 0x00},
        {"-2147483648", 0x00},
        {"-2147483647", 0x01},
        {"256", 0x00},
        {"300", 0x2C},
        {"-1", 0xFF},
        {"$FFFFFFFF", 0xFF},
        {"-$10", 0xF0},
        {"7 9", 0x07},
        {"\t5\t6", 0x05},
        {"\x01"
         "12\x03"
         "34",
         0x0C},
        {"   ", 0x00},
        {"\x1F\x20\x7F", 0x00},
        {"$000000041", 0x41},
        {"$100000000", 0x00},
        {"+-1", 0x00},
        {"$-1", 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{"tail \""} + c.tail + "\"");
        const FlowRun run{0x0200, c.tail};
        // Text that is not a number is no error: the flow sends 00h, prints nothing and ends with
        // status 0.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.text, "");
        const std::vector<std::vector<std::uint8_t>> expected = {
            {0x1B, 0x00, 0x04, 0x00, 0xED, 0x40, 0x88, c.sent}};
        EXPECT_EQ(run.windowStreams(), expected);
    }
}

TEST(NumberRule, ParsedValuesBeforeTheCut) {
    // For 2147483648 the check before the last digit compares 214748364 with (2147483647 - 8) / 10
    // = 214748363 and rejects the number before it can overflow. Leading blanks are skipped, but a
    // trailing one is not a digit and makes the whole result 0.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        {"2147483648", 0},
        {"99999999999", 0},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"$80000000", INT32_MIN},
        {"$0000000000abcdef", 0xABCDEF},
        {"  +12", 12},
        {"  ", 0},
        {"", 0},
        {"12 ", 0},
        {"-0", 0},
        {"1$", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{"\""} + c.text + "\"");
        EXPECT_EQ(parseSignedNumber(textOf(c.text)), c.value);
    }
    EXPECT_EQ(commandNumber(textOf("-2")), 0xFFFE);
    // The cut to 16 bits wraps without an error: 70000 becomes 4464.
    EXPECT_EQ(commandNumber(textOf("70000")), 70000 - 65536);
}

TEST(MainFlow, CallSequencePerDesqviewAnswer) {
    // After detection answers 0, dvExit returns at once, so the detection is the single interrupt.
    const char* const absent = "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
                               "STDOUT This program requires DESQview version 2.00 or later.\n"
                               "EXIT 0\n";
    // The closing stream stands before the STDOUT line although runDvstream writes the refusal
    // before it calls dvExit: the trace lists the output after the calls, so their relative order
    // can't be read from it.
    const char* const v100 =
        "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000100,00000006\n"
        "STREAM 1B 10 02 00 BC BE\n"
        "STDOUT This program requires DESQview version 2.00 or later.\n"
        "EXIT 0\n";
    // 110Bh with 0200h appears twice, once from dvInit and once from runDvstream. The stream
    // addresses rise by 10h from one stream to the next, so a stream added or removed earlier in
    // the flow changes the later PUSHED values too.
    const char* const v200 =
        "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
        "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000100,00000006\n"
        "STREAM 1B 10 02 00 BD BF\n"
        "INT 15 AX=1200 BX=0109 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=1200 BX=0500 CX=0000 DX=0000 ES=0000 PUSHED=10000110,00000008,00C80010\n"
        "STREAM 1B 00 04 00 ED 40 88 41\n"
        "INT 15 AX=1200 BX=1300 CX=0000 DX=0000 ES=0000 PUSHED=00C80010\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000120,00000006\n"
        "STREAM 1B 10 02 00 BC BE\n"
        "INT 15 AX=1200 BX=0200 CX=0000 DX=0000 ES=0000 PUSHED=00D00020\n"
        "EXIT 0\n";
    // Differs from the 2.00 trace by two pairs of message 0001h and function 1112h, one before the
    // opening and one before the closing stream. ES=00C8 is the high word of the window handle
    // 00C80010h, and BX is 1 to open and 0 to close.
    const char* const v201 =
        "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
        "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=1112 BX=0001 CX=0000 DX=0000 ES=00C8\n"
        "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000100,00000006\n"
        "STREAM 1B 10 02 00 BD BF\n"
        "INT 15 AX=1200 BX=0109 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=1200 BX=0500 CX=0000 DX=0000 ES=0000 PUSHED=10000110,00000008,00C80010\n"
        "STREAM 1B 00 04 00 ED 40 88 41\n"
        "INT 15 AX=1200 BX=1300 CX=0000 DX=0000 ES=0000 PUSHED=00C80010\n"
        "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=1112 BX=0000 CX=0000 DX=0000 ES=00C8\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000120,00000006\n"
        "STREAM 1B 10 02 00 BC BE\n"
        "INT 15 AX=1200 BX=0200 CX=0000 DX=0000 ES=0000 PUSHED=00D00020\n"
        "EXIT 0\n";
    // The first 110Bh call answers 0002h: asked once more with the bytes of BX swapped.
    const char* const retry =
        "INT 21 AX=2B01 BX=0000 CX=4445 DX=5351 ES=0000\n"
        "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=110B BX=0002 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000100,00000006\n"
        "STREAM 1B 10 02 00 BD BF\n"
        "INT 15 AX=1200 BX=0109 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=110B BX=0200 CX=0000 DX=0000 ES=0000\n"
        "INT 15 AX=1200 BX=0001 CX=0000 DX=0000 ES=0000 PUSHED=\n"
        "INT 15 AX=1200 BX=0500 CX=0000 DX=0000 ES=0000 PUSHED=10000110,00000008,00C80010\n"
        "STREAM 1B 00 04 00 ED 40 88 41\n"
        "INT 15 AX=1200 BX=1300 CX=0000 DX=0000 ES=0000 PUSHED=00C80010\n"
        "INT 15 AX=1200 BX=0501 CX=0000 DX=0000 ES=0000 PUSHED=10000120,00000006\n"
        "STREAM 1B 10 02 00 BC BE\n"
        "INT 15 AX=1200 BX=0200 CX=0000 DX=0000 ES=0000 PUSHED=00D00020\n"
        "EXIT 0\n";
    // Detection replies 0002h and 0200h share one trace, since dvInit turns the first into the
    // second before it acts on the version.
    const struct {
        std::uint16_t dv;
        std::uint16_t ax110b;
        const char* trace;
    } cases[] = {
        {0x0000, 0x0000, absent}, {0x0100, 0x0000, v100}, {0x0002, 0x0000, v200},
        {0x0200, 0x0000, v200},   {0x0201, 0x0000, v201}, {0x0200, 0x0002, retry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dv " << std::hex << c.dv << " ax110b " << c.ax110b);
        TraceOptions options;
        options.detectionReply = c.dv;
        // Applies to the first 110Bh call alone. The swapped level is not remembered, so the later
        // call from runDvstream loads 0200h again.
        options.first110BReply = c.ax110b;
        options.commandTail = "65";
        EXPECT_EQ(traceDvstream(options), c.trace);
    }
}

TEST(MainFlow, RefusalLineIsWrittenInPiecesAndAFailedPieceEndsTheLine) {
    const FlowRun ok{0x0000, "65"};
    EXPECT_EQ(ok.out.text, REFUSAL);
    EXPECT_EQ(ok.status, 0);
    // The line goes out in seven writes: the text, "2", ".", "0", "0", " or later." and CR LF.
    // Failing write 3 therefore leaves the text ending in "2.", and failing write 6 loses just the
    // line end.
    const struct {
        int failAt;
        const char* written;
    } cases[] = {
        {0, ""},
        {1, "This program requires DESQview version "},
        {3, "This program requires DESQview version 2."},
        {5, "This program requires DESQview version 2.00"},
        {6, "This program requires DESQview version 2.00 or later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        const FlowRun run{0x0100, "65", c.failAt};
        EXPECT_EQ(run.out.text, c.written);
        EXPECT_EQ(run.status, 1);
        // Under 1.x the closing stream still goes out: dvExit runs on this path too.
        ASSERT_EQ(run.recorder.calls.size(), 2u);
        EXPECT_EQ(run.recorder.calls[1].registers.bx, 0x0501);
        EXPECT_EQ(run.recorder.calls[1].stream,
                  (std::vector<std::uint8_t>{0x1B, 0x10, 0x02, 0x00, 0xBC, 0xBE}));
    }
}

// As a signed word 8001h is -32767 and so below 0200h, while unsigned it is above 0201h and gets
// the full opening, shared mode included.
TEST(MainFlow, VersionWordsFrom8000hCountAsTooOldAfterAFullStart) {
    // dvInit compares unsigned and opens the session; the main flow compares signed and
    // refuses, and dvExit then closes the session and releases the kept handle.
    const FlowRun run{0x8001, "65"};
    EXPECT_EQ(run.out.text, REFUSAL);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.windowStreams().empty());
    std::vector<std::uint16_t> messages;
    for (const auto& c : run.recorder.calls) {
        if (c.isMessage()) {
            messages.push_back(c.registers.bx);
        }
    }
    // The first three messages come from dvInit and the last three from dvExit. Nothing is sent to
    // the window between them, and the 1112h and 110Bh calls are missing here because they are not
    // messages.
    EXPECT_EQ(messages,
              (std::vector<std::uint16_t>{0x0001, 0x0501, 0x0109, 0x0001, 0x0501, 0x0200}));
}

TEST(MainFlow, ArgumentIsTheFirstRunAboveBlank) {
    // Bytes from 80h up belong to the argument. They would count as separators if compared as
    // signed char, where they are negative, which is why isSeparator converts to unsigned char
    // first.
    const struct {
        const char* tail;
        const char* first;
    } cases[] = {
        {"", ""}, {"  ", ""}, {"7 9", "7"}, {" \t$41\r\n", "$41"}, {"\x80\xFF x", "\x80\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        // A named copy is needed because `first` points into it and is still read on the lines
        // after the call.
        const std::string tail = c.tail;
        const DvText first = firstArgument(textOf(tail));
        EXPECT_EQ(std::string(first.bytes, first.size), c.first);
    }
}

} // namespace
} // namespace dvstream
