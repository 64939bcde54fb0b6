// The rest of the DESQview interface: direct functions (dvCallXXXX, video calls dvVideoFE/FF),
// messages (dvMsgXXXX), the composite operations and the entry points DESQview calls back.
// dvstream itself calls none of them; each is a fixed mapping from its arguments to registers
// and stack, made by two table-driven cores in dv_family.cpp. A message whose number comes in
// several argument shapes carries the shape in its name: the letters of what is pushed before
// the handle, V a 32-bit value, W a word pushed as 32 bits, A a far address.
#pragma once

#include "dvstream/dv_layer.h"

#include <cstdint>

namespace dvstream {

// Direct functions, interrupt 15h with AX as in the name.
std::uint16_t dvCall1000(DvLayer& layer);
std::uint16_t dvCall1003Bytes(DvLayer& layer, std::uint8_t bl, std::uint8_t bh, std::uint16_t dx);
std::uint16_t dvCall1003Word(DvLayer& layer, std::uint16_t dx); // BX=0000h
std::uint16_t dvCall1013(DvLayer& layer, DvFarAddress esDi);
std::uint16_t dvCall1014(DvLayer& layer, std::uint16_t bx);
std::uint16_t dvCall1015(DvLayer& layer, std::uint16_t bx);
std::uint16_t dvCall1016(DvLayer& layer, DvFarAddress esDi); // BX negated
std::uint32_t dvCall1018(DvLayer& layer, std::uint8_t bl, std::uint8_t bh, std::uint16_t es);
std::uint16_t dvCall1019(DvLayer& layer, std::uint16_t bx, std::uint16_t cx);
std::uint16_t dvCall101B(DvLayer& layer);
std::uint16_t dvCall101C(DvLayer& layer);
std::uint16_t dvCall101D(DvLayer& layer, std::uint16_t es);
std::uint16_t dvCall101E(DvLayer& layer, std::uint16_t es);
// BX = bit15 << 15 | (field2 & 3) << 13 | (word13 & 1FFFh).
std::uint16_t dvCall101F(DvLayer& layer, std::uint16_t dx, DvFarAddress esDi, std::uint8_t cl,
                         std::uint8_t ch, bool bit15, std::uint8_t field2, std::uint16_t word13);
// DX:CX is set to the layer's interrupt-handler entry.
std::uint16_t dvCall1021(DvLayer& layer, std::uint16_t bx, DvFarAddress esDi, DvFarAddress dsSi,
                         std::uint16_t bp);
// DL = 10h when `flag` is 0, | (fieldHigh & 3) << 2 | (fieldLow & 3).
std::uint16_t dvCall1023(DvLayer& layer, std::uint16_t es, std::uint16_t bx, std::uint8_t ch,
                         std::uint8_t cl, std::uint16_t flag, std::uint8_t fieldHigh,
                         std::uint8_t fieldLow);
// ES:DI and CX after the call to the out-parameters; DL as result.
std::uint8_t dvCall1024(DvLayer& layer, std::uint16_t bx, DvFarAddress& esDi, std::uint16_t& cx);
std::uint16_t dvCall102B(DvLayer& layer, std::uint16_t bx);
std::uint32_t dvCall102C(DvLayer& layer, std::uint16_t bx, DvFarAddress esDi);
std::uint16_t dvCall102D(DvLayer& layer, std::uint16_t flag);  // BL=02h for 0, else 01h
std::uint8_t dvCall102DBl(DvLayer& layer, std::uint8_t flag);  // same load, BL after as result
std::uint16_t dvCall1107(DvLayer& layer);
std::uint16_t dvCall110A(DvLayer& layer, std::uint16_t bx);
std::uint32_t dvCall110C(DvLayer& layer, std::uint16_t bx); // ES:DI after, ES in the high word
std::uint16_t dvCall110D(DvLayer& layer, std::uint16_t es);
// 0 when BX comes back 0, else the reply of message 0000h on the handle DESQview left in DS:SI.
std::uint32_t dvCall110E(DvLayer& layer, DvFarAddress esDi, std::uint16_t cx);
std::uint16_t dvCall1110(DvLayer& layer, std::uint16_t bx);
std::uint16_t dvCall1111(DvLayer& layer, std::uint16_t bx);
std::uint16_t dvCall1113(DvLayer& layer);
std::uint16_t dvCall1114(DvLayer& layer, DvFarAddress esDi);
std::uint16_t dvCall1115(DvLayer& layer, std::uint8_t bl);
std::uint8_t dvCall1116(DvLayer& layer);
// Video calls, interrupt 10h.
std::uint32_t dvVideoFE(DvLayer& layer); // ES=0000h in, ES after in the high word
std::uint16_t dvVideoFF(DvLayer& layer, DvFarAddress esDi, std::uint16_t cx);

// Messages on a handle, nothing taken back: 0 low, BX after the call high.
std::uint32_t dvMsg0200(DvLayer& layer, DvHandle handle);
std::uint32_t dvMsg0C00(DvLayer& layer, DvHandle handle);
std::uint32_t dvMsg0D00(DvLayer& layer, DvHandle handle);
std::uint32_t dvMsg0E00(DvLayer& layer, DvHandle handle);
std::uint32_t dvMsg1400(DvLayer& layer, DvHandle handle);
std::uint32_t dvMsg0B07(DvLayer& layer, DvHandle handle);
// Messages on a handle with one reply: its low word.
std::uint16_t dvMsg0700(DvLayer& layer, DvHandle handle);
std::uint16_t dvMsg0800(DvLayer& layer, DvHandle handle);
std::uint16_t dvMsg0900(DvLayer& layer, DvHandle handle);
std::uint16_t dvMsg0F00(DvLayer& layer, DvHandle handle);
std::uint16_t dvMsg1000(DvLayer& layer, DvHandle handle);
std::uint16_t dvMsg1600(DvLayer& layer, DvHandle handle);
// The reply's high word rotated left by two bits.
std::uint16_t dvMsg0F00Rotated(DvLayer& layer, DvHandle handle);
// The byte at the address of the second reply; when it is 0, 100h + the low word of 0F00h.
std::uint16_t dvMsg0400Byte(DvLayer& layer, DvHandle handle);
// One 32-bit value pushed, no handle; the reply returned.
std::uint32_t dvMsg0002V(DvLayer& layer, std::uint32_t value);
std::uint32_t dvMsg0004V(DvLayer& layer, std::uint32_t value);
std::uint32_t dvMsg0300V(DvLayer& layer, std::uint32_t value);
std::uint32_t dvMsg0400V(DvLayer& layer, std::uint32_t value);
std::uint32_t dvMsg0800V(DvLayer& layer, std::uint32_t value);
std::uint32_t dvMsg0900V(DvLayer& layer, std::uint32_t value);
// Nothing pushed; the reply returned (0001h is dvMsg0001 of dv_layer.h).
std::uint32_t dvMsg0003(DvLayer& layer);
std::uint32_t dvMsg0005(DvLayer& layer);
std::uint32_t dvMsg0109(DvLayer& layer);
std::uint32_t dvMsg010A(DvLayer& layer);
std::uint32_t dvMsg010B(DvLayer& layer);
std::uint32_t dvMsg010F(DvLayer& layer);
std::uint32_t dvMsg0110(DvLayer& layer);
std::uint32_t dvMsg0407(DvLayer& layer);
// Nothing pushed, nothing taken back.
std::uint16_t dvMsg0C07(DvLayer& layer);
std::uint16_t dvMsg0D07(DvLayer& layer);
std::uint16_t dvMsg0E07(DvLayer& layer);
std::uint16_t dvMsg0807(DvLayer& layer); // the reply's low word
std::uint16_t dvMsg0F07(DvLayer& layer); // the reply's high word rotated left by one, bit 0 flipped
// A word and the handle, nothing taken back.
std::uint16_t dvMsg0600W(DvLayer& layer, DvHandle handle, std::uint16_t w);
std::uint16_t dvMsg0A00W(DvLayer& layer, DvHandle handle, std::uint16_t w);
std::uint16_t dvMsg0B00W(DvLayer& layer, DvHandle handle, std::uint16_t w);
std::uint16_t dvMsg0C00W(DvLayer& layer, DvHandle handle, std::uint16_t w);
std::uint16_t dvMsg1500W(DvLayer& layer, DvHandle handle, std::uint16_t w);
// A 32-bit value and the handle, nothing taken back.
std::uint16_t dvMsg0500V(DvLayer& layer, DvHandle handle, std::uint32_t value);
std::uint16_t dvMsg0A00V(DvLayer& layer, DvHandle handle, std::uint32_t value);
std::uint16_t dvMsg0C00V(DvLayer& layer, DvHandle handle, std::uint32_t value);
std::uint16_t dvMsg1400V(DvLayer& layer, DvHandle handle, std::uint32_t value);
// Two words and the handle, nothing taken back.
std::uint16_t dvMsg0500WW(DvLayer& layer, DvHandle handle, std::uint16_t w1, std::uint16_t w2);
std::uint16_t dvMsg1100WW(DvLayer& layer, DvHandle handle, std::uint16_t w1, std::uint16_t w2);
// An address, a word and the handle.
std::uint16_t dvMsg0B00AW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w);
std::uint16_t dvMsg1100AW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w);
std::uint16_t dvMsg0500AWCarry(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w);
std::uint32_t dvMsg0500AW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w);
std::uint16_t dvMsg0C00AW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w);
// An address, two words and the handle.
std::uint16_t dvMsg0A00AWW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w1,
                           std::uint16_t w2); // the carry flag
