/*
 * Describes most DESQview calls as rows of data and runs them along two paths. A direct call loads
 * its argument words into registers slot by slot, raises the row's interrupt through dvDirect and
 * picks its result from the registers that come back. A message lines up 32-bit values, with any
 * target handle last, passes them to dvMessage and reduces the replies, registers or carry flag to
 * one value as its shape says. Composite operations build on both to create tasks and objects, and
 * entry functions handle the calls back from DESQview. Task creation and the task start entry
 * share a stack frame layout, so a change to one needs the same change in the other.
 */
#include "dvstream/dv_family.h"

namespace dvstream {

namespace {

constexpr uint8_t DV_INTERRUPT = 0x15;
constexpr uint8_t VIDEO_INTERRUPT = 0x10;

// ---- Direct functions -------------------------------------------------------------------

// Where one argument word goes.
enum class Slot : uint8_t { BX, CX, DX, SI, DI, BP, DS, ES, BL, BH, CL, CH, DL };
// What the call hands back.
enum class Yield : uint8_t { ZERO, AX, BX, BX_NEGATED, BL, DL, ES_HIGH, BX_HIGH, ES_DI };

// slotCount alone says how many slots are in use. Unnamed entries of the array are zero, which is
// Slot::BX, so a count that is too high would overwrite BX instead of failing.
struct DirectRow {
    uint8_t vector;
    uint16_t ax;
    uint8_t slotCount;
    Slot slots[8]; // a far address fills two: offset first, then segment
    Yield yield;
};

// Replaces one half and keeps the other, so BL and BH can be loaded in separate steps. With reg
// 1234h and v 00ABh the result is 12ABh; the upper byte of v is dropped.
void setLow(uint16_t& reg, uint16_t v) {
    reg = makeWord(lowByte(v), highByte(reg));
}
void setHigh(uint16_t& reg, uint16_t v) {
    reg = makeWord(lowByte(reg), lowByte(v));
}

void load(DvRegisters& r, Slot slot, uint16_t v) {
    switch (slot) {
    case Slot::BX:
        r.bx = v;
        return;
    case Slot::CX:
        r.cx = v;
        return;
    case Slot::DX:
        r.dx = v;
        return;
    case Slot::SI:
        r.si = v;
        return;
    case Slot::DI:
        r.di = v;
        return;
    case Slot::BP:
        r.bp = v;
        return;
    case Slot::DS:
        r.ds = v;
        return;
    case Slot::ES:
        r.es = v;
        return;
    case Slot::BL:
        setLow(r.bx, v);
        return;
    case Slot::BH:
        setHigh(r.bx, v);
        return;
    case Slot::CL:
        setLow(r.cx, v);
        return;
    case Slot::CH:
        setHigh(r.cx, v);
        return;
    case Slot::DL:
        setLow(r.dx, v);
        return;
    }
}

// Word and byte results are widened with zeros. The two _HIGH forms put the register in the upper
// half over a zero low word, so ES = B800h gives B8000000h.
uint32_t yieldOf(Yield yield, const DvRegisters& r) {
    switch (yield) {
    case Yield::ZERO:
        return 0;
    case Yield::AX:
        return r.ax;
    case Yield::BX:
        return r.bx;
    case Yield::BX_NEGATED:
        // The cast keeps the negation within 16 bits: 0 stays 0, 1 becomes FFFFh and FFFFh becomes
        // 1.
        return static_cast<uint16_t>(0u - r.bx);
    case Yield::BL:
        return lowByte(r.bx);
    case Yield::DL:
        return lowByte(r.dx);
    case Yield::ES_HIGH:
        return makeLong(0, r.es);
    case Yield::BX_HIGH:
        return makeLong(0, r.bx);
    case Yield::ES_DI:
        return makeLong(r.di, r.es);
    }
    // Each enumerator returns above, so only a value outside the enumeration gets here.
    return 0;
}

using S = Slot;
using Y = Yield;
constexpr DirectRow R1000{DV_INTERRUPT, 0x1000, 0, {}, Y::ZERO};
// The two 1003h rows differ in how BX is filled, from two separate bytes or from one word. In each
// row the slot order is also the order in which the wrapper must list its arguments.
constexpr DirectRow R1003_BYTES{DV_INTERRUPT, 0x1003, 3, {S::BL, S::BH, S::DX}, Y::ZERO};
constexpr DirectRow R1003_WORD{DV_INTERRUPT, 0x1003, 2, {S::BX, S::DX}, Y::ZERO};
constexpr DirectRow R1013{DV_INTERRUPT, 0x1013, 2, {S::DI, S::ES}, Y::BX};
constexpr DirectRow R1014{DV_INTERRUPT, 0x1014, 1, {S::BX}, Y::ZERO};
constexpr DirectRow R1015{DV_INTERRUPT, 0x1015, 1, {S::BX}, Y::ZERO};
constexpr DirectRow R1016{DV_INTERRUPT, 0x1016, 2, {S::DI, S::ES}, Y::BX_NEGATED};
constexpr DirectRow R1018{DV_INTERRUPT, 0x1018, 3, {S::BL, S::BH, S::ES}, Y::ES_HIGH};
constexpr DirectRow R1019{DV_INTERRUPT, 0x1019, 2, {S::BX, S::CX}, Y::ZERO};
constexpr DirectRow R101B{DV_INTERRUPT, 0x101B, 0, {}, Y::ZERO};
constexpr DirectRow R101C{DV_INTERRUPT, 0x101C, 0, {}, Y::ZERO};
constexpr DirectRow R101D{DV_INTERRUPT, 0x101D, 1, {S::ES}, Y::ZERO};
constexpr DirectRow R101E{DV_INTERRUPT, 0x101E, 1, {S::ES}, Y::ZERO};
constexpr DirectRow R101F{
    DV_INTERRUPT, 0x101F, 6, {S::DX, S::DI, S::ES, S::CL, S::CH, S::BX}, Y::BX};
// This row fills all eight places of the slots array; a longer one would need a larger array.
constexpr DirectRow R1021{
    DV_INTERRUPT, 0x1021, 8, {S::BX, S::DI, S::ES, S::SI, S::DS, S::BP, S::CX, S::DX}, Y::ZERO};
constexpr DirectRow R1023{DV_INTERRUPT, 0x1023, 5, {S::ES, S::BX, S::CH, S::CL, S::DL}, Y::ZERO};
constexpr DirectRow R1024{DV_INTERRUPT, 0x1024, 1, {S::BX}, Y::DL};
constexpr DirectRow R102B{DV_INTERRUPT, 0x102B, 1, {S::BX}, Y::AX};
constexpr DirectRow R102C{DV_INTERRUPT, 0x102C, 3, {S::BX, S::DI, S::ES}, Y::BX_HIGH};
// Both 102Dh rows make the same call and differ only in what is handed back, 0 or BL.
constexpr DirectRow R102D{DV_INTERRUPT, 0x102D, 1, {S::BL}, Y::ZERO};
constexpr DirectRow R102D_BL{DV_INTERRUPT, 0x102D, 1, {S::BL}, Y::BL};
constexpr DirectRow R1107{DV_INTERRUPT, 0x1107, 0, {}, Y::AX};
constexpr DirectRow R110A{DV_INTERRUPT, 0x110A, 1, {S::BX}, Y::AX};
constexpr DirectRow R110C{DV_INTERRUPT, 0x110C, 1, {S::BX}, Y::ES_DI};
constexpr DirectRow R110D{DV_INTERRUPT, 0x110D, 1, {S::ES}, Y::ZERO};
constexpr DirectRow R110E{DV_INTERRUPT, 0x110E, 3, {S::DI, S::ES, S::CX}, Y::BX};
constexpr DirectRow R1110{DV_INTERRUPT, 0x1110, 1, {S::BX}, Y::AX};
constexpr DirectRow R1111{DV_INTERRUPT, 0x1111, 1, {S::BX}, Y::ZERO};
constexpr DirectRow R1113{DV_INTERRUPT, 0x1113, 0, {}, Y::BX};
constexpr DirectRow R1114{DV_INTERRUPT, 0x1114, 2, {S::DI, S::ES}, Y::BX};
constexpr DirectRow R1115{DV_INTERRUPT, 0x1115, 1, {S::BL}, Y::ZERO};
constexpr DirectRow R1116{DV_INTERRUPT, 0x1116, 0, {}, Y::BL};
// The two video rows raise interrupt 10h instead of 15h, which is why the vector is part of each
// row.
constexpr DirectRow RVIDEO_FE{VIDEO_INTERRUPT, 0xFE00, 1, {S::ES}, Y::ES_HIGH};
constexpr DirectRow RVIDEO_FF{VIDEO_INTERRUPT, 0xFF00, 3, {S::DI, S::ES, S::CX}, Y::ZERO};

// Loads the row's slots from `args` in order and raises its interrupt.
DvRegisters runDirect(DvLayer& layer, const DirectRow& row, const uint16_t* args) {
    DvRegisters r;
    r.ax = row.ax;
    // args must hold at least slotCount words. It may be null only for a row without slots, where
    // the loop reads nothing.
    for (uint8_t i = 0; i < row.slotCount; ++i) {
        load(r, row.slots[i], args[i]);
    }
    return dvDirect(layer, row.vector, r);
}

// Keeps only the low word, so a row that yields ES_HIGH or BX_HIGH would give 0 here and ES_DI
// would lose its segment. Such rows go through direct32.
uint16_t direct16(DvLayer& layer, const DirectRow& row, const uint16_t* args = nullptr) {
    return lowWord(yieldOf(row.yield, runDirect(layer, row, args)));
}
uint32_t direct32(DvLayer& layer, const DirectRow& row, const uint16_t* args) {
    return yieldOf(row.yield, runDirect(layer, row, args));
}

// ---- Messages -----------------------------------------------------------------------------

enum class Take : uint8_t {
    ZERO,
    BX_HIGH,              // 0 low, BX after the call high
    REPLY,                // the first reply
    REPLY_LOW,            // its low word
    REPLY_HIGH_ROTATED_2, // its high word rotated left by two
    // Bit 15 of the high word moves to bit 0 and is then inverted: 8000h gives 0 and 0000h gives
    // 1. The other bits move up by one unchanged.
    REPLY_HIGH_ROTATED_1_FLIPPED,
    REPLY_WHEN_LEFT, // the first reply when the stack pointer moved, else 0
    CARRY,           // the carry flag after the call as 0 or 1
    AX,              // AX after the call
};

// Only a pointer to the pushed values is passed on, so pushCount must match the length of the
// array that the wrapper builds.
struct MessageShape {
    uint8_t pushCount; // the handle, when pushed, is the last of them
    uint8_t replyCount;
    Take take;
    // Handed on to dvMessage. Both shapes that return the carry flag set it, and the others leave
    // it false.
    bool clearCarry;
};

constexpr MessageShape NOTHING_ZERO{0, 0, Take::ZERO, false};
constexpr MessageShape NOTHING_REPLY{0, 1, Take::REPLY, false};
constexpr MessageShape NOTHING_REPLY_LOW{0, 1, Take::REPLY_LOW, false};
constexpr MessageShape NOTHING_ROTATED_1{0, 1, Take::REPLY_HIGH_ROTATED_1_FLIPPED, false};
constexpr MessageShape H_BX_HIGH{1, 0, Take::BX_HIGH, false};
constexpr MessageShape H_REPLY_LOW{1, 1, Take::REPLY_LOW, false};
constexpr MessageShape H_ROTATED_2{1, 1, Take::REPLY_HIGH_ROTATED_2, false};
// The wrappers that use the shapes with two replies call send and read both replies themselves, so
// Take::ZERO is not applied there.
constexpr MessageShape H_TWO_REPLIES{1, 2, Take::ZERO, false};
constexpr MessageShape V_REPLY{1, 1, Take::REPLY, false};
constexpr MessageShape VH_ZERO{2, 0, Take::ZERO, false}; // also w,H: a word goes out as 32 bits
constexpr MessageShape WWH_ZERO{3, 0, Take::ZERO, false};
constexpr MessageShape AWH_ZERO{3, 0, Take::ZERO, false};
constexpr MessageShape AWH_CARRY{3, 0, Take::CARRY, true};
constexpr MessageShape AWH_REPLY_WHEN_LEFT{3, 1, Take::REPLY_WHEN_LEFT, false};
constexpr MessageShape AWWH_CARRY{4, 0, Take::CARRY, true};
constexpr MessageShape AWWH_ZERO{4, 0, Take::ZERO, false};
constexpr MessageShape AWVWH_AX{5, 0, Take::AX, false};
constexpr MessageShape AWAH_TWO_REPLIES{4, 2, Take::ZERO, false};
constexpr MessageShape WH_TWO_REPLIES{2, 2, Take::ZERO, false};

// The bits shifted out at the top return at the bottom, and the cast drops what lies above bit 15.
// For C001h and n = 2, the shifts give 30004h and 3, together 30007h, which is cut to 0007h.
constexpr uint16_t rotateLeft(uint16_t w, unsigned n) {
    return static_cast<uint16_t>((w << n) | (w >> (16 - n)));
}

// The cases that read replies[0] need a shape with a replyCount of at least 1.
uint32_t takeOf(const MessageShape& shape, const DvMessageOutcome& o) {
    switch (shape.take) {
    case Take::ZERO:
        return 0;
    case Take::BX_HIGH:
        return makeLong(0, o.registers.bx);
    case Take::REPLY:
        return o.replies[0];
    case Take::REPLY_LOW:
        return lowWord(o.replies[0]);
    case Take::REPLY_HIGH_ROTATED_2:
        return rotateLeft(highWord(o.replies[0]), 2);
    case Take::REPLY_HIGH_ROTATED_1_FLIPPED:
        return static_cast<uint16_t>(rotateLeft(highWord(o.replies[0]), 1) ^ 1u);
    case Take::REPLY_WHEN_LEFT:
        // The reply counts only if the call really left one, so the caller sees 0 instead of a
        // meaningless value.
        return o.replyLeft ? o.replies[0] : 0;
    case Take::CARRY:
        return o.registers.carry ? 1 : 0;
    case Take::AX:
        return o.registers.ax;
    }
    return 0;
}

// The default null for pushes goes with the NOTHING shapes, whose pushCount is 0. Any other shape
// needs an array.
DvMessageOutcome send(DvLayer& layer, uint16_t bx, const MessageShape& shape,
                      const uint32_t* pushes = nullptr) {
    return dvMessage(layer, bx, pushes, shape.pushCount, shape.replyCount, shape.clearCarry);
}
uint32_t message32(DvLayer& layer, uint16_t bx, const MessageShape& shape,
                   const uint32_t* pushes = nullptr) {
    return takeOf(shape, send(layer, bx, shape, pushes));
}
// Cuts the result to its low word, so a shape that takes BX_HIGH would come out as 0 here and
// needs message32.
uint16_t message16(DvLayer& layer, uint16_t bx, const MessageShape& shape,
                   const uint32_t* pushes = nullptr) {
    return lowWord(message32(layer, bx, shape, pushes));
}

uint32_t onHandle(DvLayer& layer, uint16_t bx, const MessageShape& shape, DvHandle h) {
    const uint32_t pushes[] = {h.value()};
    return message32(layer, bx, shape, pushes);
}
// The handle comes before the value in the parameters but after it in the array, because the
// handle has to be the last push. The two helpers below with more values keep the same order.
uint16_t wordOnHandle(DvLayer& layer, uint16_t bx, DvHandle h, uint32_t v,
                      const MessageShape& shape) {
    const uint32_t pushes[] = {v, h.value()};
    return message16(layer, bx, shape, pushes);
}
// Sends a single value and no handle after it, and returns the full 32-bit reply.
uint32_t withValue(DvLayer& layer, uint16_t bx, uint32_t v) {
    const uint32_t pushes[] = {v};
    return message32(layer, bx, V_REPLY, pushes);
}
uint16_t wordsOnHandle(DvLayer& layer, uint16_t bx, DvHandle h, uint32_t a, uint32_t b,
                       const MessageShape& shape) {
    const uint32_t pushes[] = {a, b, h.value()};
    return message16(layer, bx, shape, pushes);
}
uint16_t fourOnHandle(DvLayer& layer, uint16_t bx, DvHandle h, uint32_t a, uint32_t b, uint32_t c,
                      const MessageShape& shape) {
    const uint32_t pushes[] = {a, b, c, h.value()};
    return message16(layer, bx, shape, pushes);
}

// A count and an address, the two replies of 0300h and 0400h.
void countAndAddress(const DvMessageOutcome& o, uint16_t& count, DvFarAddress& address) {
    count = lowWord(o.replies[0]);
    address = DvFarAddress::fromValue(o.replies[1]);
}

uint16_t then0F00(DvLayer& layer, DvHandle h) {
    return lowWord(onHandle(layer, 0x0F00, H_REPLY_LOW, h));
}

// Writes the low byte first whatever the byte order of the host. putLong builds on this, so
// 12345678h is stored as 78 56 34 12.
void putWord(uint8_t* at, uint16_t w) {
    at[0] = lowByte(w);
    at[1] = highByte(w);
}
void putLong(uint8_t* at, uint32_t v) {
    putWord(at, lowWord(v));
    putWord(at + 2, highWord(v));
}

// Reads back what putWord stored, but through the platform, since the address is a far address and
// not a host pointer. longAt does the same for putLong.
uint16_t wordAt(DvPlatform& platform, DvFarAddress a) {
    return makeWord(platform.readByte(a), platform.readByte(a.plus(1)));
}
uint32_t longAt(DvPlatform& platform, DvFarAddress a) {
    return makeLong(wordAt(platform, a), wordAt(platform, a.plus(2)));
}

// The stream is a constant array, so it needs a far address from the platform before it can be
// sent. The reply to the message is ignored.
void sendNewObjectStream(DvLayer& layer, DvHandle h) {
    const DvFarAddress a =
        layer.platform.farAddressOf(DV_NEW_OBJECT_STREAM, sizeof DV_NEW_OBJECT_STREAM);
    dvMsg0500AW(layer, h, a, sizeof DV_NEW_OBJECT_STREAM);
}

// Taking the block as a reference to exactly eight values makes the compiler reject any other
// length, which keeps it in step with the count of 8 passed below. The single reply is the handle
// of the new object.
DvHandle createFromBlock(DvLayer& layer, const uint32_t (&block)[8]) {
    const DvMessageOutcome o = dvMessage(layer, 0x0108, block, 8, 1);
    return DvHandle::fromValue(o.replies[0]);
}

void direct(DvLayer& layer, uint16_t ax) {
    DvRegisters r;
    r.ax = ax;
    dvDirect(layer, DV_INTERRUPT, r);
}

// Around a routine DESQview calls back: 1025h before and 101Ah after.
void callBack(DvLayer& layer, DvFarAddress routine, uint16_t context) {
    direct(layer, 0x1025);
    // 101Ah goes out only after the routine has returned.
    layer.platform.callRoutine(routine, context);
    direct(layer, 0x101A);
}

} // namespace

// ---- Direct functions -------------------------------------------------------------------

uint16_t dvCall1000(DvLayer& l) {
    return direct16(l, R1000);
}
uint16_t dvCall1003Bytes(DvLayer& l, uint8_t bl, uint8_t bh, uint16_t dx) {
    const uint16_t a[] = {bl, bh, dx};
    return direct16(l, R1003_BYTES, a);
}
uint16_t dvCall1003Word(DvLayer& l, uint16_t dx) {
    const uint16_t a[] = {0x0000, dx};
    return direct16(l, R1003_WORD, a);
}
uint16_t dvCall1013(DvLayer& l, DvFarAddress p) {
    const uint16_t a[] = {p.offset, p.segment};
    return direct16(l, R1013, a);
}
// A wrapper with one argument passes its address as an array of one word, which holds only while
// its row has a single slot.
uint16_t dvCall1014(DvLayer& l, uint16_t bx) {
    return direct16(l, R1014, &bx);
}
uint16_t dvCall1015(DvLayer& l, uint16_t bx) {
    return direct16(l, R1015, &bx);
}
uint16_t dvCall1016(DvLayer& l, DvFarAddress p) {
    const uint16_t a[] = {p.offset, p.segment};
    return direct16(l, R1016, a);
}
uint32_t dvCall1018(DvLayer& l, uint8_t bl, uint8_t bh, uint16_t es) {
    const uint16_t a[] = {bl, bh, es};
    return direct32(l, R1018, a);
}
uint16_t dvCall1019(DvLayer& l, uint16_t bx, uint16_t cx) {
    const uint16_t a[] = {bx, cx};
    return direct16(l, R1019, a);
}
uint16_t dvCall101B(DvLayer& l) {
    return direct16(l, R101B);
}
uint16_t dvCall101C(DvLayer& l) {
    return direct16(l, R101C);
}
uint16_t dvCall101D(DvLayer& l, uint16_t es) {
    return direct16(l, R101D, &es);
}
uint16_t dvCall101E(DvLayer& l, uint16_t es) {
    return direct16(l, R101E, &es);
}
uint16_t dvCall101F(DvLayer& l, uint16_t dx, DvFarAddress p, uint8_t cl, uint8_t ch, bool bit15,
                    uint8_t field2, uint16_t word13) {
    // Packs three fields into BX: the flag in bit 15, field2 in bits 14 and 13, word13 in bits 12
    // to 0. For true, 2 and 0123h this is 8000h + 4000h + 0123h = C123h. The masks keep an
    // oversized value out of its neighbours, so a field2 of 5 counts as 1.
    const auto bx =
        static_cast<uint16_t>((bit15 ? 0x8000u : 0u) | ((field2 & 3u) << 13) | (word13 & 0x1FFFu));
    const uint16_t a[] = {dx, p.offset, p.segment, cl, ch, bx};
    return direct16(l, R101F, a);
}
uint16_t dvCall1021(DvLayer& l, uint16_t bx, DvFarAddress esDi, DvFarAddress dsSi, uint16_t bp) {
    // DESQview is given the layer's own INTERRUPT_HANDLER entry, with the offset in CX and the
    // segment in DX, next to the addresses and words from the caller.
    const DvFarAddress entry = l.platform.entryAddress(DvEntry::INTERRUPT_HANDLER);
    const uint16_t a[] = {bx,           esDi.offset, esDi.segment, dsSi.offset,
                          dsSi.segment, bp,          entry.offset, entry.segment};
    return direct16(l, R1021, a);
}
uint16_t dvCall1023(DvLayer& l, uint16_t es, uint16_t bx, uint8_t ch, uint8_t cl, uint16_t flag,
                    uint8_t fieldHigh, uint8_t fieldLow) {
    // Bit 4 is set when flag is zero, not when it is set. fieldHigh fills bits 3 and 2 and
    // fieldLow bits 1 and 0, so flag 0 with 2 and 1 gives 10h + 08h + 01h = 19h.
    const auto dl =
        static_cast<uint16_t>((flag == 0 ? 0x10u : 0u) | ((fieldHigh & 3u) << 2) | (fieldLow & 3u));
    const uint16_t a[] = {es, bx, ch, cl, dl};
    return direct16(l, R1023, a);
}
uint8_t dvCall1024(DvLayer& l, uint16_t bx, DvFarAddress& esDi, uint16_t& cx) {
    // Uses runDirect because direct16 would keep only DL, and the far address and CX must come
    // from the same call.
    const DvRegisters r = runDirect(l, R1024, &bx);
    esDi = DvFarAddress{r.di, r.es};
    cx = r.cx;
    return static_cast<uint8_t>(yieldOf(R1024.yield, r));
}
uint16_t dvCall102B(DvLayer& l, uint16_t bx) {
    return direct16(l, R102B, &bx);
}
uint32_t dvCall102C(DvLayer& l, uint16_t bx, DvFarAddress p) {
    const uint16_t a[] = {bx, p.offset, p.segment};
    return direct32(l, R102C, a);
}
uint16_t dvCall102D(DvLayer& l, uint16_t flag) {
    const uint16_t bl = flag == 0 ? 0x02 : 0x01;
    return direct16(l, R102D, &bl);
}
uint8_t dvCall102DBl(DvLayer& l, uint8_t flag) {
    // The same mapping as in dvCall102D, zero to 02h and anything else to 01h; here the caller
    // gets BL back instead of 0.
    const uint16_t bl = flag != 0 ? 0x01 : 0x02;
    return static_cast<uint8_t>(direct16(l, R102D_BL, &bl));
}
uint16_t dvCall1107(DvLayer& l) {
    return direct16(l, R1107);
}
uint16_t dvCall110A(DvLayer& l, uint16_t bx) {
    return direct16(l, R110A, &bx);
}
uint32_t dvCall110C(DvLayer& l, uint16_t bx) {
    return direct32(l, R110C, &bx);
}
uint16_t dvCall110D(DvLayer& l, uint16_t es) {
    return direct16(l, R110D, &es);
}
uint32_t dvCall110E(DvLayer& l, DvFarAddress p, uint16_t cx) {
    const uint16_t a[] = {p.offset, p.segment, cx};
    const DvRegisters r = runDirect(l, R110E, a);
    // With BX = 0 there is no object to ask about, so DS:SI is not used and no message is sent.
    if (r.bx == 0) {
        return 0;
    }
    // DESQview names the object in DS:SI; it goes out as the handle, SI the low word.
    const uint32_t pushes[] = {makeLong(r.si, r.ds)};
    return dvMessage(l, 0x0000, pushes, 1, 1).replies[0];
}
uint16_t dvCall1110(DvLayer& l, uint16_t bx) {
    return direct16(l, R1110, &bx);
}
uint16_t dvCall1111(DvLayer& l, uint16_t bx) {
    return direct16(l, R1111, &bx);
}
uint16_t dvCall1113(DvLayer& l) {
    return direct16(l, R1113);
}
uint16_t dvCall1114(DvLayer& l, DvFarAddress p) {
    const uint16_t a[] = {p.offset, p.segment};
    return direct16(l, R1114, a);
}
uint16_t dvCall1115(DvLayer& l, uint8_t bl) {
    const uint16_t a[] = {bl};
    return direct16(l, R1115, a);
}
uint8_t dvCall1116(DvLayer& l) {
    return static_cast<uint8_t>(direct16(l, R1116));
}
// ES goes in as zero and comes back as the upper word, so the result is 0 if the call leaves ES
// alone.
uint32_t dvVideoFE(DvLayer& l) {
    const uint16_t a[] = {0x0000};
    return direct32(l, RVIDEO_FE, a);
}
uint16_t dvVideoFF(DvLayer& l, DvFarAddress p, uint16_t cx) {
    const uint16_t a[] = {p.offset, p.segment, cx};
    return direct16(l, RVIDEO_FF, a);
}

// ---- Messages -----------------------------------------------------------------------------

uint32_t dvMsg0200(DvLayer& l, DvHandle h) {
    return onHandle(l, 0x0200, H_BX_HIGH, h);
}
uint32_t dvMsg0C00(DvLayer& l, DvHandle h) {
    return onHandle(l, 0x0C00, H_BX_HIGH, h);
}
uint32_t dvMsg0D00(DvLayer& l, DvHandle h) {
    return onHandle(l, 0x0D00, H_BX_HIGH, h);
}
uint32_t dvMsg0E00(DvLayer& l, DvHandle h) {
    return onHandle(l, 0x0E00, H_BX_HIGH, h);
}
uint32_t dvMsg1400(DvLayer& l, DvHandle h) {
    return onHandle(l, 0x1400, H_BX_HIGH, h);
}
uint32_t dvMsg0B07(DvLayer& l, DvHandle h) {
    return onHandle(l, 0x0B07, H_BX_HIGH, h);
}

uint16_t dvMsg0700(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x0700, H_REPLY_LOW, h));
}
uint16_t dvMsg0800(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x0800, H_REPLY_LOW, h));
}
uint16_t dvMsg0900(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x0900, H_REPLY_LOW, h));
}
uint16_t dvMsg0F00(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x0F00, H_REPLY_LOW, h));
}
uint16_t dvMsg1000(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x1000, H_REPLY_LOW, h));
}
uint16_t dvMsg1600(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x1600, H_REPLY_LOW, h));
}
// Sends the same message as dvMsg0F00 but uses the upper word of the reply, whose top two bits end
// up in bits 1 and 0.
uint16_t dvMsg0F00Rotated(DvLayer& l, DvHandle h) {
    return lowWord(onHandle(l, 0x0F00, H_ROTATED_2, h));
}
uint16_t dvMsg0400Byte(DvLayer& l, DvHandle h) {
    const uint32_t pushes[] = {h.value()};
    const DvMessageOutcome o = send(l, 0x0400, H_TWO_REPLIES, pushes);
    const uint8_t first = l.platform.readByte(DvFarAddress::fromValue(o.replies[1]));
    // A nonzero first byte is returned as it is, 1 to FFh. For a zero byte a second message,
    // 0F00h, supplies the value, raised by 100h to keep the two kinds apart: a reply of 3Bh gives
    // 13Bh.
    if (first != 0) {
        return first;
    }
    return static_cast<uint16_t>(0x100u + then0F00(l, h));
}

