// dvstream's argument rule on arbitrary command tails, and the whole run under a recorded
// DESQview of a version the input chooses. The first argument is the first run of bytes
// above 20h; its number is what an independent reading of the rule gives (decimal up to
// 2147483647 or $-hexadecimal up to 32 bits, anything else 0); the run sends exactly one
// window stream carrying that number's low byte when the version is 2.00 or later, and the
// refusal line and no stream otherwise.
#include "fuzz/fuzz_check.h"

#include "dvstream/dv_layer.h"
#include "dvstream/dv_main_flow.h"
#include "dvstream/dv_recorder.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace dvstream;

bool isSeparator(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The rule read afresh: blanks, a sign, "$" for hexadecimal, then nothing but digits; the
// leading zeros carry no weight, so only the length of what follows them can overflow.
std::int32_t expectedNumber(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return 0;
    text.remove_prefix(i);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    const std::string_view digits =
        base == 16 ? "0123456789abcdefABCDEF" : std::string_view{"0123456789"};
    if (text.find_first_not_of(digits) != std::string_view::npos)
        return 0;
    i = text.find_first_not_of('0');
    if (i == std::string_view::npos)
        return 0;
    text.remove_prefix(i);
    if (text.size() > (base == 16 ? 8U : 10U))
        return 0;
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (base == 10 && value > 2147483647U)
        return 0;
    auto bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = 0U - bits;
    return static_cast<std::int32_t>(bits);
}

class StringOutput final : public DvOutput {
public:
    bool write(const char* bytes, std::size_t count) override {
        text.append(bytes, count);
        return true;
    }
    std::string text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    logtally::fuzz::FuzzInput input{data, size};
    const std::uint8_t major = input.takeByte();
    const std::uint8_t minor = input.takeByte();
    const auto version = static_cast<std::uint16_t>(major << 8 | minor);
    const std::string_view tail = input.rest();
    const DvText tailText{tail.data(), tail.size()};

    // The text alone, as parseSignedNumber sees a whole argument.
    FUZZ_CHECK(parseSignedNumber(tailText) == expectedNumber(tail));

    const DvText first = firstArgument(tailText);
    const std::size_t start =
        first.size == 0 ? tail.size() : static_cast<std::size_t>(first.bytes - tail.data());
    FUZZ_CHECK(start + first.size <= tail.size());
    for (std::size_t i = 0; i < start && first.size != 0; ++i)
        FUZZ_CHECK(isSeparator(tail[i]));
    for (std::size_t i = 0; i < first.size; ++i)
        FUZZ_CHECK(!isSeparator(first.bytes[i]));
    FUZZ_CHECK(start + first.size == tail.size() || isSeparator(tail[start + first.size]));
    if (first.size == 0)
        for (const char c : tail)
            FUZZ_CHECK(isSeparator(c));
    const std::int32_t number = expectedNumber(std::string_view{first.bytes, first.size});
    FUZZ_CHECK(commandNumber(tailText) == (static_cast<std::uint32_t>(number) & 0xFFFFU));

    DvRecorder recorder;
    recorder.detectionReply = version;
    recorder.replies[0x0001] = {0x00C80010U};
    StringOutput out;
    DvLayer layer{recorder};
    FUZZ_CHECK(runDvstream(layer, out, tailText) == 0);

    std::vector<std::vector<std::uint8_t>> streams;
    for (const DvRecordedCall& call : recorder.calls)
        if (call.isMessage() && call.registers.bx == 0x0500)
            streams.push_back(call.stream);
    // 0002h is how some releases answer 2.00, with the bytes the other way round.
    const auto seen = static_cast<std::int16_t>(version == 0x0002 ? DV_VERSION_2_00 : version);
    if (seen >= DV_REQUIRED_VERSION) {
        const std::vector<std::uint8_t> expected = {
            0x1B, 0x00,
            0x04, 0x00,
            0xED, NUMBER_STREAM_CODE,
            0x88, static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) & 0xFFU)};
        FUZZ_CHECK(streams.size() == 1 && streams[0] == expected);
        FUZZ_CHECK(out.text.empty());
    } else {
        FUZZ_CHECK(streams.empty());
        FUZZ_CHECK(out.text == "This program requires DESQview version 2.00 or later.\r\n");
    }
    return 0;
}