std::uint16_t dvMsg0B00AWW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w1,
                           std::uint16_t w2); // the carry flag
std::uint16_t dvMsg0500AWW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w1,
                           std::uint16_t w2);
std::uint16_t dvMsg0A00AWVW(DvLayer& layer, DvHandle handle, DvFarAddress a, std::uint16_t w1,
                            std::uint32_t value, std::uint16_t w2); // AX after the call
// 0400h with two addresses and a word, its two replies to out-parameters, then 0F00h.
std::uint16_t dvMsg0400AWA(DvLayer& layer, DvHandle handle, DvFarAddress a1, std::uint16_t w,
                           DvFarAddress a2, std::uint32_t& reply1, std::uint32_t& reply2);
// 0400h on the handle, count and address to out-parameters, then 0F00h.
std::uint16_t dvMsg0400Then0F00(DvLayer& layer, DvHandle handle, std::uint16_t& count,
                                DvFarAddress& address);
// Count and address to out-parameters; 0.
std::uint16_t dvMsg0300(DvLayer& layer, DvHandle handle, std::uint16_t& count,
                        DvFarAddress& address);
std::uint16_t dvMsg0400(DvLayer& layer, DvHandle handle, std::uint16_t& count,
                        DvFarAddress& address);
std::uint16_t dvMsg1200(DvLayer& layer, DvHandle handle, std::uint16_t& first,
                        std::uint16_t& second);