uint32_t dvMsg0002V(DvLayer& l, uint32_t v) {
    return withValue(l, 0x0002, v);
}
uint32_t dvMsg0004V(DvLayer& l, uint32_t v) {
    return withValue(l, 0x0004, v);
}
uint32_t dvMsg0300V(DvLayer& l, uint32_t v) {
    return withValue(l, 0x0300, v);
}
uint32_t dvMsg0400V(DvLayer& l, uint32_t v) {
    return withValue(l, 0x0400, v);
}
uint32_t dvMsg0800V(DvLayer& l, uint32_t v) {
    return withValue(l, 0x0800, v);
}
uint32_t dvMsg0900V(DvLayer& l, uint32_t v) {
    return withValue(l, 0x0900, v);
}

uint32_t dvMsg0003(DvLayer& l) {
    return message32(l, 0x0003, NOTHING_REPLY);
}
uint32_t dvMsg0005(DvLayer& l) {
    return message32(l, 0x0005, NOTHING_REPLY);
}
uint32_t dvMsg0109(DvLayer& l) {
    return message32(l, 0x0109, NOTHING_REPLY);
}
uint32_t dvMsg010A(DvLayer& l) {
    return message32(l, 0x010A, NOTHING_REPLY);
}
uint32_t dvMsg010B(DvLayer& l) {
    return message32(l, 0x010B, NOTHING_REPLY);
}
uint32_t dvMsg010F(DvLayer& l) {
    return message32(l, 0x010F, NOTHING_REPLY);
}
uint32_t dvMsg0110(DvLayer& l) {
    return message32(l, 0x0110, NOTHING_REPLY);
}
uint32_t dvMsg0407(DvLayer& l) {
    return message32(l, 0x0407, NOTHING_REPLY);
}

