// dvstream's binding to DESQview: its handle, version and stream types, the layer's state, its
// three constant streams and the operations that open and close the program's use of DESQview
// (dvInit, dvExit) and talk to its window. The other operations of the interface are in
// dv_family.h; both sit on the two cores declared here, which load registers and the stack
// from a row's arguments and raise the interrupt on the layer's platform.
#pragma once

#include "dvstream/dv_platform.h"

#include <stddef.h>
#include <stdint.h>

namespace dvstream {

// An object handle as DESQview hands it out.
struct DvHandle {
    uint16_t low = 0;
    uint16_t high = 0;

    constexpr uint32_t value() const { return makeLong(low, high); }
    static constexpr DvHandle fromValue(uint32_t v) { return {lowWord(v), highWord(v)}; }
    constexpr bool isNull() const { return low == 0 && high == 0; }
};

constexpr bool operator==(DvHandle a, DvHandle b) {
    return a.low == b.low && a.high == b.high;
}

// Major number in the high byte, minor in the low byte; 0 means DESQview is not there.
using DvVersion = uint16_t;

// A stream as sent to an object: 1Bh, type, 16-bit little-endian body length, body.
struct DvStream {
    const uint8_t* bytes = nullptr;
    uint16_t size = 0; // bytes available at `bytes`

    // The count DESQview is given: the header and the body its length field announces.
    uint16_t sentCount() const {
        if (size < 4) {
            return size; // no complete header: never read past what is there
        }
        return static_cast<uint16_t>(4 + makeWord(bytes[2], bytes[3]));
    }
};

inline constexpr uint8_t DV_STARTUP_STREAM[6] = {0x1B, 0x10, 0x02, 0x00, 0xBD, 0xBF};
inline constexpr uint8_t DV_CLOSING_STREAM[6] = {0x1B, 0x10, 0x02, 0x00, 0xBC, 0xBE};
// Two streams back to back, sent to a newly created object in one message.
inline constexpr uint8_t DV_NEW_OBJECT_STREAM[10] = {0x1B, 0x00, 0x02, 0x00, 0xD5,
                                                     0xE4, 0x1B, 0x10, 0x00, 0x00};

inline constexpr DvVersion DV_VERSION_2_00 = 0x0200;
inline constexpr DvVersion DV_VERSION_2_01 = 0x0201;

// The layer's state: one per program, alive from dvInit to dvExit.
struct DvLayer {
    explicit DvLayer(DvPlatform& p) : platform{p} {}

    DvPlatform& platform;
    DvVersion dvVersionSeen = 0;
    DvHandle keptHandle{};
    uint16_t savedDataContext = 0; // what the handler entries restore
    DvStack stack{};               // the frame of the message being sent
};

// What a message left behind: the registers after the interrupt and the replies taken back.
struct DvMessageOutcome {
    static constexpr uint8_t MAX_REPLIES = 2;
    DvRegisters registers{};
    uint32_t replies[MAX_REPLIES] = {};
    bool replyLeft = false; // the stack pointer moved from where it was before the pushes
};

// Message core: pushes `pushes` (first to last, each as 32 bits), raises interrupt 15h with
// AH=12h and `bx`, then takes `replyCount` 32-bit values back off the stack, low word first.
// With `clearCarry` the carry flag is cleared before the interrupt, for rows that return it.
DvMessageOutcome dvMessage(DvLayer& layer, uint16_t bx, const uint32_t* pushes, uint8_t pushCount,
                           uint8_t replyCount, bool clearCarry = false);

// Direct-function core: raises `vector` with `registers` loaded and returns what it left.
DvRegisters dvDirect(DvLayer& layer, uint8_t vector, DvRegisters registers);

// Opens the program's use of DESQview; returns the version found (0: not present).
DvVersion dvInit(DvLayer& layer);
// Closes it again; does nothing when dvInit found no DESQview.
void dvExit(DvLayer& layer);
// Announces the API level the program expects; no call below level 2.00.
uint16_t dvCall110B(DvLayer& layer, uint16_t level);
// The handle of the window the program runs in.
DvHandle dvMsg0001(DvLayer& layer);
// Sends the whole stream, header included, to `handle`; DESQview's reply, or 0 without one.
uint32_t dvSendStream(DvLayer& layer, DvHandle handle, DvStream stream);
// Sends the window stream 1B 00 04 00 ED a 88 b to `handle`.
void buildNumberStream(DvLayer& layer, DvHandle handle, uint8_t a, uint8_t b);
// Message 1300h on `handle`: 0 in the low word, BX as DESQview left it in the high word.
uint32_t dvMsg1300(DvLayer& layer, DvHandle handle);

} // namespace dvstream
