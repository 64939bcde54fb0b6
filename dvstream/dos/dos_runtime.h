// What a freestanding real-mode program needs from DOS and the processor: writing to a file
// handle, the command tail in the program segment prefix, the segment registers, and bytes
// and words of memory outside the program's own segment. Shared by DVSTREAM.COM and FAKEDV.COM.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace dvstream::dos {

inline uint16_t dataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

inline uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// FS is never used by compiled code, so it can point anywhere for one access.
inline uint8_t farPeek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%%bx), %0"
                 : "=q"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

inline uint16_t farPeekWord(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(farPeek(segment, offset) |
                                 (farPeek(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

inline void farPoke(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%%bx)"
                 :
                 : "r"(segment), "b"(offset), "q"(value)
                 : "memory");
}

inline void farPokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    farPoke(segment, offset, static_cast<uint8_t>(value & 0xFFu));
    farPoke(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// The offset of an object of the program's own data within DS (the tiny model puts all of it,
// stack included, in one segment).
inline uint16_t offsetOf(const void* data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data) & 0xFFFFu);
}

// DOS function 40h: writes `count` bytes to `handle`; false on an error or a short write.
bool writeHandle(uint16_t handle, const char* bytes, uint16_t count);

struct CommandTail {
    const char* bytes;
    uint8_t size;
};
// The command tail DOS left at offset 80h of the program segment prefix: a length byte, then
// the text (the CR that ends it is not counted).
CommandTail commandTail();

} // namespace dvstream::dos