// This and the next two messages are sent for their effect; the return value is always 0.
uint16_t dvMsg0C07(DvLayer& l) {
    return message16(l, 0x0C07, NOTHING_ZERO);
}
uint16_t dvMsg0D07(DvLayer& l) {
    return message16(l, 0x0D07, NOTHING_ZERO);
}
uint16_t dvMsg0E07(DvLayer& l) {
    return message16(l, 0x0E07, NOTHING_ZERO);
}
uint16_t dvMsg0807(DvLayer& l) {
    return message16(l, 0x0807, NOTHING_REPLY_LOW);
}
uint16_t dvMsg0F07(DvLayer& l) {
    return message16(l, 0x0F07, NOTHING_ROTATED_1);
}

uint16_t dvMsg0600W(DvLayer& l, DvHandle h, uint16_t w) {
    return wordOnHandle(l, 0x0600, h, w, VH_ZERO);
}
uint16_t dvMsg0A00W(DvLayer& l, DvHandle h, uint16_t w) {
    return wordOnHandle(l, 0x0A00, h, w, VH_ZERO);
}
uint16_t dvMsg0B00W(DvLayer& l, DvHandle h, uint16_t w) {
    return wordOnHandle(l, 0x0B00, h, w, VH_ZERO);
}
uint16_t dvMsg0C00W(DvLayer& l, DvHandle h, uint16_t w) {
    return wordOnHandle(l, 0x0C00, h, w, VH_ZERO);
}
uint16_t dvMsg1500W(DvLayer& l, DvHandle h, uint16_t w) {
    return wordOnHandle(l, 0x1500, h, w, VH_ZERO);
}

