// The rest of the DESQview interface: direct functions (dvCallXXXX, video calls dvVideoFE/FF),
// messages (dvMsgXXXX), the composite operations and the entry points DESQview calls back.
// dvstream itself calls none of them; each is a fixed mapping from its arguments to registers
// and stack, made by two table-driven cores in dv_family.cpp. A message whose number comes in
// several argument shapes carries the shape in its name: the letters of what is pushed before
// the handle, V a 32-bit value, W a word pushed as 32 bits, A a far address.
#pragma once

#include "dvstream/dv_layer.h"

#include <stdint.h>

namespace dvstream {

// Direct functions, interrupt 15h with AX as in the name.
uint16_t dvCall1000(DvLayer& layer);
uint16_t dvCall1003Bytes(DvLayer& layer, uint8_t bl, uint8_t bh, uint16_t dx);
uint16_t dvCall1003Word(DvLayer& layer, uint16_t dx); // BX=0000h
uint16_t dvCall1013(DvLayer& layer, DvFarAddress esDi);
uint16_t dvCall1014(DvLayer& layer, uint16_t bx);
uint16_t dvCall1015(DvLayer& layer, uint16_t bx);
uint16_t dvCall1016(DvLayer& layer, DvFarAddress esDi); // BX negated
uint32_t dvCall1018(DvLayer& layer, uint8_t bl, uint8_t bh, uint16_t es);
uint16_t dvCall1019(DvLayer& layer, uint16_t bx, uint16_t cx);
uint16_t dvCall101B(DvLayer& layer);
uint16_t dvCall101C(DvLayer& layer);
uint16_t dvCall101D(DvLayer& layer, uint16_t es);
uint16_t dvCall101E(DvLayer& layer, uint16_t es);
// BX = bit15 << 15 | (field2 & 3) << 13 | (word13 & 1FFFh).
uint16_t dvCall101F(DvLayer& layer, uint16_t dx, DvFarAddress esDi, uint8_t cl, uint8_t ch,
                    bool bit15, uint8_t field2, uint16_t word13);
// DX:CX is set to the layer's interrupt-handler entry.
uint16_t dvCall1021(DvLayer& layer, uint16_t bx, DvFarAddress esDi, DvFarAddress dsSi, uint16_t bp);
// DL = 10h when `flag` is 0, | (fieldHigh & 3) << 2 | (fieldLow & 3).
uint16_t dvCall1023(DvLayer& layer, uint16_t es, uint16_t bx, uint8_t ch, uint8_t cl, uint16_t flag,
                    uint8_t fieldHigh, uint8_t fieldLow);
// ES:DI and CX after the call to the out-parameters; DL as result.
uint8_t dvCall1024(DvLayer& layer, uint16_t bx, DvFarAddress& esDi, uint16_t& cx);
uint16_t dvCall102B(DvLayer& layer, uint16_t bx);
uint32_t dvCall102C(DvLayer& layer, uint16_t bx, DvFarAddress esDi);
uint16_t dvCall102D(DvLayer& layer, uint16_t flag); // BL=02h for 0, else 01h
uint8_t dvCall102DBl(DvLayer& layer, uint8_t flag); // same load, BL after as result
uint16_t dvCall1107(DvLayer& layer);
uint16_t dvCall110A(DvLayer& layer, uint16_t bx);
uint32_t dvCall110C(DvLayer& layer, uint16_t bx); // ES:DI after, ES in the high word
uint16_t dvCall110D(DvLayer& layer, uint16_t es);
// 0 when BX comes back 0, else the reply of message 0000h on the handle DESQview left in DS:SI.
uint32_t dvCall110E(DvLayer& layer, DvFarAddress esDi, uint16_t cx);
uint16_t dvCall1110(DvLayer& layer, uint16_t bx);
uint16_t dvCall1111(DvLayer& layer, uint16_t bx);
uint16_t dvCall1113(DvLayer& layer);
uint16_t dvCall1114(DvLayer& layer, DvFarAddress esDi);
uint16_t dvCall1115(DvLayer& layer, uint8_t bl);
uint8_t dvCall1116(DvLayer& layer);
// Video calls, interrupt 10h.
uint32_t dvVideoFE(DvLayer& layer); // ES=0000h in, ES after in the high word
uint16_t dvVideoFF(DvLayer& layer, DvFarAddress esDi, uint16_t cx);

// Messages on a handle, nothing taken back: 0 low, BX after the call high.
uint32_t dvMsg0200(DvLayer& layer, DvHandle handle);
uint32_t dvMsg0C00(DvLayer& layer, DvHandle handle);
uint32_t dvMsg0D00(DvLayer& layer, DvHandle handle);
uint32_t dvMsg0E00(DvLayer& layer, DvHandle handle);
uint32_t dvMsg1400(DvLayer& layer, DvHandle handle);
uint32_t dvMsg0B07(DvLayer& layer, DvHandle handle);
// Messages on a handle with one reply: its low word.
uint16_t dvMsg0700(DvLayer& layer, DvHandle handle);
uint16_t dvMsg0800(DvLayer& layer, DvHandle handle);
uint16_t dvMsg0900(DvLayer& layer, DvHandle handle);
uint16_t dvMsg0F00(DvLayer& layer, DvHandle handle);
uint16_t dvMsg1000(DvLayer& layer, DvHandle handle);
uint16_t dvMsg1600(DvLayer& layer, DvHandle handle);
// The reply's high word rotated left by two bits.
uint16_t dvMsg0F00Rotated(DvLayer& layer, DvHandle handle);
// The byte at the address of the second reply; when it is 0, 100h + the low word of 0F00h.
uint16_t dvMsg0400Byte(DvLayer& layer, DvHandle handle);
// One 32-bit value pushed, no handle; the reply returned.
uint32_t dvMsg0002V(DvLayer& layer, uint32_t value);
uint32_t dvMsg0004V(DvLayer& layer, uint32_t value);
uint32_t dvMsg0300V(DvLayer& layer, uint32_t value);
uint32_t dvMsg0400V(DvLayer& layer, uint32_t value);
uint32_t dvMsg0800V(DvLayer& layer, uint32_t value);
uint32_t dvMsg0900V(DvLayer& layer, uint32_t value);
// Nothing pushed; the reply returned (0001h is dvMsg0001 of dv_layer.h).
uint32_t dvMsg0003(DvLayer& layer);
uint32_t dvMsg0005(DvLayer& layer);
uint32_t dvMsg0109(DvLayer& layer);
uint32_t dvMsg010A(DvLayer& layer);
uint32_t dvMsg010B(DvLayer& layer);
uint32_t dvMsg010F(DvLayer& layer);
uint32_t dvMsg0110(DvLayer& layer);
uint32_t dvMsg0407(DvLayer& layer);
// Nothing pushed, nothing taken back.
uint16_t dvMsg0C07(DvLayer& layer);
uint16_t dvMsg0D07(DvLayer& layer);
uint16_t dvMsg0E07(DvLayer& layer);
uint16_t dvMsg0807(DvLayer& layer); // the reply's low word
uint16_t dvMsg0F07(DvLayer& layer); // the reply's high word rotated left by one, bit 0 flipped
// A word and the handle, nothing taken back.
uint16_t dvMsg0600W(DvLayer& layer, DvHandle handle, uint16_t w);
uint16_t dvMsg0A00W(DvLayer& layer, DvHandle handle, uint16_t w);
uint16_t dvMsg0B00W(DvLayer& layer, DvHandle handle, uint16_t w);
uint16_t dvMsg0C00W(DvLayer& layer, DvHandle handle, uint16_t w);
uint16_t dvMsg1500W(DvLayer& layer, DvHandle handle, uint16_t w);
// A 32-bit value and the handle, nothing taken back.
uint16_t dvMsg0500V(DvLayer& layer, DvHandle handle, uint32_t value);
uint16_t dvMsg0A00V(DvLayer& layer, DvHandle handle, uint32_t value);
uint16_t dvMsg0C00V(DvLayer& layer, DvHandle handle, uint32_t value);
uint16_t dvMsg1400V(DvLayer& layer, DvHandle handle, uint32_t value);
// Two words and the handle, nothing taken back.
uint16_t dvMsg0500WW(DvLayer& layer, DvHandle handle, uint16_t w1, uint16_t w2);
uint16_t dvMsg1100WW(DvLayer& layer, DvHandle handle, uint16_t w1, uint16_t w2);
// An address, a word and the handle.
uint16_t dvMsg0B00AW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w);
uint16_t dvMsg1100AW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w);
uint16_t dvMsg0500AWCarry(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w);
uint32_t dvMsg0500AW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w);
uint16_t dvMsg0C00AW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w);
// An address, two words and the handle.
uint16_t dvMsg0A00AWW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w1,
                      uint16_t w2); // the carry flag
