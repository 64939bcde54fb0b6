// A stand-in for DESQview that records what reaches it: every interrupt with the registers as
// loaded, the 32-bit values pushed for a message and the stream bytes a 0500h/0501h message
// points at, plus the routines the entry points call. It plays any version and any replies,
// so tests and the dvtrace tool can show what dvstream would do under each DESQview.
#pragma once

#include "dvstream/dv_platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dvstream {

struct DvRecordedCall {
    enum class Kind : std::uint8_t { INTERRUPT, ROUTINE };
    Kind kind = Kind::INTERRUPT;
    std::uint8_t vector = 0;
    DvRegisters registers{};           // as loaded when the interrupt was raised
    std::vector<std::uint32_t> pushed; // in push order
    std::vector<std::uint8_t> stream;  // for messages 05xxh: the bytes read through the address
    DvFarAddress routine{};            // ROUTINE: what was called
    std::uint16_t context = 0;         // ROUTINE: with this data context

    bool isMessage() const {
        return kind == Kind::INTERRUPT && vector == 0x15 && highByte(registers.ax) == 0x12;
    }
};

class DvRecorder final : public DvPlatform {
public:
    static constexpr std::uint16_t DATA_SEGMENT = 0x1000;

    // The BX the detection call returns; 0 leaves BX alone, as without DESQview.
    std::uint16_t detectionReply = 0;
    // The 32-bit values a message with this BX leaves on the stack, first taken back first.
    // A message not listed here removes its arguments and leaves nothing.
    std::map<std::uint16_t, std::vector<std::uint32_t>> replies;
    // Called for every interrupt after the built-in answers, to change the registers left.
    std::function<void(std::uint8_t vector, const DvRegisters& loaded, DvRegisters& left)> respond;

    std::vector<DvRecordedCall> calls;

    // Places bytes at a far address of their own, for replies that point into memory.
    DvFarAddress place(const std::vector<std::uint8_t>& bytes);

    void raiseInterrupt(std::uint8_t vector, DvRegisters& registers, DvStack& stack) override;
    std::uint8_t readByte(DvFarAddress address) override;
    DvFarAddress farAddressOf(const void* data, std::uint16_t size) override;
    DvFarAddress entryAddress(DvEntry entry) override;
    std::uint16_t dataContext() override { return DATA_SEGMENT; }
    void callRoutine(DvFarAddress routine, std::uint16_t context) override;

private:
    struct Region {
        const std::uint8_t* data;
        std::uint16_t offset;
        std::uint16_t size;
    };
    std::vector<Region> regions_;
    std::vector<std::vector<std::uint8_t>> placed_;
    std::uint16_t nextOffset_ = 0x0100;
};

// One line per call in the trace format: "INT vv AX=hhhh BX=hhhh CX=hhhh DX=hhhh ES=hhhh",
// " PUSHED=v,v" for messages, then "STREAM hh hh..." after messages 0500h and 0501h.
std::string formatTrace(const std::vector<DvRecordedCall>& calls);

} // namespace dvstream