// The V forms send all 32 bits, while the W forms above widen a word with zeros. 0A00h and 0C00h
// exist in both forms under the same message number.
uint16_t dvMsg0500V(DvLayer& l, DvHandle h, uint32_t v) {
    return wordOnHandle(l, 0x0500, h, v, VH_ZERO);
}
uint16_t dvMsg0A00V(DvLayer& l, DvHandle h, uint32_t v) {
    return wordOnHandle(l, 0x0A00, h, v, VH_ZERO);
}
uint16_t dvMsg0C00V(DvLayer& l, DvHandle h, uint32_t v) {
    return wordOnHandle(l, 0x0C00, h, v, VH_ZERO);
}
uint16_t dvMsg1400V(DvLayer& l, DvHandle h, uint32_t v) {
    return wordOnHandle(l, 0x1400, h, v, VH_ZERO);
}

uint16_t dvMsg0500WW(DvLayer& l, DvHandle h, uint16_t w1, uint16_t w2) {
    return wordsOnHandle(l, 0x0500, h, w1, w2, WWH_ZERO);
}
uint16_t dvMsg1100WW(DvLayer& l, DvHandle h, uint16_t w1, uint16_t w2) {
    return wordsOnHandle(l, 0x1100, h, w1, w2, WWH_ZERO);
}
uint16_t dvMsg0B00AW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w) {
    return wordsOnHandle(l, 0x0B00, h, a.value(), w, AWH_ZERO);
}
uint16_t dvMsg1100AW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w) {
    return wordsOnHandle(l, 0x1100, h, a.value(), w, AWH_ZERO);
}
// Pushes the same three values as dvMsg0500AW below, but reports the carry flag as 0 or 1 instead
// of the reply.
uint16_t dvMsg0500AWCarry(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w) {
    return wordsOnHandle(l, 0x0500, h, a.value(), w, AWH_CARRY);
}
// Builds its own array because wordsOnHandle would cut the 32-bit reply to a word.
uint32_t dvMsg0500AW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w) {
    const uint32_t pushes[] = {a.value(), w, h.value()};
    return message32(l, 0x0500, AWH_REPLY_WHEN_LEFT, pushes);
}
uint16_t dvMsg0C00AW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w) {
    wordsOnHandle(l, 0x0C00, h, a.value(), w, AWH_ZERO);
    // The first message gives no result of its own, so the return value comes from 0F00h, sent to
    // the same handle afterwards.
    return then0F00(l, h);
}
uint16_t dvMsg0A00AWW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w1, uint16_t w2) {
    return fourOnHandle(l, 0x0A00, h, a.value(), w1, w2, AWWH_CARRY);
}
uint16_t dvMsg0B00AWW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w1, uint16_t w2) {
    return fourOnHandle(l, 0x0B00, h, a.value(), w1, w2, AWWH_CARRY);
}
uint16_t dvMsg0500AWW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w1, uint16_t w2) {
    return fourOnHandle(l, 0x0500, h, a.value(), w1, w2, AWWH_ZERO);
}
uint16_t dvMsg0A00AWVW(DvLayer& l, DvHandle h, DvFarAddress a, uint16_t w1, uint32_t v,
                       uint16_t w2) {
    const uint32_t pushes[] = {a.value(), w1, v, w2, h.value()};
    return message16(l, 0x0A00, AWVWH_AX, pushes);
}
uint16_t dvMsg0400AWA(DvLayer& l, DvHandle h, DvFarAddress a1, uint16_t w, DvFarAddress a2,
                      uint32_t& reply1, uint32_t& reply2) {
    const uint32_t pushes[] = {a1.value(), w, a2.value(), h.value()};
    const DvMessageOutcome o = send(l, 0x0400, AWAH_TWO_REPLIES, pushes);
    reply1 = o.replies[0];
    reply2 = o.replies[1];
    // Both replies are stored before the second message is sent, and the return value belongs to
    // that second one.
    return then0F00(l, h);
}
uint16_t dvMsg0400Then0F00(DvLayer& l, DvHandle h, uint16_t& count, DvFarAddress& address) {
    dvMsg0400(l, h, count, address);
    return then0F00(l, h);
}
// The results leave through the references; the return value is always 0. The same holds for
// dvMsg0400 and the two 1200h wrappers.
uint16_t dvMsg0300(DvLayer& l, DvHandle h, uint16_t& count, DvFarAddress& address) {
    const uint32_t pushes[] = {h.value()};
    countAndAddress(send(l, 0x0300, H_TWO_REPLIES, pushes), count, address);
    return 0;
}
uint16_t dvMsg0400(DvLayer& l, DvHandle h, uint16_t& count, DvFarAddress& address) {
    const uint32_t pushes[] = {h.value()};
    countAndAddress(send(l, 0x0400, H_TWO_REPLIES, pushes), count, address);
    return 0;
}
uint16_t dvMsg1200(DvLayer& l, DvHandle h, uint16_t& first, uint16_t& second) {
    const uint32_t pushes[] = {h.value()};
    const DvMessageOutcome o = send(l, 0x1200, H_TWO_REPLIES, pushes);
    first = lowWord(o.replies[0]);
    second = lowWord(o.replies[1]);
    return 0;
}
uint16_t dvMsg1200W(DvLayer& l, DvHandle h, uint16_t w, uint16_t& first, uint32_t& second) {
    const uint32_t pushes[] = {w, h.value()};
    const DvMessageOutcome o = send(l, 0x1200, WH_TWO_REPLIES, pushes);
    first = lowWord(o.replies[0]);
    // The second reply keeps all 32 bits here, whereas dvMsg1200 cuts both replies to words.
    second = o.replies[1];
    return 0;
}

