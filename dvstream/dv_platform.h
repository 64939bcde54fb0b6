// The boundary between dvstream and whatever answers its software interrupts: a register set,
// a 16-bit stack model, far addresses and the one operation that raises an interrupt.
// Everything above this header is the same code on every build; a platform (real-mode DOS, the
// recording substitute, the DESQview-absent one) is a subclass of DvPlatform and nothing else.
// No exceptions, heap or library beyond <cstdint> here, so the real-mode build can share it.
#pragma once

#include <stdint.h>

namespace dvstream {

// A segment:offset pair as the 8086 forms it. As a 32-bit value the segment is the high word.
struct DvFarAddress {
    uint16_t offset = 0;
    uint16_t segment = 0;

    constexpr uint32_t value() const { return (static_cast<uint32_t>(segment) << 16) | offset; }
    static constexpr DvFarAddress fromValue(uint32_t v) {
        return {static_cast<uint16_t>(v & 0xFFFFu), static_cast<uint16_t>(v >> 16)};
    }
    constexpr bool isNull() const { return offset == 0 && segment == 0; }
    constexpr DvFarAddress plus(uint16_t bytes) const {
        return {static_cast<uint16_t>(offset + bytes), segment};
    }
};

constexpr bool operator==(DvFarAddress a, DvFarAddress b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// The registers DESQview reads and writes. Whatever an operation does not load is 0.
struct DvRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    uint16_t bp = 0;
    uint16_t ds = 0;
    uint16_t es = 0;
    bool carry = false;
};

constexpr uint8_t lowByte(uint16_t w) {
    return static_cast<uint8_t>(w & 0xFFu);
}
constexpr uint8_t highByte(uint16_t w) {
    return static_cast<uint8_t>(w >> 8);
}
constexpr uint16_t makeWord(uint8_t low, uint8_t high) {
    return static_cast<uint16_t>((high << 8) | low);
}
constexpr uint16_t lowWord(uint32_t v) {
    return static_cast<uint16_t>(v & 0xFFFFu);
}
constexpr uint16_t highWord(uint32_t v) {
    return static_cast<uint16_t>(v >> 16);
}
constexpr uint32_t makeLong(uint16_t low, uint16_t high) {
    return (static_cast<uint32_t>(high) << 16) | low;
}

// A small 16-bit stack: byte addresses 0 to TOP, growing down, one word per two bytes. The layer
// pushes a message's arguments here; the platform raising the interrupt lets DESQview work on
// it (on real hardware by mirroring it onto the processor's stack) and leaves the stack pointer
// where DESQview left it. A reply that DESQview never left reads as 0 rather than as whatever
// lies above the frame.
struct DvStack {
    static constexpr uint16_t WORDS = 64;
    static constexpr uint16_t TOP = WORDS * 2;

    uint16_t memory[WORDS] = {};
    uint16_t sp = TOP;

    // Pushing beyond the bottom or popping beyond the top is a programming error of a platform;
    // the model stays inside its memory instead of corrupting its neighbours.
    void push(uint16_t word) {
        if (sp < 2) {
            return;
        }
        sp = static_cast<uint16_t>(sp - 2);
        memory[sp / 2] = word;
    }
    uint16_t pop() {
        if (sp >= TOP) {
            return 0;
        }
        const uint16_t word = memory[sp / 2];
        sp = static_cast<uint16_t>(sp + 2);
        return word;
    }
    // The high word goes first, so the low word lies at the lower address.
    void push32(uint32_t value) {
        push(highWord(value));
        push(lowWord(value));
    }
    uint32_t pop32() {
        const uint16_t low = pop();
        const uint16_t high = pop();
        return makeLong(low, high);
    }
    // The word at a byte address, for platforms reading what was pushed.
    uint16_t wordAt(uint16_t address) const { return address < TOP ? memory[address / 2] : 0; }
};

// The layer's own entry points that DESQview calls back; their far addresses go into streams,
// registers and start frames.
enum class DvEntry : uint8_t {
    TASK_START,
    TASK_END,
    STREAM_HANDLER,
    INTERRUPT_HANDLER,
};

class DvPlatform {
public:
    // Raises software interrupt `vector` with `registers` loaded and `stack` as the stack; on
    // return both hold what the interrupt left.
    virtual void raiseInterrupt(uint8_t vector, DvRegisters& registers, DvStack& stack) = 0;
    // One byte of memory, read through a far address.
    virtual uint8_t readByte(DvFarAddress address) = 0;
    // The far address under which DESQview reaches `size` bytes of the program's data.
    virtual DvFarAddress farAddressOf(const void* data, uint16_t size) = 0;
    // Where the layer's entry point `entry` is reached.
    virtual DvFarAddress entryAddress(DvEntry entry) = 0;
    // The data context (data segment) the program runs with right now.
    virtual uint16_t dataContext() = 0;
    // Calls the far routine at `routine` with `context` as its data context.
    virtual void callRoutine(DvFarAddress routine, uint16_t context) = 0;

protected:
    DvPlatform() = default;
    DvPlatform(const DvPlatform&) = default;
    DvPlatform& operator=(const DvPlatform&) = default;
    // Never deleted through this base, so no virtual destructor (and no operator delete) is
    // needed on a build without a heap.
    ~DvPlatform() = default;
};

} // namespace dvstream
