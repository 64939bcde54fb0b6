// The dvtrace tool's work: runs dvstream's main flow on the recording platform with the
// DESQview answers chosen on its command line and turns the record into text, one line per
// interrupt, then the lines written to standard output and the exit status.
#pragma once

#include <cstdint>
#include <string>

namespace dvstream {

struct TraceOptions {
    std::uint16_t detectionReply = 0x0000; // --dv: BX the detection call returns
    std::uint16_t first110BReply = 0x0000; // --ax110b: AX the first 110Bh call returns
    std::string commandTail;
};

// Reads "[--dv HEX] [--ax110b HEX] [--] [ARG...]"; false with `error` set on a bad option.
bool parseTraceArguments(int argc, char** argv, TraceOptions& options, std::string& error);

// The whole trace text, each line ending in LF, the last one "EXIT n".
std::string traceDvstream(const TraceOptions& options);

} // namespace dvstream