// ---- Composite operations and entries ------------------------------------------------------

uint16_t dvSendHandlerStream(DvLayer& l, DvHandle h, DvFarAddress routine) {
    // For a null routine no handler entry is sent, so DESQview is not given an entry that would
    // have nothing to call.
    const DvFarAddress entry =
        routine.isNull() ? DvFarAddress{} : l.platform.entryAddress(DvEntry::STREAM_HANDLER);
    // Four header bytes are followed by ten more, the 000Ah in bytes 2 and 3, low byte first. The
    // ten are two groups of a code byte and a four-byte address: 8Ah with the entry at 5 to 8, and
    // 8Bh with the routine at 10 to 13.
    uint8_t bytes[14] = {0x1B, 0x10, 0x0A, 0x00, 0x8A};
    putLong(bytes + 5, entry.value());
    bytes[9] = 0x8B;
    putLong(bytes + 10, routine.value());
    dvSendStream(l, h, DvStream{bytes, sizeof bytes});
    return 0;
}

DvHandle dvCreateTask(DvLayer& l, const DvTaskSpec& spec) {
    // The size test also keeps the subtraction that places the frame from going below zero.
    // Nothing has been sent yet, so this early return leaves no half-made task behind.
    if (spec.stackArea == nullptr || spec.stackSize < DV_START_FRAME_SIZE) {
        return DvHandle{}; // the frame would land outside the caller's area
    }
    const DvFarAddress start = l.platform.entryAddress(DvEntry::TASK_START);
    // The order matters, since these are pushed one after another and the start entry must be the
    // last of the eight.
    const uint32_t block[8] = {spec.value, spec.words[0], spec.words[1], spec.words[2],
                               0,          0x80,          0xFFFFFFFFu,   start.value()};
    const DvHandle task = createFromBlock(l, block);
    // The new-object stream is sent once per task. With flag 0 it goes from here to the task;
    // otherwise dvTaskStartEntry sends it to the window stored in the frame.
    if (spec.flag == 0) {
        sendNewObjectStream(l, task);
    }

    // The task starts with its stack pointer on this frame: it pops the flag, the window, ES
    // and DS, enters the routine, and the routine returns into the task-end entry.
    uint8_t* frame = spec.stackArea + (spec.stackSize - DV_START_FRAME_SIZE);
    putWord(frame + 0, spec.flag);
    // Asked for here, in the creating task, and kept in the frame for the new one to read.
    putLong(frame + 2, dvMsg0001(l).value());
    putWord(frame + 6, spec.extraSegment);
    putWord(frame + 8, l.savedDataContext);
    putLong(frame + 10, spec.routine.value());
    putLong(frame + 14, l.platform.entryAddress(DvEntry::TASK_END).value());

    // 0B02h tells DESQview which stack area belongs to the task, so the frame has to be complete
    // before it is sent.
    const DvFarAddress area = l.platform.farAddressOf(spec.stackArea, spec.stackSize);
    const uint32_t pushes[] = {area.value(), spec.stackSize, 0, task.value()};
    dvMessage(l, 0x0B02, pushes, 4, 0);
    return task;
}

