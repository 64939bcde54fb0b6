// The real-mode platform of the interface layer: raises interrupts 10h, 15h and 21h on the
// processor with every register loaded as the layer set it, copies the layer's stack model onto
// the processor's stack before the interrupt and whatever DESQview left there back into the
// model after it, so the layer's stack-pointer test sees the real SP. Far addresses are
// DS:offset of the program's own data. This file and its .cpp are the only place where the
// DOS build differs from the Linux one below the main flow.
#pragma once

#include "dvstream/dv_main_flow.h"
#include "dvstream/dv_platform.h"

#include <stdint.h>

namespace dvstream::dos {

class DosPlatform final : public DvPlatform {
public:
    void raiseInterrupt(uint8_t vector, DvRegisters& registers, DvStack& stack) override;
    uint8_t readByte(DvFarAddress address) override;
    DvFarAddress farAddressOf(const void* data, uint16_t size) override;
    // The handler entries are not wired on DOS: dvstream creates no task and installs no
    // handler, so DESQview never calls back into it. A null address says so to DESQview.
    DvFarAddress entryAddress(DvEntry entry) override;
    uint16_t dataContext() override;
    void callRoutine(DvFarAddress routine, uint16_t context) override;
};

// Standard output as DOS handle 1, so `> FILE` redirects it.
class DosOutput final : public DvOutput {
public:
    bool write(const char* bytes, size_t count) override;
};

} // namespace dvstream::dos
