#include "dvstream/dos/dos_runtime.h"

// The compiler emits calls to these for block copies and clears, whatever the source says.
extern "C" void* memcpy(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (n-- > 0) {
        *d++ = *s++;
    }
    return to;
}

extern "C" void* memset(void* to, int value, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    while (n-- > 0) {
        *d++ = static_cast<unsigned char>(value);
    }
    return to;
}

// Reached only through a vtable slot of an abstract class, which no object ever has for long
// enough to call it: end the program with a status that says so rather than run wild.
extern "C" void __cxa_pure_virtual() {
    asm volatile("movw $0x4CFF, %%ax\n\tint $0x21" : : : "ax");
    for (;;) {
    }
}

namespace dvstream::dos {

bool writeHandle(uint16_t handle, const char* bytes, uint16_t count) {
    uint16_t written;
    uint8_t failed;
    asm volatile("movb $0x40, %%ah\n\tint $0x21\n\tsetc %1"
                 : "=a"(written), "=q"(failed)
                 : "b"(handle), "c"(count), "d"(offsetOf(bytes))
                 : "memory", "cc");
    return failed == 0 && written == count;
}

CommandTail commandTail() {
    // The prefix is at offset 0 of the program's segment; 81h holds at most 127 bytes.
    const auto* psp = reinterpret_cast<const char*>(static_cast<uintptr_t>(0x80));
    uint8_t size = static_cast<uint8_t>(psp[0]);
    if (size > 127) {
        size = 127;
    }
    return {psp + 1, size};
}

} // namespace dvstream::dos