// Uses the same block of eight as dvCreateTask but with zeros in the last four places, so no start
// entry is given and no stack frame is needed.
DvHandle dvCreateObject(DvLayer& l, uint32_t value, uint16_t w1, uint16_t w2, uint16_t w3) {
    const uint32_t block[8] = {value, w1, w2, w3, 0, 0, 0, 0};
    const DvHandle object = createFromBlock(l, block);
    sendNewObjectStream(l, object);
    return object;
}

void dvTaskStartEntry(DvLayer& l) {
    // Nothing is passed to this entry, so it asks for the size and address of the stack area. The
    // same subtraction as in dvCreateTask then leads to the frame, which works only if the size
    // reported is the one given there.
    const DvMessageOutcome o = dvMessage(l, 0x0403, nullptr, 0, 2);
    const uint16_t size = lowWord(o.replies[0]);
    const DvFarAddress frame = DvFarAddress::fromValue(o.replies[1])
                                   .plus(static_cast<uint16_t>(size - DV_START_FRAME_SIZE));
    DvPlatform& p = l.platform;
    const uint16_t flag = wordAt(p, frame);
    const DvHandle window = DvHandle::fromValue(longAt(p, frame.plus(2)));
    const uint16_t context = wordAt(p, frame.plus(8));
    const DvFarAddress routine = DvFarAddress::fromValue(longAt(p, frame.plus(10)));

    // The order is the reverse of callBack: the routine still runs after 1025h, but no 101Ah
    // follows it here.
    direct(l, 0x101A);
    direct(l, 0x1025);
    if (flag != 0) {
        sendNewObjectStream(l, window);
    }
    p.callRoutine(routine, context);
}

void dvTaskEndEntry(DvLayer& l) {
    dvMessage(l, 0x0201, nullptr, 0, 0);
}

void dvStreamHandlerEntry(DvLayer& l, DvFarAddress routine) {
    DvRegisters r;
    r.ax = 0x110A;
    // The handler is wrapped in six 110Ah calls, BX = 31h to 33h before the routine and 34h to 36h
    // after it. Their results are ignored, and BX is set anew for each one.
    for (uint8_t bl = 0x31; bl <= 0x33; ++bl) {
        r.bx = bl;
        dvDirect(l, DV_INTERRUPT, r);
    }
    callBack(l, routine, l.savedDataContext);
    for (uint8_t bl = 0x34; bl <= 0x36; ++bl) {
        r.bx = bl;
        dvDirect(l, DV_INTERRUPT, r);
    }
}

void dvInterruptHandlerEntry(DvLayer& l, DvFarAddress routine) {
    // Needs only the 1025h and 101Ah bracket, without the 110Ah calls made around a stream
    // handler.
    callBack(l, routine, l.savedDataContext);
}

} // namespace dvstream