uint16_t dvMsg0B00AWW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w1,
                      uint16_t w2); // the carry flag
uint16_t dvMsg0500AWW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w1, uint16_t w2);
uint16_t dvMsg0A00AWVW(DvLayer& layer, DvHandle handle, DvFarAddress a, uint16_t w1, uint32_t value,
                       uint16_t w2); // AX after the call
// 0400h with two addresses and a word, its two replies to out-parameters, then 0F00h.
uint16_t dvMsg0400AWA(DvLayer& layer, DvHandle handle, DvFarAddress a1, uint16_t w, DvFarAddress a2,
                      uint32_t& reply1, uint32_t& reply2);
// 0400h on the handle, count and address to out-parameters, then 0F00h.
uint16_t dvMsg0400Then0F00(DvLayer& layer, DvHandle handle, uint16_t& count, DvFarAddress& address);
// Count and address to out-parameters; 0.
uint16_t dvMsg0300(DvLayer& layer, DvHandle handle, uint16_t& count, DvFarAddress& address);
uint16_t dvMsg0400(DvLayer& layer, DvHandle handle, uint16_t& count, DvFarAddress& address);
uint16_t dvMsg1200(DvLayer& layer, DvHandle handle, uint16_t& first, uint16_t& second);
uint16_t dvMsg1200W(DvLayer& layer, DvHandle handle, uint16_t w, uint16_t& first, uint32_t& second);

