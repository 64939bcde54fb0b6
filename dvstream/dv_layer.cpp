#include "dvstream/dv_layer.h"

namespace dvstream {

namespace {

constexpr uint8_t DOS_INTERRUPT = 0x21;
constexpr uint8_t DV_INTERRUPT = 0x15;
constexpr uint16_t MESSAGE_AX = 0x1200;

constexpr uint16_t swapBytes(uint16_t w) {
    return makeWord(highByte(w), lowByte(w));
}

// Message 0001h and then function 1112h with BL=`mode` and ES from the reply's high word:
// from 2.01 on, dvInit sends it with mode 1 and dvExit with mode 0.
void setSharedMode(DvLayer& layer, uint8_t mode) {
    const DvMessageOutcome window = dvMessage(layer, 0x0001, nullptr, 0, 1);
    DvRegisters r;
    r.ax = 0x1112;
    r.bx = mode;
    r.es = highWord(window.replies[0]);
    dvDirect(layer, DV_INTERRUPT, r);
}

// Message 0501h: a constant stream of the layer to the selector-01h object, no handle pushed.
void sendLayerStream(DvLayer& layer, const uint8_t (&stream)[6]) {
    const DvFarAddress address = layer.platform.farAddressOf(stream, sizeof stream);
    const uint32_t pushes[] = {address.value(), sizeof stream};
    dvMessage(layer, 0x0501, pushes, 2, 0);
}

} // namespace

DvMessageOutcome dvMessage(DvLayer& layer, uint16_t bx, const uint32_t* pushes, uint8_t pushCount,
                           uint8_t replyCount, bool clearCarry) {
    DvStack& stack = layer.stack;
    stack.sp = DvStack::TOP; // every message starts on a frame of its own
    const uint16_t before = stack.sp;
    for (uint8_t i = 0; i < pushCount; ++i) {
        stack.push32(pushes[i]);
    }
    DvMessageOutcome outcome;
    outcome.registers.ax = MESSAGE_AX;
    outcome.registers.bx = bx;
    if (clearCarry) {
        outcome.registers.carry = false;
    }
    layer.platform.raiseInterrupt(DV_INTERRUPT, outcome.registers, stack);
    outcome.replyLeft = stack.sp != before;
    for (uint8_t i = 0; i < replyCount && i < DvMessageOutcome::MAX_REPLIES; ++i) {
        outcome.replies[i] = stack.pop32();
    }
    stack.sp = DvStack::TOP;
    return outcome;
}

DvRegisters dvDirect(DvLayer& layer, uint8_t vector, DvRegisters registers) {
    layer.platform.raiseInterrupt(vector, registers, layer.stack);
    return registers;
}

DvVersion dvInit(DvLayer& layer) {
    layer.savedDataContext = layer.platform.dataContext();

    DvRegisters detect;
    detect.ax = 0x2B01;
    detect.cx = 0x4445; // 'D' 'E'
    detect.dx = 0x5351; // 'S' 'Q'
    DvVersion version = dvDirect(layer, DOS_INTERRUPT, detect).bx;
    // Some releases answer with the bytes the other way round.
    if (version == 0x0002) {
        version = DV_VERSION_2_00;
    }
    layer.dvVersionSeen = version;
    if (version < DV_VERSION_2_00) {
        return version;
    }

    if (version >= DV_VERSION_2_01) {
        setSharedMode(layer, 1);
    }
    dvCall110B(layer, DV_VERSION_2_00);
    sendLayerStream(layer, DV_STARTUP_STREAM);
    layer.keptHandle = DvHandle::fromValue(dvMessage(layer, 0x0109, nullptr, 0, 1).replies[0]);
    return version;
}

void dvExit(DvLayer& layer) {
    // Only 0 skips the closing: after a 1.x detection the closing stream still goes out,
    // though nothing was opened; there is then no kept handle to release.
    if (layer.dvVersionSeen == 0) {
        return;
    }
    if (layer.dvVersionSeen >= DV_VERSION_2_01) {
        setSharedMode(layer, 0);
    }
    sendLayerStream(layer, DV_CLOSING_STREAM);
    if (!layer.keptHandle.isNull()) {
        const uint32_t pushes[] = {layer.keptHandle.value()};
        dvMessage(layer, 0x0200, pushes, 1, 0);
        layer.keptHandle = DvHandle{};
    }
}

uint16_t dvCall110B(DvLayer& layer, uint16_t level) {
    if (level < DV_VERSION_2_00) {
        return 0;
    }
    DvRegisters r;
    r.ax = 0x110B;
    r.bx = level;
    uint16_t ax = dvDirect(layer, DV_INTERRUPT, r).ax;
    if (ax == 0x0002) {
        // Asked the other way round, once, as the byte-swapped detection reply suggests.
        r.bx = swapBytes(level);
        ax = dvDirect(layer, DV_INTERRUPT, r).ax;
    }
    return ax;
}

DvHandle dvMsg0001(DvLayer& layer) {
    return DvHandle::fromValue(dvMessage(layer, 0x0001, nullptr, 0, 1).replies[0]);
}

uint32_t dvSendStream(DvLayer& layer, DvHandle handle, DvStream stream) {
    const uint16_t count = stream.sentCount();
    const DvFarAddress address = layer.platform.farAddressOf(stream.bytes, stream.size);
    const uint32_t pushes[] = {address.value(), count, handle.value()};
    const DvMessageOutcome outcome = dvMessage(layer, 0x0500, pushes, 3, 1);
    return outcome.replyLeft ? outcome.replies[0] : 0;
}

void buildNumberStream(DvLayer& layer, DvHandle handle, uint8_t a, uint8_t b) {
    const uint8_t bytes[8] = {0x1B, 0x00, 0x04, 0x00, 0xED, a, 0x88, b};
    dvSendStream(layer, handle, DvStream{bytes, sizeof bytes});
}

uint32_t dvMsg1300(DvLayer& layer, DvHandle handle) {
    const uint32_t pushes[] = {handle.value()};
    return makeLong(0, dvMessage(layer, 0x1300, pushes, 1, 0).registers.bx);
}

} // namespace dvstream
