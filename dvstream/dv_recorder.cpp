/*
 * Plays the far side of the interrupt boundary and logs what crosses it. Program data gets an
 * invented offset when farAddressOf first sees it, and readByte maps such offsets back to the live
 * bytes. raiseInterrupt depends on that mapping to copy a stream while the call is being made,
 * then swaps the arguments on the stack for prepared replies. formatTrace later renders the log as
 * text, leaving routine calls out.
 */
#include "dvstream/dv_recorder.h"

namespace dvstream {

namespace {

constexpr std::uint8_t DOS_INTERRUPT = 0x21;

// Works from the highest digit down: with 4 digits the shift runs 12, 8, 4, 0, so 2Bh gives 002B.
// Bits above the requested digits are dropped.
void appendHex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += HEX[(value >> shift) & 0xFu];
    }
}

bool sendsStream(const DvRecordedCall& call) {
    return call.isMessage() && (call.registers.bx == 0x0500 || call.registers.bx == 0x0501);
}

} // namespace

DvFarAddress DvRecorder::place(const std::vector<std::uint8_t>& bytes) {
    // The region stores a pointer into this kept copy. Growth of placed_ moves the inner vectors
    // without relocating their buffers, so earlier pointers stay valid.
    placed_.push_back(bytes);
    const auto& kept = placed_.back();
    return farAddressOf(kept.data(), static_cast<std::uint16_t>(kept.size()));
}

DvFarAddress DvRecorder::farAddressOf(const void* data, std::uint16_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (Region& r : regions_) {
        // A known start address keeps its offset while the request fits: after 8 bytes, asking for
        // 4 reuses the region, asking for 20 opens a new one.
        if (r.data == bytes && size <= r.size) {
            return {r.offset, DATA_SEGMENT};
        }
    }
    const Region region{bytes, nextOffset_, size};
    regions_.push_back(region);
    // Sizes are rounded up to a multiple of 16, so 8 bytes at 0100h put the next region at 0110h.
    nextOffset_ = static_cast<std::uint16_t>(nextOffset_ + ((size + 15u) & ~15u));
    return {region.offset, DATA_SEGMENT};
}

std::uint8_t DvRecorder::readByte(DvFarAddress address) {
    if (address.segment != DATA_SEGMENT) {
        return 0;
    }
    for (const Region& r : regions_) {
        // Without the first test, an offset below the region would give a negative difference,
        // which also passes the size comparison.
        if (address.offset >= r.offset && address.offset - r.offset < r.size) {
            return r.data[address.offset - r.offset];
        }
    }
    return 0; // memory nobody placed reads as zeros
}

DvFarAddress DvRecorder::entryAddress(DvEntry entry) {
    // Code lives in a segment of its own; the entries sit 10h bytes apart.
    return {static_cast<std::uint16_t>(0x0010 * (static_cast<unsigned>(entry) + 1)), 0x0F00};
}

void DvRecorder::callRoutine(DvFarAddress routine, std::uint16_t context) {
    DvRecordedCall call;
    call.kind = DvRecordedCall::Kind::ROUTINE;
    call.routine = routine;
    call.context = context;
    calls.push_back(call);
}

void DvRecorder::raiseInterrupt(std::uint8_t vector, DvRegisters& registers, DvStack& stack) {
    DvRecordedCall call;
    call.vector = vector;
    // Copied before any answer is written, so the log and respond see the registers as loaded.
    call.registers = registers;
    if (call.isMessage()) {
        // Pushes are 32 bits each, the first pushed highest, each low word below its high.
        const unsigned values = (DvStack::TOP - stack.sp) / 4u;
        // With two values pushed, sp is 128 - 8 = 120; value 0 is read at 124 and value 1 at 120.
        for (unsigned k = 0; k < values; ++k) {
            const auto at = static_cast<std::uint16_t>(DvStack::TOP - 4 * (k + 1));
            call.pushed.push_back(
                makeLong(stack.wordAt(at), stack.wordAt(static_cast<std::uint16_t>(at + 2))));
        }
        // Value 0 is the stream's far address and the low word of value 1 its length in bytes.
        if (sendsStream(call) && call.pushed.size() >= 2) {
            const DvFarAddress from = DvFarAddress::fromValue(call.pushed[0]);
            const std::uint16_t count = lowWord(call.pushed[1]);
            for (std::uint16_t i = 0; i < count; ++i) {
                call.stream.push_back(readByte(from.plus(i)));
            }
        }
        // DESQview takes the handle and the arguments off and leaves its replies.
        stack.sp = DvStack::TOP;
        const auto found = replies.find(registers.bx);
        if (found != replies.end()) {
            // Pushed in reverse, so the list's first reply ends on top and the first pop32 returns
            // it.
            for (auto r = found->second.rbegin(); r != found->second.rend(); ++r) {
                stack.push32(*r);
            }
        }
    } else if (vector == DOS_INTERRUPT && registers.ax == 0x2B01 && detectionReply != 0) {
        registers.bx = detectionReply;
    }
    calls.push_back(call);
    if (respond) {
        respond(vector, call.registers, registers);
    }
}

std::string formatTrace(const std::vector<DvRecordedCall>& calls) {
    std::string out;
    for (const DvRecordedCall& call : calls) {
        if (call.kind != DvRecordedCall::Kind::INTERRUPT) {
            continue;
        }
        const DvRegisters& r = call.registers;
        out += "INT ";
        appendHex(out, call.vector, 2);
        const struct {
            const char* name;
            std::uint16_t value;
        } shown[] = {
            {" AX=", r.ax}, {" BX=", r.bx}, {" CX=", r.cx}, {" DX=", r.dx}, {" ES=", r.es}};
        for (const auto& s : shown) {
            out += s.name;
            appendHex(out, s.value, 4);
        }
        if (call.isMessage()) {
            out += " PUSHED=";
            for (std::size_t i = 0; i < call.pushed.size(); ++i) {
                if (i != 0) {
                    out += ',';
                }
                appendHex(out, call.pushed[i], 8);
            }
        }
        out += '\n';
        // The STREAM line appears even when no bytes were captured, as when fewer than two values
        // were pushed.
        if (sendsStream(call)) {
            out += "STREAM";
            for (const std::uint8_t b : call.stream) {
                out += ' ';
                appendHex(out, b, 2);
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace dvstream
