/*
 * Checks the layer against DvRecorder, a platform that logs the interrupts raised and answers them
 * from scripted replies. A test sets detectionReply, replies (keyed by the message number in BX)
 * or respond, runs one or more layer operations, then compares the logged registers, pushed values
 * and stream bytes with what DESQview should have been sent. Scripts have to be in place before
 * the call they answer, and clearing calls between steps separates what dvExit sends from what
 * dvInit sent.
 */
#include "dvstream/dv_layer.h"

#include "dvstream/dv_family.h"
#include "dvstream/dv_recorder.h"

#include <gtest/gtest.h>

namespace dvstream {
namespace {

// Keeps just the message numbers, in sending order. Detection and direct functions such as 1112h
// and 110Bh are left out, so lists compared with this result don't mention them.
std::vector<std::uint16_t> messagesSent(const DvRecorder& r) {
    std::vector<std::uint16_t> bx;
    for (const auto& c : r.calls) {
        if (c.isMessage()) {
            bx.push_back(c.registers.bx);
        }
    }
    return bx;
}

TEST(DvStack, ThirtyTwoBitPushPutsTheLowWordAtTheLowerAddress) {
    DvStack s;
    s.push32(0x11112222u);
    s.push32(0x33334444u);
    EXPECT_EQ(s.sp, DvStack::TOP - 8);
    EXPECT_EQ(s.wordAt(DvStack::TOP - 2), 0x1111);
    EXPECT_EQ(s.wordAt(DvStack::TOP - 4), 0x2222);
    EXPECT_EQ(s.wordAt(DvStack::TOP - 8), 0x4444);
    EXPECT_EQ(s.pop32(), 0x33334444u);
    EXPECT_EQ(s.pop32(), 0x11112222u);
    // With the frame empty, a pop gives 0 and leaves sp at TOP. dvMessage relies on this when it
    // pops a reply that was not left.
    EXPECT_EQ(s.pop(), 0); // nothing above the top
    EXPECT_EQ(s.sp, DvStack::TOP);
}

TEST(DvStack, StaysInsideItsMemory) {
    DvStack s;
    for (int i = 0; i < DvStack::WORDS + 5; ++i) {
        s.push(static_cast<std::uint16_t>(i));
    }
    // The five pushes too many are dropped: sp stops at 0 and the lowest word still holds WORDS -
    // 1, the last value that fitted.
    EXPECT_EQ(s.sp, 0);
    EXPECT_EQ(s.wordAt(0), DvStack::WORDS - 1);
}

TEST(DvInit, DetectionAnswers) {
    // One call is the detection alone. Four adds 110Bh, the startup stream and message 0109h; six
    // adds message 0001h and function 1112h, sent from 2.01 on. Reply 0002h is turned into 0200h,
    // while 00FFh is returned as it came and stays below 2.00.
    const struct {
        std::uint16_t reply;
        DvVersion version;
        std::size_t calls;
        bool kept;
    } cases[] = {
        {0x0000, 0x0000, 1, false}, {0x0002, 0x0200, 4, true},  {0x00FF, 0x00FF, 1, false},
        {0x0100, 0x0100, 1, false}, {0x01FF, 0x01FF, 1, false}, {0x0200, 0x0200, 4, true},
        {0x0201, 0x0201, 6, true},  {0x0300, 0x0300, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        DvRecorder r;
        r.detectionReply = c.reply;
        r.replies[0x0109] = {0xABCD1234u};
        DvLayer layer{r};
        EXPECT_EQ(dvInit(layer), c.version);
        EXPECT_EQ(layer.dvVersionSeen, c.version);
        // Holds for the refused versions too, because dvInit saves the data context before it
        // detects anything.
        EXPECT_EQ(layer.savedDataContext, DvRecorder::DATA_SEGMENT);
        EXPECT_EQ(r.calls.size(), c.calls);
        EXPECT_EQ(layer.keptHandle, c.kept ? (DvHandle{0x1234, 0xABCD}) : DvHandle{});
    }
}

TEST(DvExit, ClosesWhatDvInitOpened) {
    const struct {
        std::uint16_t reply;
        std::vector<std::uint16_t> exitMessages;
    } cases[] = {
        {0x0000, {}},
        {0x0100, {0x0501}}, // the closing stream although nothing was opened
        {0x0200, {0x0501, 0x0200}},
        {0x0201, {0x0001, 0x0501, 0x0200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        DvRecorder r;
        r.detectionReply = c.reply;
        r.replies[0x0109] = {0xABCD1234u};
        DvLayer layer{r};
        dvInit(layer);
        // Drops the calls of dvInit, so that the list below holds those of dvExit alone.
        r.calls.clear();
        dvExit(layer);
        EXPECT_EQ(messagesSent(r), c.exitMessages);
        EXPECT_TRUE(layer.keptHandle.isNull());
        if (!c.exitMessages.empty() && c.exitMessages.back() == 0x0200) {
            EXPECT_EQ(r.calls.back().pushed, (std::vector<std::uint32_t>{0xABCD1234u}));
        }
    }
}

TEST(DvExit, ReleasesTheKeptHandleOnce) {
    DvRecorder r;
    r.detectionReply = 0x0200;
    r.replies[0x0109] = {0x00D00020u};
    DvLayer layer{r};
    dvInit(layer);
    dvExit(layer);
    r.calls.clear();
    // The first dvExit reset keptHandle but not dvVersionSeen, so a second one sends the closing
    // stream again without a second release.
    dvExit(layer);
    EXPECT_EQ(messagesSent(r), (std::vector<std::uint16_t>{0x0501}));
}

TEST(DvCall110B, RetriesOnceWithSwappedBytesWhenAnsweredTwo) {
    const struct {
        std::uint16_t level;
        std::vector<std::uint16_t> answers; // AX left by the 1st, 2nd, ... call
        std::vector<std::uint16_t> bxLoaded;
        std::uint16_t result;
    } cases[] = {
        {0x01FF, {}, {}, 0},
        {0x0200, {0x0000}, {0x0200}, 0x0000},
        {0x0200, {0x0002, 0x0007}, {0x0200, 0x0002}, 0x0007},
        {0x0200, {0x0002, 0x0002}, {0x0200, 0x0002}, 0x0002}, // never a third call
        {0x0312, {0x0002, 0x0000}, {0x0312, 0x1203}, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        DvRecorder r;
        std::size_t n = 0;
        r.respond = [&](std::uint8_t, const DvRegisters&, DvRegisters& left) {
            // An answer beyond the script is FFFFh, which no case expects, so an extra call would
            // show in the result as well as in bxLoaded.
            left.ax = n < c.answers.size() ? c.answers[n] : 0xFFFF;
            ++n;
        };
        DvLayer layer{r};
        EXPECT_EQ(dvCall110B(layer, c.level), c.result);
        std::vector<std::uint16_t> bx;
        for (const auto& call : r.calls) {
            EXPECT_EQ(call.registers.ax, 0x110B);
            bx.push_back(call.registers.bx);
        }
        EXPECT_EQ(bx, c.bxLoaded);
    }
}

TEST(DvSendStream, SendsHeaderAndBodyAndReturnsAReplyOnlyWhenOneIsLeft) {
    const std::uint8_t body10[] = {0x1B, 0x10, 0x0A, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const bool replies : {false, true}) {
        SCOPED_TRACE(replies);
        DvRecorder r;
        if (replies) {
            r.replies[0x0500] = {0x12345678u};
        }
        DvLayer layer{r};
        EXPECT_EQ(dvSendStream(layer, DvHandle{0x0010, 0x00C8}, DvStream{body10, sizeof body10}),
                  replies ? 0x12345678u : 0u);
        ASSERT_EQ(r.calls.size(), 1u);
        // Pushed in the order address, count, handle. The count is 14: the 4 header bytes plus the
        // body length 000Ah.
        EXPECT_EQ(r.calls[0].pushed, (std::vector<std::uint32_t>{0x10000100u, 14, 0x00C80010u}));
        EXPECT_EQ(r.calls[0].stream, std::vector<std::uint8_t>(body10, body10 + 14));
    }
}

TEST(DvMessages, HandleTakenBackLowWordFirst) {
    DvRecorder r;
    r.replies[0x0001] = {0x00C80010u};
    DvLayer layer{r};
    EXPECT_EQ(dvMsg0001(layer), (DvHandle{0x0010, 0x00C8}));
    r.respond = [](std::uint8_t, const DvRegisters&, DvRegisters& left) { left.bx = 0x4321; };
    EXPECT_EQ(dvMsg1300(layer, DvHandle{0x0010, 0x00C8}), 0x43210000u);
    EXPECT_EQ(r.calls.back().pushed, (std::vector<std::uint32_t>{0x00C80010u}));
}

TEST(DvMessages, AReplyNeverLeftReadsAsZeroAndTheNextMessageStartsClean) {
    // DESQview removed the handle and left nothing: there is nothing above the frame.
    DvRecorder r;
    DvLayer layer{r};
    EXPECT_EQ(dvMsg0700(layer, DvHandle{0x5555, 0xAAAA}), 0);
    // The surplus reply stays on the stack after the pop. It can't reach the next message, because
    // dvMessage puts sp back to TOP both before its pushes and after its pops.
    r.replies[0x0700] = {0x0001BEEFu, 0x99999999u}; // one more than the message takes
    EXPECT_EQ(dvMsg0700(layer, DvHandle{0x5555, 0xAAAA}), 0xBEEF);
    EXPECT_EQ(dvMsg0200(layer, DvHandle{0x5555, 0xAAAA}), 0x02000000u); // BX as left
    EXPECT_EQ(r.calls.back().pushed, (std::vector<std::uint32_t>{0xAAAA5555u}));
    EXPECT_EQ(layer.stack.sp, DvStack::TOP);
}

} // namespace
} // namespace dvstream
