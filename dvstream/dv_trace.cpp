/*
 * Runs the main flow against a DvRecorder and turns the outcome into text. parseTraceArguments
 * consumes the leading options and joins what remains into the command tail. traceDvstream
 * prepares the recorder's answers first, because they are looked up while the flow runs, and holds
 * the flow's output in memory. Afterwards it adds that output and the exit status to the formatted
 * calls.
 */
#include "dvstream/dv_trace.h"

#include "dvstream/dv_layer.h"
#include "dvstream/dv_main_flow.h"
#include "dvstream/dv_posix.h"
#include "dvstream/dv_recorder.h"

#include <string_view>

namespace dvstream {

namespace {

class CapturedOutput final : public DvOutput {
public:
    bool write(const char* bytes, std::size_t count) override {
        text.append(bytes, count);
        return true;
    }
    std::string text;
};

// At most four digits are accepted, so the result stays within FFFFh and the final cast loses
// nothing. For "2b0" v goes 2, 43, 688. `value` is written only on success.
bool parseHexWord(std::string_view text, std::uint16_t& value) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    unsigned v = 0;
    for (const char c : text) {
        unsigned d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return false;
        }
        v = v * 16 + d;
    }
    value = static_cast<std::uint16_t>(v);
    return true;
}

// Messages of the interface that take replies back, each with how many; under the trace
// every one of them is answered with zeros unless listed in the answers below.
constexpr struct {
    std::uint16_t bx;
    std::uint8_t count;
} REPLYING_MESSAGES[] = {
    {0x0000, 1}, {0x0002, 1}, {0x0003, 1}, {0x0004, 1}, {0x0005, 1}, {0x0108, 1},
    {0x010A, 1}, {0x010B, 1}, {0x010F, 1}, {0x0110, 1}, {0x0300, 2}, {0x0400, 2},
    {0x0403, 2}, {0x0407, 1}, {0x0700, 1}, {0x0800, 1}, {0x0807, 1}, {0x0900, 1},
    {0x0F00, 1}, {0x0F07, 1}, {0x1000, 1}, {0x1200, 2}, {0x1600, 1},
};

} // namespace

bool parseTraceArguments(int argc, char** argv, TraceOptions& options, std::string& error) {
    int i = 1;
    // Each option takes its value from the next argument, so the loop steps by hand.
    while (i < argc) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        std::uint16_t* target = nullptr;
        if (arg == "--dv") {
            target = &options.detectionReply;
        } else if (arg == "--ax110b") {
            target = &options.first110BReply;
        } else {
            // The first argument that is not an option ends the loop with i still on it, so it
            // stays in the command tail, whereas "--" is skipped.
            break;
        }
        if (i + 1 >= argc || !parseHexWord(argv[i + 1], *target)) {
            error = std::string{arg} + " needs a hexadecimal word (1 to 4 digits)";
            return false;
        }
        i += 2;
    }
    options.commandTail = commandTailOf(argc, argv, i);
    return true;
}

std::string traceDvstream(const TraceOptions& options) {
    DvRecorder recorder;
    recorder.detectionReply = options.detectionReply;
    for (const auto& m : REPLYING_MESSAGES) {
        recorder.replies[m.bx] = std::vector<std::uint32_t>(m.count, 0);
    }
    // The table above lists neither 0001h nor 0109h, so these two get nonzero replies of their
    // own. Of 00C80010h, the word 0010h is popped first.
    recorder.replies[0x0001] = {0x00C80010u};
    recorder.replies[0x0109] = {0x00D00020u};
    int calls110B = 0;
    recorder.respond = [&](std::uint8_t vector, const DvRegisters& loaded, DvRegisters& left) {
        // The count comes last in the condition, so only 110Bh calls advance it. The first gets
        // the chosen AX; later ones keep the AX they were loaded with.
        if (vector == 0x15 && loaded.ax == 0x110B && calls110B++ == 0) {
            left.ax = options.first110BReply;
        }
    };

    DvLayer layer{recorder};
    CapturedOutput out;
    const int status =
        runDvstream(layer, out, DvText{options.commandTail.data(), options.commandTail.size()});

    std::string trace = formatTrace(recorder.calls);
    // One STDOUT line per line written, without its CR LF.
    std::string_view rest = out.text;
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        // Text after the last CR LF still gets a line: end becomes the remaining size and skip 0,
        // which empties rest and ends the loop.
        const std::size_t skip = end == std::string_view::npos ? 0 : 2;
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        trace += "STDOUT ";
        trace += rest.substr(0, end);
        trace += '\n';
        rest.remove_prefix(end + skip);
    }
    trace += "EXIT " + std::to_string(status) + "\n";
    return trace;
}

} // namespace dvstream
