#include "dvstream/dos/dv_dos_platform.h"

#include "dvstream/dos/dos_runtime.h"

#include <stddef.h>

// What the C++ side hands to the interrupt routines below and what they hand back. The
// routines address it by name and fixed offsets, so its layout is pinned by the asserts.
extern "C" {
struct DvDosExchange {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
    uint16_t flags;     // in: bit 0 is the carry to load; out: the flags the interrupt left
    uint16_t count;     // in: words to push, words[0] first
    uint16_t leftCount; // out: words found between SP after the interrupt and SP before the pushes
    uint16_t spBefore;  // SP before the pushes
    uint16_t words[dvstream::DvStack::WORDS];
    uint16_t left[dvstream::DvStack::WORDS]; // left[0] lay lowest, at SP after the interrupt
};
DvDosExchange dvDosExchange;
uint32_t dvDosCallTarget; // offset in the low word, segment in the high word, as LCALL reads it
void dvDosRaise10();
void dvDosRaise15();
void dvDosRaise21();
}

static_assert(offsetof(DvDosExchange, flags) == 18);
static_assert(offsetof(DvDosExchange, count) == 20);
static_assert(offsetof(DvDosExchange, leftCount) == 22);
static_assert(offsetof(DvDosExchange, spBefore) == 24);
static_assert(offsetof(DvDosExchange, words) == 26);
static_assert(offsetof(DvDosExchange, left) == 26 + 2 * dvstream::DvStack::WORDS);
static_assert(dvstream::DvStack::WORDS == 64, "the routines cap what they take back at 64 words");

// One routine per vector, since INT takes its number as an immediate. Each saves every 32-bit
// register and the segment registers, pushes the words on the real stack, loads all nine
// registers and the carry (DS last, as it moves the exchange block out of reach), raises the
// interrupt, stores what it left through CS (the tiny model's one segment), pops whatever lies
// between the new SP and the SP before the pushes, and puts SP back.
asm(R"(
    .macro DV_DOS_RAISE name, vector
    .text
    .globl \name
\name:
    pushal
    pushw %ds
    pushw %es
    movw %sp, dvDosExchange+24
    movw dvDosExchange+20, %cx
    movw $dvDosExchange+26, %si
    jcxz 2f
1:  pushw (%si)
    addw $2, %si
    loop 1b
2:  movw dvDosExchange+0, %ax
    movw dvDosExchange+2, %bx
    movw dvDosExchange+4, %cx
    movw dvDosExchange+6, %dx
    movw dvDosExchange+10, %di
    movw dvDosExchange+12, %bp
    movw dvDosExchange+16, %es
    movw dvDosExchange+8, %si
    btw $0, dvDosExchange+18
    movw dvDosExchange+14, %ds
    int $\vector
    pushfw
    popw %cs:dvDosExchange+18
    movw %ax, %cs:dvDosExchange+0
    movw %bx, %cs:dvDosExchange+2
    movw %cx, %cs:dvDosExchange+4
    movw %dx, %cs:dvDosExchange+6
    movw %si, %cs:dvDosExchange+8
    movw %di, %cs:dvDosExchange+10
    movw %bp, %cs:dvDosExchange+12
    movw %ds, %cs:dvDosExchange+14
    movw %es, %cs:dvDosExchange+16
    movw %cs, %ax
    movw %ax, %ds
    movw $dvDosExchange+154, %di
    xorw %cx, %cx
3:  cmpw dvDosExchange+24, %sp
    jae 4f
    cmpw $64, %cx
    jae 4f
    popw (%di)
    addw $2, %di
    incw %cx
    jmp 3b
4:  movw %cx, dvDosExchange+22
    movw dvDosExchange+24, %sp
    popw %es
    popw %ds
    popal
    cld
    retl
    .endm

    DV_DOS_RAISE dvDosRaise10, 0x10
    DV_DOS_RAISE dvDosRaise15, 0x15
    DV_DOS_RAISE dvDosRaise21, 0x21
)");

namespace dvstream::dos {

void DosPlatform::raiseInterrupt(uint8_t vector, DvRegisters& r, DvStack& stack) {
    DvDosExchange& x = dvDosExchange;
    x.ax = r.ax;
    x.bx = r.bx;
    x.cx = r.cx;
    x.dx = r.dx;
    x.si = r.si;
    x.di = r.di;
    x.bp = r.bp;
    x.ds = r.ds;
    x.es = r.es;
    x.flags = r.carry ? 1 : 0;
    // The model's words from its top down, so the first pushed word goes first on the real
    // stack too and every value keeps its low word at the lower address.
    const uint16_t count =
        stack.sp < DvStack::TOP ? static_cast<uint16_t>((DvStack::TOP - stack.sp) / 2) : 0;
    for (uint16_t i = 0; i < count; ++i) {
        x.words[i] = stack.wordAt(static_cast<uint16_t>(DvStack::TOP - 2 - 2 * i));
    }
    x.count = count;
    switch (vector) {
    case 0x10:
        dvDosRaise10();
        break;
    case 0x15:
        dvDosRaise15();
        break;
    case 0x21:
        dvDosRaise21();
        break;
    default:
        return; // the layer raises no other interrupt
    }
    r.ax = x.ax;
    r.bx = x.bx;
    r.cx = x.cx;
    r.dx = x.dx;
    r.si = x.si;
    r.di = x.di;
    r.bp = x.bp;
    r.ds = x.ds;
    r.es = x.es;
    r.carry = (x.flags & 1u) != 0;
    // What DESQview left goes back into the model at the same depth below its top.
    const uint16_t left = x.leftCount <= DvStack::WORDS ? x.leftCount : DvStack::WORDS;
    stack.sp = static_cast<uint16_t>(DvStack::TOP - 2 * left);
    for (uint16_t i = 0; i < left; ++i) {
        stack.memory[stack.sp / 2 + i] = x.left[i];
    }
}

uint8_t DosPlatform::readByte(DvFarAddress address) {
    return farPeek(address.segment, address.offset);
}

DvFarAddress DosPlatform::farAddressOf(const void* data, uint16_t) {
    return {offsetOf(data), dataSegment()};
}

DvFarAddress DosPlatform::entryAddress(DvEntry) {
    return {};
}

uint16_t DosPlatform::dataContext() {
    return dataSegment();
}

void DosPlatform::callRoutine(DvFarAddress routine, uint16_t context) {
    dvDosCallTarget = routine.value();
    uint16_t ds = context;
    // A far routine of someone else's may change any general register; BP it keeps by the
    // convention of far calls.
    asm volatile("pushw %%ds\n\tmovw %w0, %%ds\n\tlcallw *%%cs:dvDosCallTarget\n\tpopw %%ds"
                 : "+a"(ds)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

bool DosOutput::write(const char* bytes, size_t count) {
    while (count > 0) {
        const uint16_t piece = count > 0x8000u ? 0x8000u : static_cast<uint16_t>(count);
        if (!writeHandle(1, bytes, piece)) {
            return false;
        }
        bytes += piece;
        count -= piece;
    }
    return true;
}

} // namespace dvstream::dos
