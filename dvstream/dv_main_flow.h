// dvstream's main flow: the version check and refusal line, the number taken from the command
// tail, and the three calls on the program's own window. It runs on any platform and any
// standard output handed to it, so the shipped program, the trace tool and the tests all run
// this one flow; like the layer it uses no exceptions, heap or library streams.
#pragma once

#include "dvstream/dv_layer.h"

#include <stddef.h>
#include <stdint.h>

namespace dvstream {

inline constexpr int16_t DV_REQUIRED_VERSION = 0x0200;
// Passed to buildNumberStream before the number byte.
inline constexpr uint8_t NUMBER_STREAM_CODE = 0x40;

// Where the refusal line goes. write returns false when not every byte could be written.
class DvOutput {
public:
    virtual bool write(const char* bytes, size_t count) = 0;

protected:
    DvOutput() = default;
    DvOutput(const DvOutput&) = default;
    DvOutput& operator=(const DvOutput&) = default;
    ~DvOutput() = default;
};

struct DvText {
    const char* bytes = nullptr;
    size_t size = 0;
};

// Decimal or $-hexadecimal with an optional sign after leading blanks; anything that is not
// such a number to its very end, or a decimal magnitude above 2147483647, or a hexadecimal
// value beyond 32 significant bits, gives 0.
int32_t parseSignedNumber(DvText text);
// The first run of bytes above 20h in the command tail (empty when there is none).
DvText firstArgument(DvText commandTail);
// The number the stream carries the low byte of: the first argument's value cut to 16 bits.
uint16_t commandNumber(DvText commandTail);
// "This program requires DESQview version 2.00 or later." CR LF, written piece by piece;
// false as soon as a piece cannot be written.
bool writeRefusalLine(DvOutput& out);
// The whole run; returns the exit status: 0, or 1 when the refusal line could not be written.
int runDvstream(DvLayer& layer, DvOutput& out, DvText commandTail);

} // namespace dvstream