// Installs `routine` as the stream handler of `handle` (both addresses 0 when it is null).
uint16_t dvSendHandlerStream(DvLayer& layer, DvHandle handle, DvFarAddress routine);

// What a new task or object is made from.
struct DvTaskSpec {
    uint32_t value = 0;
    uint16_t words[3] = {};
    DvFarAddress routine{};    // the task's code
    uint16_t extraSegment = 0; // ES the task starts with
    uint16_t flag = 0;         // 0: the new object gets the new-object stream here
    uint8_t* stackArea = nullptr;
    uint16_t stackSize = 0;
};

// The size of the start frame a task's stack area must hold at its top.
inline constexpr uint16_t DV_START_FRAME_SIZE = 0x12;

// Creates a task; its handle, or a null handle without any call when the stack area cannot
// hold the start frame.
DvHandle dvCreateTask(DvLayer& layer, const DvTaskSpec& spec);
// Creates an object from the value and three words; its handle.
DvHandle dvCreateObject(DvLayer& layer, uint32_t value, uint16_t w1, uint16_t w2, uint16_t w3);

// Entered by DESQview, not by the program.
void dvTaskStartEntry(DvLayer& layer);
void dvTaskEndEntry(DvLayer& layer);
void dvStreamHandlerEntry(DvLayer& layer, DvFarAddress routine);
void dvInterruptHandlerEntry(DvLayer& layer, DvFarAddress routine);

} // namespace dvstream