std::uint16_t dvMsg1200W(DvLayer& layer, DvHandle handle, std::uint16_t w, std::uint16_t& first,
                         std::uint32_t& second);

// Installs `routine` as the stream handler of `handle` (both addresses 0 when it is null).
std::uint16_t dvSendHandlerStream(DvLayer& layer, DvHandle handle, DvFarAddress routine);

// What a new task or object is made from.
struct DvTaskSpec {
    std::uint32_t value = 0;
    std::uint16_t words[3] = {};
    DvFarAddress routine{};        // the task's code
    std::uint16_t extraSegment = 0; // ES the task starts with
    std::uint16_t flag = 0;         // 0: the new object gets the new-object stream here
    std::uint8_t* stackArea = nullptr;
    std::uint16_t stackSize = 0;
};

// The size of the start frame a task's stack area must hold at its top.
inline constexpr std::uint16_t DV_START_FRAME_SIZE = 0x12;

// Creates a task; its handle, or a null handle without any call when the stack area cannot
// hold the start frame.
DvHandle dvCreateTask(DvLayer& layer, const DvTaskSpec& spec);
// Creates an object from the value and three words; its handle.
DvHandle dvCreateObject(DvLayer& layer, std::uint32_t value, std::uint16_t w1, std::uint16_t w2,
                        std::uint16_t w3);

// Entered by DESQview, not by the program.
void dvTaskStartEntry(DvLayer& layer);
void dvTaskEndEntry(DvLayer& layer);
void dvStreamHandlerEntry(DvLayer& layer, DvFarAddress routine);
void dvInterruptHandlerEntry(DvLayer& layer, DvFarAddress routine);

} // namespace dvstream
