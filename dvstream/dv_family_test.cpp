/*
 * Runs the functions of dv_family.h against a DvRecorder in place of DESQview and checks what each
 * call sent and what it gave back. A test loads the recorder with register answers and message
 * replies, builds a DvLayer on it, makes the call and lets describe turn the recorded calls into
 * text lines to compare. Plain mappings are rows handed to runCases; tests that need memory, saved
 * state or other answers drive the recorder themselves. Answers must be set before the call, and
 * describe must run after it. Stream bytes are compared separately, since the lines leave them
 * out.
 */
#include "dvstream/dv_family.h"

#include "dvstream/dv_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace dvstream {
namespace {

// The digit count is a minimum width: 42h with 8 digits gives "00000042", while a wider value is
// printed whole rather than cut. A 32-bit value needs at most eight digits and the terminator,
// which fits the buffer.
std::string hex(std::uint32_t v, int digits) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, v);
    return buffer;
}

// One line per call: "0500:789A3456,00000042,11112222" for a message (BX: pushed values),
// "INT 15 AX=1013 DI=3456 ES=789A" with the nonzero registers for other interrupts,
// "CALL 4567:0123 DS=D5D5" for a routine the layer called.
std::vector<std::string> describe(const DvRecorder& r) {
    std::vector<std::string> lines;
    for (const auto& c : r.calls) {
        // Routine calls are sorted out first, because their line is built from the routine's
        // address and the data context, not from the registers.
        if (c.kind == DvRecordedCall::Kind::ROUTINE) {
            lines.push_back("CALL " + hex(c.routine.segment, 4) + ":" + hex(c.routine.offset, 4) +
                            " DS=" + hex(c.context, 4));
            continue;
        }
        const DvRegisters& g = c.registers;
        // Only BX and the pushed values of a message enter its line, so the other registers it was
        // sent with are not part of the comparison.
        if (c.isMessage()) {
            std::string line = hex(g.bx, 4) + ":";
            // Values appear in the order they were pushed, so a handle, which goes last, ends the
            // line. With nothing pushed the line stops at the colon, as in "0003:".
            for (std::size_t i = 0; i < c.pushed.size(); ++i) {
                if (i != 0) {
                    line += ',';
                }
                line += hex(c.pushed[i], 8);
            }
            lines.push_back(line);
            continue;
        }
        std::string line = "INT " + hex(c.vector, 2) + " AX=" + hex(g.ax, 4);
        const struct {
            const char* name;
            std::uint16_t v;
        } regs[] = {{"BX", g.bx}, {"CX", g.cx}, {"DX", g.dx}, {"SI", g.si},
                    {"DI", g.di}, {"BP", g.bp}, {"DS", g.ds}, {"ES", g.es}};
        for (const auto& reg : regs) {
            // Skipping zeros keeps the rows short, but a register loaded with 0 looks the same as
            // one left at 0: the 1003h word row names DX and says nothing of BX. The carry flag is
            // not in the table at all.
            if (reg.v != 0) {
                line += std::string{" "} + reg.name + "=" + hex(reg.v, 4);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// The low word comes first in the braces, so H is pushed as 11112222 and P as 789A3456.
constexpr DvHandle H{0x2222, 0x1111};
constexpr DvFarAddress P{0x3456, 0x789A};
// Q shows as 22221111, the halves of H exchanged, so mixing up the two, or swapping the words of
// either, changes the expected line.
constexpr DvFarAddress Q{0x1111, 0x2222};
constexpr DvFarAddress ROUTINE{0x0123, 0x4567};
// Both halves are nonzero and different, so a value cut to 16 bits or with its words swapped would
// show in the pushed list.
constexpr std::uint32_t V = 0xCAFEF00Du;

// Every register comes back changed, so each row shows which one it takes its result from.
void answerEverything(DvRecorder& r) {
    // By position the values are AX, BX, CX, DX, SI, DI, BP, DS, ES and carry. The request is
    // ignored, so each interrupt within one case gets the same answer, and a second call cannot be
    // told from the first by its registers.
    r.respond = [](std::uint8_t, const DvRegisters&, DvRegisters& left) {
        left = DvRegisters{0xA001, 0xB002, 0xC003, 0xD0E4, 0x5105,
                           0xD106, 0xB907, 0xD508, 0xE009, true};
    };
}

// One row of a table: the call to make, the lines describe must give for it, and its result.
struct Case {
    const char* name;
    // Narrower results are widened to 32 bits without sign, so 8, 16 and 32-bit functions share
    // one table type.
    std::function<std::uint32_t(DvLayer&)> call;
    Lines sent;
    std::uint32_t result;
    // Keyed by the message's BX, each with its 32-bit replies in the order the function takes
    // them. Left empty, no message of the case finds a reply.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>> replies = {};
};

// Runs each row on its own recorder and layer, so no calls or replies carry over from one row to
// the next. The checks are EXPECT, so a failing row does not stop the rest, and the trace names
// it.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvRecorder r;
        answerEverything(r);
        for (const auto& [bx, values] : c.replies) {
            r.replies[bx] = values;
        }
        DvLayer layer{r};
        // The call has to come before describe, which reads what it recorded.
        EXPECT_EQ(c.call(layer), c.result);
        EXPECT_EQ(describe(r), c.sent);
    }
}

// As each register is answered with its own value, a result tells its source. 1016h returns BX
// negated, 10000h - B002h = 4FFEh; 110Ch returns ES:DI, E009D106h; 1018h puts ES above a zero low
// word. Rows expecting 0 show that the nonzero answer is dropped. The second BL row of 102Dh loads
// BL with 01h and still returns 02h, the low byte of B002h, so the result is BL after the call,
// not the value loaded.
TEST(DirectFunctions, RegistersLoadedAndResultTaken) {
    // Packed fields in numbers: 101Fh gets 8000h | 2 << 13 | 1ABCh = DABCh, and with 5 and FFFFh
    // masked, 1 << 13 | 1FFFh = 3FFFh. 1023h with flag 0 gets DL = 10h | 2 << 2 | 1 = 19h; with
    // flag 5 the 10h is gone and 7 and 6 are masked to 3 and 2, giving 0Eh. 102Dh tests the whole
    // word: flag 100h has a zero low byte but still loads BL=01h.
    runCases({
        {"1000", [](DvLayer& l) { return dvCall1000(l); }, {"INT 15 AX=1000"}, 0},
        {"1003 bytes",
         [](DvLayer& l) { return dvCall1003Bytes(l, 0x12, 0x34, 0x5678); },
         {"INT 15 AX=1003 BX=3412 DX=5678"},
         0},
        {"1003 word",
         [](DvLayer& l) { return dvCall1003Word(l, 0x5678); },
         {"INT 15 AX=1003 DX=5678"},
         0},
        {"1013",
         [](DvLayer& l) { return dvCall1013(l, P); },
         {"INT 15 AX=1013 DI=3456 ES=789A"},
         0xB002},
        {"1014", [](DvLayer& l) { return dvCall1014(l, 0x4242); }, {"INT 15 AX=1014 BX=4242"}, 0},
        {"1015", [](DvLayer& l) { return dvCall1015(l, 0x4242); }, {"INT 15 AX=1015 BX=4242"}, 0},
        {"1016",
         [](DvLayer& l) { return dvCall1016(l, P); },
         {"INT 15 AX=1016 DI=3456 ES=789A"},
         0x4FFE},
        {"1018",
         [](DvLayer& l) { return dvCall1018(l, 0x12, 0x34, 0x789A); },
         {"INT 15 AX=1018 BX=3412 ES=789A"},
         0xE0090000u},
        {"1019",
         [](DvLayer& l) { return dvCall1019(l, 0x4242, 0x4343); },
         {"INT 15 AX=1019 BX=4242 CX=4343"},
         0},
        {"101B", [](DvLayer& l) { return dvCall101B(l); }, {"INT 15 AX=101B"}, 0},
        {"101C", [](DvLayer& l) { return dvCall101C(l); }, {"INT 15 AX=101C"}, 0},
        {"101D", [](DvLayer& l) { return dvCall101D(l, 0x789A); }, {"INT 15 AX=101D ES=789A"}, 0},
        {"101E", [](DvLayer& l) { return dvCall101E(l, 0x789A); }, {"INT 15 AX=101E ES=789A"}, 0},
        {"101F",
         [](DvLayer& l) { return dvCall101F(l, 0x5678, P, 0x12, 0x34, true, 2, 0x1ABC); },
         {"INT 15 AX=101F BX=DABC CX=3412 DX=5678 DI=3456 ES=789A"},
         0xB002},
        {"101F fields masked",
         [](DvLayer& l) { return dvCall101F(l, 0, P, 0, 0, false, 5, 0xFFFF); },
         {"INT 15 AX=101F BX=3FFF DI=3456 ES=789A"},
         0xB002},
        {"1021",
         [](DvLayer& l) { return dvCall1021(l, 0x4242, P, Q, 0x5151); },
         {"INT 15 AX=1021 BX=4242 CX=0040 DX=0F00 SI=1111 DI=3456 BP=5151 DS=2222 ES=789A"},
         0},
        {"1023 flag 0",
         [](DvLayer& l) { return dvCall1023(l, 0x789A, 0x4242, 0x34, 0x12, 0, 2, 1); },
         {"INT 15 AX=1023 BX=4242 CX=3412 DX=0019 ES=789A"},
         0},
        {"1023 flag set",
         [](DvLayer& l) { return dvCall1023(l, 0x789A, 0x4242, 0, 0, 5, 7, 6); },
         {"INT 15 AX=1023 BX=4242 DX=000E ES=789A"},
         0},
        {"1024",
         [](DvLayer& l) {
             // The out-parameters start at zero, so the values expected below can only come from
             // the call: ES:DI as E009:D106 and CX as C003h. The result is the low byte of DX, E4h
             // of D0E4h.
             DvFarAddress a{};
             std::uint16_t cx = 0;
             const std::uint8_t dl = dvCall1024(l, 0x4242, a, cx);
             EXPECT_EQ(a, (DvFarAddress{0xD106, 0xE009}));
             EXPECT_EQ(cx, 0xC003);
             return dl;
         },
         {"INT 15 AX=1024 BX=4242"},
         0xE4},
        {"102B",
         [](DvLayer& l) { return dvCall102B(l, 0x4242); },
         {"INT 15 AX=102B BX=4242"},
         0xA001},
        {"102C",
         [](DvLayer& l) { return dvCall102C(l, 0x4242, P); },
         {"INT 15 AX=102C BX=4242 DI=3456 ES=789A"},
         0xB0020000u},
        {"102D flag 0", [](DvLayer& l) { return dvCall102D(l, 0); }, {"INT 15 AX=102D BX=0002"}, 0},
        {"102D flag set",
         [](DvLayer& l) { return dvCall102D(l, 0x100); },
         {"INT 15 AX=102D BX=0001"},
         0},
        {"102D BL flag 0",
         [](DvLayer& l) { return dvCall102DBl(l, 0); },
         {"INT 15 AX=102D BX=0002"},
         0x02},
        {"102D BL flag set",
         [](DvLayer& l) { return dvCall102DBl(l, 9); },
         {"INT 15 AX=102D BX=0001"},
         0x02},
        {"1107", [](DvLayer& l) { return dvCall1107(l); }, {"INT 15 AX=1107"}, 0xA001},
        {"110A",
         [](DvLayer& l) { return dvCall110A(l, 0x4242); },
         {"INT 15 AX=110A BX=4242"},
         0xA001},
        {"110C",
         [](DvLayer& l) { return dvCall110C(l, 0x4242); },
         {"INT 15 AX=110C BX=4242"},
         0xE009D106u},
        {"110D", [](DvLayer& l) { return dvCall110D(l, 0x789A); }, {"INT 15 AX=110D ES=789A"}, 0},
        {"110E",
         [](DvLayer& l) { return dvCall110E(l, P, 0x4343); },
         {"INT 15 AX=110E CX=4343 DI=3456 ES=789A", "0000:D5085105"},
         0x12345678u,
         {{0x0000, {0x12345678u}}}},
        {"1110",
         [](DvLayer& l) { return dvCall1110(l, 0x4242); },
         {"INT 15 AX=1110 BX=4242"},
         0xA001},
        {"1111", [](DvLayer& l) { return dvCall1111(l, 0x4242); }, {"INT 15 AX=1111 BX=4242"}, 0},
        {"1113", [](DvLayer& l) { return dvCall1113(l); }, {"INT 15 AX=1113"}, 0xB002},
        {"1114",
         [](DvLayer& l) { return dvCall1114(l, P); },
         {"INT 15 AX=1114 DI=3456 ES=789A"},
         0xB002},
        {"1115", [](DvLayer& l) { return dvCall1115(l, 0x12); }, {"INT 15 AX=1115 BX=0012"}, 0},
        {"1116", [](DvLayer& l) { return dvCall1116(l); }, {"INT 15 AX=1116"}, 0x02},
        {"video FE", [](DvLayer& l) { return dvVideoFE(l); }, {"INT 10 AX=FE00"}, 0xE0090000u},
        {"video FF",
         [](DvLayer& l) { return dvVideoFF(l, P, 0x4343); },
         {"INT 10 AX=FF00 CX=4343 DI=3456 ES=789A"},
         0},
    });
}

// The counterpart of the 110Eh row above, where BX comes back as B002h and message 0000h goes out
// on DS:SI, D508:5105.
TEST(DirectFunctions, Function110ESendsNoMessageWhenBxComesBackZero) {
    DvRecorder r;
    r.respond = [](std::uint8_t, const DvRegisters&, DvRegisters& left) { left.bx = 0; };
    // A reply is waiting on purpose: if the message were sent after all, the result would be
    // 12345678h instead of 0.
    r.replies[0x0000] = {0x12345678u};
    DvLayer layer{r};
    EXPECT_EQ(dvCall110E(layer, P, 0x4343), 0u);
    EXPECT_EQ(describe(r), (Lines{"INT 15 AX=110E CX=4343 DI=3456 ES=789A"}));
}

// Messages: BX after the call B002, AX A001, carry set, as answerEverything leaves them.
TEST(Messages, OnAHandleAlone) {
    using ToBxHigh = std::uint32_t (*)(DvLayer&, DvHandle);
    // These functions share one signature, so a table of pointers with their BX values is enough
    // to build the rows.
    const struct {
        ToBxHigh fn;
        std::uint16_t bx;
    } bxHigh[] = {{dvMsg0200, 0x0200}, {dvMsg0C00, 0x0C00}, {dvMsg0D00, 0x0D00},
                  {dvMsg0E00, 0x0E00}, {dvMsg1300, 0x1300}, {dvMsg1400, 0x1400},
                  {dvMsg0B07, 0x0B07}};
    std::vector<Case> cases;
    for (const auto& m : bxHigh) {
        // A reply left on the stack is not taken: the result is the BX DESQview left.
        cases.push_back({"BX high",
                         [m](DvLayer& l) { return m.fn(l, H); },
                         {hex(m.bx, 4) + ":11112222"},
                         0xB0020000u,
                         {{m.bx, {0x12345678u}}}});
    }
    using ToLow = std::uint16_t (*)(DvLayer&, DvHandle);
    // The replies carry 7777h in the high word, which must not reach the result: 7777ABCDh gives
    // ABCDh.
    const struct {
        ToLow fn;
        std::uint16_t bx;
    } replyLow[] = {{dvMsg0700, 0x0700}, {dvMsg0800, 0x0800}, {dvMsg0900, 0x0900},
                    {dvMsg0F00, 0x0F00}, {dvMsg1000, 0x1000}, {dvMsg1600, 0x1600}};
    for (const auto& m : replyLow) {
        cases.push_back({"reply low word",
                         [m](DvLayer& l) { return m.fn(l, H); },
                         {hex(m.bx, 4) + ":11112222"},
                         0xABCD,
                         {{m.bx, {0x7777ABCDu}}}});
    }
    // 9001h shifted left by two is 4004h, and the two top bits, binary 10, come back in at the
    // bottom: 4006h. The FFFFh in the low word must have no effect.
    cases.push_back({"0F00 high word rotated by two",
                     [](DvLayer& l) { return dvMsg0F00Rotated(l, H); },
                     {"0F00:11112222"},
                     0x4006,
                     {{0x0F00, {0x9001FFFFu}}}});
    runCases(cases);
}

// Runs both branches. A first byte of 41h is returned as it is and no second message follows; a
// first byte of 0 leads to 0F00h, whose low word 33h is added to 100h, giving 133h.
TEST(Messages, Message0400ByteReadsThroughTheReturnedAddress) {
    for (const std::uint8_t first : {std::uint8_t{0x41}, std::uint8_t{0x00}}) {
        SCOPED_TRACE(first);
        DvRecorder r;
        // The second byte, 42h, is there to show up if the function read past the first one.
        const DvFarAddress text = r.place({first, 0x42});
        // The order matters: the address must be the second reply, since the function reads
        // through that one.
        r.replies[0x0400] = {0x00000002u, text.value()};
        r.replies[0x0F00] = {0x77770033u};
        DvLayer layer{r};
        EXPECT_EQ(dvMsg0400Byte(layer, H), first != 0 ? 0x41 : 0x133);
        Lines sent{"0400:11112222"};
        if (first == 0) {
            sent.push_back("0F00:11112222");
        }
        EXPECT_EQ(describe(r), sent);
    }
}

TEST(Messages, WithoutAHandle) {
    std::vector<Case> cases;
    using WithValue = std::uint32_t (*)(DvLayer&, std::uint32_t);
    // The value takes the place of the handle as the only thing pushed, and the reply comes back
    // whole, both words included.
    const struct {
        WithValue fn;
        std::uint16_t bx;
    } values[] = {{dvMsg0002V, 0x0002}, {dvMsg0004V, 0x0004}, {dvMsg0300V, 0x0300},
                  {dvMsg0400V, 0x0400}, {dvMsg0800V, 0x0800}, {dvMsg0900V, 0x0900}};
    for (const auto& m : values) {
        cases.push_back({"value",
                         [m](DvLayer& l) { return m.fn(l, V); },
                         {hex(m.bx, 4) + ":CAFEF00D"},
                         0x12345678u,
                         {{m.bx, {0x12345678u}}}});
    }
    using Bare = std::uint32_t (*)(DvLayer&);
    const struct {
        Bare fn;
        std::uint16_t bx;
    } bare[] = {{dvMsg0003, 0x0003}, {dvMsg0005, 0x0005}, {dvMsg0109, 0x0109}, {dvMsg010A, 0x010A},
                {dvMsg010B, 0x010B}, {dvMsg010F, 0x010F}, {dvMsg0110, 0x0110}, {dvMsg0407, 0x0407}};
    for (const auto& m : bare) {
        cases.push_back({"nothing pushed",
                         [m](DvLayer& l) { return m.fn(l); },
                         {hex(m.bx, 4) + ":"},
                         0x12345678u,
                         {{m.bx, {0x12345678u}}}});
    }
    using Bare16 = std::uint16_t (*)(DvLayer&);
    // A reply waits for each of these, yet the first three must return 0. 0807h takes the low word
    // 5678h, and 0F07h works on the high word.
    const struct {
        Bare16 fn;
        std::uint16_t bx;
        std::uint32_t result;
    } bare16[] = {{dvMsg0C07, 0x0C07, 0},
                  {dvMsg0D07, 0x0D07, 0},
                  {dvMsg0E07, 0x0E07, 0},
                  {dvMsg0807, 0x0807, 0x5678},
                  {dvMsg0F07, 0x0F07, 0x2469}}; // high word 1234h: 2468h, bit 0 flipped
    for (const auto& m : bare16) {
        cases.push_back({"nothing pushed, 16 bits",
                         [m](DvLayer& l) { return m.fn(l); },
                         {hex(m.bx, 4) + ":"},
                         m.result,
                         {{m.bx, {0x12345678u}}}});
    }
    // 8000h rotated left by one is 0001h, and flipping bit 0 leaves 0. This is the wrap-around
    // that the 1234h row, with its top bit clear, does not reach.
    cases.push_back({"0F07 bit 15 set reads as bit 0 clear",
                     [](DvLayer& l) { return dvMsg0F07(l); },
                     {"0F07:"},
                     0x0000,
                     {{0x0F07, {0x80000000u}}}});
    // The handle is turned back into a 32-bit value to fit the table; its high word is the reply's
    // high word.
    cases.push_back({"0001 is the window handle",
                     [](DvLayer& l) { return dvMsg0001(l).value(); },
                     {"0001:"},
                     0x12345678u,
                     {{0x0001, {0x12345678u}}}});
    runCases(cases);
}

// The same message number takes several argument shapes: 0500h appears here with a value, with two
// words, and with an address and one or two words. Only the pushed list tells them apart, so the
// rows check order and width as well as BX.
TEST(Messages, WithArgumentsBeforeTheHandle) {
    std::vector<Case> cases;
    using WithWord = std::uint16_t (*)(DvLayer&, DvHandle, std::uint16_t);
    // The word 0042h is pushed as 00000042, ahead of the handle. The result is 0 although AX, BX
    // and carry all come back set.
    const struct {
        WithWord fn;
        std::uint16_t bx;
    } words[] = {{dvMsg0600W, 0x0600},
                 {dvMsg0A00W, 0x0A00},
                 {dvMsg0B00W, 0x0B00},
                 {dvMsg0C00W, 0x0C00},
                 {dvMsg1500W, 0x1500}};
    for (const auto& m : words) {
        cases.push_back({"w,H",
                         [m](DvLayer& l) { return m.fn(l, H, 0x0042); },
                         {hex(m.bx, 4) + ":00000042,11112222"},
                         0});
    }
    using WithValue = std::uint16_t (*)(DvLayer&, DvHandle, std::uint32_t);
    const struct {
        WithValue fn;
        std::uint16_t bx;
    } values[] = {
        {dvMsg0500V, 0x0500}, {dvMsg0A00V, 0x0A00}, {dvMsg0C00V, 0x0C00}, {dvMsg1400V, 0x1400}};
    for (const auto& m : values) {
        cases.push_back({"V,H",
                         [m](DvLayer& l) { return m.fn(l, H, V); },
                         {hex(m.bx, 4) + ":CAFEF00D,11112222"},
                         0});
    }
    using WithWords = std::uint16_t (*)(DvLayer&, DvHandle, std::uint16_t, std::uint16_t);
    // Two different words, 42h and 43h, fix the order: the first argument is pushed first.
    const struct {
        WithWords fn;
        std::uint16_t bx;
    } pairs[] = {{dvMsg0500WW, 0x0500}, {dvMsg1100WW, 0x1100}};
    for (const auto& m : pairs) {
        cases.push_back({"w,w,H",
                         [m](DvLayer& l) { return m.fn(l, H, 0x42, 0x43); },
                         {hex(m.bx, 4) + ":00000042,00000043,11112222"},
                         0});
    }
    using WithAddress = std::uint16_t (*)(DvLayer&, DvHandle, DvFarAddress, std::uint16_t);
    // The result 1 of the last entry is the carry flag set by answerEverything; the first two
    // ignore it and return 0.
    const struct {
        WithAddress fn;
        std::uint16_t bx;
        std::uint32_t result;
    } addresses[] = {
        {dvMsg0B00AW, 0x0B00, 0}, {dvMsg1100AW, 0x1100, 0}, {dvMsg0500AWCarry, 0x0500, 1}};
    for (const auto& m : addresses) {
        cases.push_back({"A,w,H",
                         [m](DvLayer& l) { return m.fn(l, H, P, 0x42); },
                         {hex(m.bx, 4) + ":789A3456,00000042,11112222"},
                         m.result});
    }
    using WithAddressWords =
        std::uint16_t (*)(DvLayer&, DvHandle, DvFarAddress, std::uint16_t, std::uint16_t);
    // Here 0A00h and 0B00h return the carry flag, while 0500h with the same arguments returns 0.
    const struct {
        WithAddressWords fn;
        std::uint16_t bx;
        std::uint32_t result;
    } addressWords[] = {
        {dvMsg0A00AWW, 0x0A00, 1}, {dvMsg0B00AWW, 0x0B00, 1}, {dvMsg0500AWW, 0x0500, 0}};
    for (const auto& m : addressWords) {
        cases.push_back({"A,w,w,H",
                         [m](DvLayer& l) { return m.fn(l, H, P, 0x42, 0x43); },
                         {hex(m.bx, 4) + ":789A3456,00000042,00000043,11112222"},
                         m.result});
    }
    // This row and the next differ only in the waiting reply: with one the result is the whole
    // reply, without one it is 0, not a register that came back.
    cases.push_back({"0500 A,w,H reply left",
                     [](DvLayer& l) { return dvMsg0500AW(l, H, P, 0x42); },
                     {"0500:789A3456,00000042,11112222"},
                     0x12345678u,
                     {{0x0500, {0x12345678u}}}});
    cases.push_back({"0500 A,w,H no reply",
                     [](DvLayer& l) { return dvMsg0500AW(l, H, P, 0x42); },
                     {"0500:789A3456,00000042,11112222"},
                     0});
    // The result belongs to the second message: 0C00h has no reply here, and ABCDh is the low word
    // of the reply to 0F00h on the same handle.
    cases.push_back({"0C00 A,w,H then 0F00",
                     [](DvLayer& l) { return dvMsg0C00AW(l, H, P, 0x42); },
                     {"0C00:789A3456,00000042,11112222", "0F00:11112222"},
                     0xABCD,
                     {{0x0F00, {0x7777ABCDu}}}});
    // The 32-bit value sits between the two words in the pushed list, and the result is AX, A001h,
    // rather than a reply.
    cases.push_back({"0A00 A,w,V,w,H",
                     [](DvLayer& l) { return dvMsg0A00AWVW(l, H, P, 0x42, V, 0x43); },
                     {"0A00:789A3456,00000042,CAFEF00D,00000043,11112222"},
                     0xA001});
    runCases(cases);
}

// Checks both the values stored through references and the order of the replies: the first reply
// goes to the first out-parameter. The lambdas hold the checks on the stored values, the table
// those on the result and the lines.
TEST(Messages, RepliesToOutParameters) {
    runCases({
        {"0400 A,w,A,H then 0F00",
         [](DvLayer& l) {
             std::uint32_t a = 0, b = 0;
             const std::uint16_t result = dvMsg0400AWA(l, H, P, 0x42, Q, a, b);
             EXPECT_EQ(a, 0x00000011u);
             EXPECT_EQ(b, 0x00000022u);
             return result;
         },
         {"0400:789A3456,00000042,22221111,11112222", "0F00:11112222"},
         0xABCD,
         {{0x0400, {0x11u, 0x22u}}, {0x0F00, {0x7777ABCDu}}}},
        {"0400 H then 0F00",
         [](DvLayer& l) {
             // The count is the low word of the first reply, so 00050007h gives 7 and the 5 is
             // dropped. The second reply is the address, and 789A3456h equals P.
             std::uint16_t count = 0;
             DvFarAddress at{};
             const std::uint16_t result = dvMsg0400Then0F00(l, H, count, at);
             EXPECT_EQ(count, 0x0007);
             EXPECT_EQ(at, P);
             return result;
         },
         {"0400:11112222", "0F00:11112222"},
         0xABCD,
         {{0x0400, {0x00050007u, 0x789A3456u}}, {0x0F00, {0x7777ABCDu}}}},
        {"0300 count and address",
         [](DvLayer& l) {
             std::uint16_t count = 0;
             DvFarAddress at{};
             const std::uint16_t result = dvMsg0300(l, H, count, at);
             EXPECT_EQ(count, 0x0007);
             EXPECT_EQ(at, P);
             return result;
         },
         {"0300:11112222"},
         0,
         {{0x0300, {0x00050007u, 0x789A3456u}}}},
        {"0400 count and address",
         [](DvLayer& l) {
             std::uint16_t count = 0;
             DvFarAddress at{};
             const std::uint16_t result = dvMsg0400(l, H, count, at);
             EXPECT_EQ(count, 0x0009);
             EXPECT_EQ(at, Q);
             return result;
         },
         {"0400:11112222"},
         0,
         {{0x0400, {0x00000009u, 0x22221111u}}}},
        {"1200 H",
         [](DvLayer& l) {
             // Both replies are cut to their low words here, AAAAh and BBBBh.
             std::uint16_t a = 0, b = 0;
             const std::uint16_t result = dvMsg1200(l, H, a, b);
             EXPECT_EQ(a, 0xAAAA);
             EXPECT_EQ(b, 0xBBBB);
             return result;
         },
         {"1200:11112222"},
         0,
         {{0x1200, {0x0001AAAAu, 0x0002BBBBu}}}},
        {"1200 w,H",
         [](DvLayer& l) {
             std::uint16_t a = 0;
             // With a word pushed before the handle the second reply is kept whole, 0002BBBBh, so
             // this variable is 32 bits wide while the first stays at 16.
             std::uint32_t b = 0;
             const std::uint16_t result = dvMsg1200W(l, H, 0x42, a, b);
             EXPECT_EQ(a, 0xAAAA);
             EXPECT_EQ(b, 0x0002BBBBu);
             return result;
         },
         {"1200:00000042,11112222"},
         0,
         {{0x1200, {0x0001AAAAu, 0x0002BBBBu}}}},
    });
}

// The routine 4567:0123 appears in the stream low byte first, as 23 01 67 45. With a null routine
// both addresses are zero but the stream keeps its length, so the message line is the same for
// both rows.
TEST(Composites, HandlerStreamNamesTheEntryAndTheRoutine) {
    const struct {
        DvFarAddress routine;
        std::vector<std::uint8_t> stream;
    } cases[] = {
        {ROUTINE,
         {0x1B, 0x10, 0x0A, 0x00, 0x8A, 0x30, 0x00, 0x00, 0x0F, 0x8B, 0x23, 0x01, 0x67, 0x45}},
        {DvFarAddress{}, {0x1B, 0x10, 0x0A, 0x00, 0x8A, 0, 0, 0, 0, 0x8B, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine.value());
        DvRecorder r;
        DvLayer layer{r};
        EXPECT_EQ(dvSendHandlerStream(layer, H, c.routine), 0);
        // ASSERT rather than EXPECT, because the stream check below indexes the first call.
        ASSERT_EQ(r.calls.size(), 1u);
        // The second value pushed is the stream's length, 0Eh for its 14 bytes; the first is the
        // address it was given.
        EXPECT_EQ(describe(r), (Lines{"0500:10000100,0000000E,11112222"}));
        EXPECT_EQ(r.calls[0].stream, c.stream);
    }
}

// Shared by the creation tests and the task-start test: the same ten bytes go out from either
// place, depending on the task's flag.
const std::vector<std::uint8_t> NEW_OBJECT_STREAM = {0x1B, 0x00, 0x02, 0x00, 0xD5,
                                                     0xE4, 0x1B, 0x10, 0x00, 0x00};

TEST(Composites, ObjectCreationSendsTheNewObjectStreamAsTenBytes) {
    DvRecorder r;
    r.replies[0x0108] = {0x00E00030u};
    DvLayer layer{r};
    // The reply 00E00030h becomes the handle, low word 0030h first, and the stream is then sent on
    // that same handle, 00E00030.
    EXPECT_EQ(dvCreateObject(layer, V, 1, 2, 3), (DvHandle{0x0030, 0x00E0}));
    EXPECT_EQ(describe(r), (Lines{"0108:CAFEF00D,00000001,00000002,00000003,00000000,00000000,"
                                  "00000000,00000000",
                                  "0500:10000100,0000000A,00E00030"}));
    EXPECT_EQ(r.calls[1].stream, NEW_OBJECT_STREAM);
}

// The flag decides who sends the new-object stream: with 0 it goes out here, between creation and
// start; with 1 it is left to dvTaskStartEntry, which finds the flag in the start frame. The frame
// has the same layout either way.
TEST(Composites, TaskCreationWritesTheStartFrameAndStartsTheTask) {
    for (const std::uint16_t flag : {std::uint16_t{0}, std::uint16_t{1}}) {
        SCOPED_TRACE(flag);
        DvRecorder r;
        r.replies[0x0108] = {0x00E00030u};
        // The program's own window handle, asked for with 0001h. It ends up in the frame as 10 00
        // C8 00, not in a pushed list.
        r.replies[0x0001] = {0x00C80010u};
        DvLayer layer{r};
        // Set by hand because dvInit is not called here. The frame must carry this value as the DS
        // the task's routine will run with.
        layer.savedDataContext = 0xD5D5;
        // 20h bytes with a frame of 12h leaves 0Eh bytes below it, so the frame must begin at
        // offset 0Eh.
        std::uint8_t area[0x20] = {};
        DvTaskSpec spec;
        spec.value = V;
        spec.words[0] = 1;
        spec.words[1] = 2;
        spec.words[2] = 3;
        spec.routine = ROUTINE;
        spec.extraSegment = 0x5E5E;
        spec.flag = flag;
        spec.stackArea = area;
        spec.stackSize = sizeof area;
        EXPECT_EQ(dvCreateTask(layer, spec), (DvHandle{0x0030, 0x00E0}));

        // Unlike dvCreateObject, which pushes zeros in the last four places, a task passes
        // 0F000010 as the last value, the entry where it starts.
        Lines sent{"0108:CAFEF00D,00000001,00000002,00000003,00000000,00000080,FFFFFFFF,"
                   "0F000010"};
        if (flag == 0) {
            sent.push_back("0500:10000100,0000000A,00E00030");
        }
        sent.push_back("0001:");
        // The stack area's address depends on the flag: when the stream went first it took
        // 1000:0100, so the area follows at 1000:0110. The size 20h and the new handle are the
        // same in both cases.
        sent.push_back(flag == 0 ? "0B02:10000110,00000020,00000000,00E00030"
                                 : "0B02:10000100,00000020,00000000,00E00030");
        EXPECT_EQ(describe(r), sent);
        // Top down: task-end entry, routine, DS, ES, own window, flag.
        const std::vector<std::uint8_t> frame(area + 0x0E, area + 0x20);
        // Listed from the lowest address up, words low byte first. The flag takes a full word, so
        // its high byte is 0.
        const std::vector<std::uint8_t> expected = {static_cast<std::uint8_t>(flag),
                                                    0x00,
                                                    0x10,
                                                    0x00,
                                                    0xC8,
                                                    0x00,
                                                    0x5E,
                                                    0x5E,
                                                    0xD5,
                                                    0xD5,
                                                    0x23,
                                                    0x01,
                                                    0x67,
                                                    0x45,
                                                    0x20,
                                                    0x00,
                                                    0x00,
                                                    0x0F};
        EXPECT_EQ(frame, expected);
        // The bytes below the frame must stay zero: creation writes nothing but the frame.
        EXPECT_EQ(std::vector<std::uint8_t>(area, area + 0x0E), std::vector<std::uint8_t>(0x0E, 0));
    }
}

// The size check has to come before anything else: no message may be sent and no byte of the area
// written.
TEST(Composites, TaskCreationRefusesAStackAreaTooSmallForTheFrame) {
    DvRecorder r;
    DvLayer layer{r};
    // 11h is one byte less than DV_START_FRAME_SIZE, the largest size that must be refused.
    std::uint8_t area[0x11] = {};
    DvTaskSpec spec;
    spec.stackArea = area;
    spec.stackSize = sizeof area;
    EXPECT_TRUE(dvCreateTask(layer, spec).isNull());
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(area, area + sizeof area),
              std::vector<std::uint8_t>(sizeof area, 0));
}

// The reverse of task creation: the entry finds the frame at the top of the stack area and takes
// the routine, its DS and the window handle from it.
TEST(HandlerEntries, TaskStartRunsTheRoutineFromItsFrame) {
    for (const std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(flag);
        DvRecorder r;
        std::vector<std::uint8_t> area(0x30, 0);
        // The same layout that the creation test expects, written out by hand so that this test
        // does not depend on dvCreateTask.
        const std::uint8_t frame[0x12] = {flag, 0,    0x10, 0x00, 0xC8, 0x00, 0x5E, 0x5E, 0xD5,
                                          0xD5, 0x23, 0x01, 0x67, 0x45, 0x20, 0x00, 0x00, 0x0F};
        std::copy(frame, frame + 0x12, area.end() - 0x12);
        const DvFarAddress at = r.place(area);
        // The replies give the size and the address of the stack area. The frame is found from
        // both: 30h - 12h puts it 1Eh bytes above the address.
        r.replies[0x0403] = {0x00000030u, at.value()};
        DvLayer layer{r};
        dvTaskStartEntry(layer);
        Lines sent{"0403:", "INT 15 AX=101A", "INT 15 AX=1025"};
        // A nonzero flag means the stream was not sent at creation, so it goes out now, on the
        // window handle 00C80010 from the frame and before the routine runs.
        if (flag != 0) {
            sent.push_back("0500:10000130,0000000A,00C80010");
        }
        // DS is D5D5h from the frame; the layer was never initialised here, so the value cannot
        // come from its saved context.
        sent.push_back("CALL 4567:0123 DS=D5D5");
        EXPECT_EQ(describe(r), sent);
        if (flag != 0) {
            // The stream message is the fourth call, after 0403h, 101Ah and 1025h.
            EXPECT_EQ(r.calls[3].stream, NEW_OBJECT_STREAM);
        }
    }
}

// Both handlers must call the routine with the data context that dvInit saved, 1000h here, and
// wrap it in 1025h before and 101Ah after. The stream handler adds three 110Ah calls on each side,
// BX 31h to 33h before and 34h to 36h after, so the order of the lines matters as much as their
// content.
TEST(HandlerEntries, CallBacksRestoreTheSavedDataContext) {
    const struct {
        const char* name;
        std::function<void(DvLayer&)> enter;
        Lines sent;
    } cases[] = {
        {"task end", [](DvLayer& l) { dvTaskEndEntry(l); }, {"0201:"}},
        {"stream handler",
         [](DvLayer& l) { dvStreamHandlerEntry(l, ROUTINE); },
         {"INT 15 AX=110A BX=0031", "INT 15 AX=110A BX=0032", "INT 15 AX=110A BX=0033",
          "INT 15 AX=1025", "CALL 4567:0123 DS=1000", "INT 15 AX=101A", "INT 15 AX=110A BX=0034",
          "INT 15 AX=110A BX=0035", "INT 15 AX=110A BX=0036"}},
        {"interrupt handler",
         [](DvLayer& l) { dvInterruptHandlerEntry(l, ROUTINE); },
         {"INT 15 AX=1025", "CALL 4567:0123 DS=1000", "INT 15 AX=101A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DvRecorder r;
        DvLayer layer{r};
        dvInit(layer); // saves the data context; DESQview absent, so one call
        // Drops what dvInit recorded, so the lines compared are those of the entry alone.
        r.calls.clear();
        c.enter(layer);
        EXPECT_EQ(describe(r), c.sent);
    }
}

} // namespace
} // namespace dvstream
