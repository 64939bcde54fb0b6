#include "dvstream/dv_main_flow.h"

namespace dvstream {

namespace {

constexpr uint32_t DECIMAL_LIMIT = 2147483647u;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isSeparator(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

bool writeText(DvOutput& out, const char* text) {
    size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return out.write(text, n);
}

bool writeNumber(DvOutput& out, unsigned value) {
    char digits[10];
    size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n > 0);
    return out.write(digits + n, sizeof digits - n);
}

// The version in the refusal line is the one the program needs, not the one it found.
constexpr unsigned REQUIRED_MAJOR = 2;
constexpr unsigned REQUIRED_MINOR_TENS = 0;
constexpr unsigned REQUIRED_MINOR_UNITS = 0;

} // namespace

int32_t parseSignedNumber(DvText text) {
    size_t i = 0;
    while (i < text.size && text.bytes[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size && (text.bytes[i] == '+' || text.bytes[i] == '-')) {
        negative = text.bytes[i] == '-';
        ++i;
    }
    const bool hex = i < text.size && text.bytes[i] == '$';
    if (hex) {
        ++i;
    }
    if (i == text.size) {
        return 0; // empty, or a sign or "$" with no digit after it
    }
    uint32_t value = 0;
    for (; i < text.size; ++i) {
        const char c = text.bytes[i];
        if (hex) {
            const int d = hexDigit(c);
            if (d < 0 || value > 0x0FFFFFFFu) {
                return 0; // not a digit, or a 33rd significant bit
            }
            value = (value << 4) | static_cast<uint32_t>(d);
        } else {
            if (c < '0' || c > '9') {
                return 0;
            }
            const auto d = static_cast<uint32_t>(c - '0');
            if (value > (DECIMAL_LIMIT - d) / 10) {
                return 0; // magnitude beyond 2147483647, so -2147483648 too
            }
            value = value * 10 + d;
        }
    }
    // Hexadecimal is a 32-bit two's-complement pattern: $FFFFFFFF is -1, -$FFFFFFFF is 1.
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int32_t>(value);
}

DvText firstArgument(DvText tail) {
    size_t start = 0;
    while (start < tail.size && isSeparator(tail.bytes[start])) {
        ++start;
    }
    size_t end = start;
    while (end < tail.size && !isSeparator(tail.bytes[end])) {
        ++end;
    }
    return DvText{tail.bytes + start, end - start};
}

uint16_t commandNumber(DvText tail) {
    return static_cast<uint16_t>(static_cast<uint32_t>(parseSignedNumber(firstArgument(tail))) &
                                 0xFFFFu);
}

bool writeRefusalLine(DvOutput& out) {
    return writeText(out, "This program requires DESQview version ") &&
           writeNumber(out, REQUIRED_MAJOR) && writeText(out, ".") &&
           writeNumber(out, REQUIRED_MINOR_TENS) && writeNumber(out, REQUIRED_MINOR_UNITS) &&
           writeText(out, " or later.") && writeText(out, "\r\n");
}

int runDvstream(DvLayer& layer, DvOutput& out, DvText commandTail) {
    int status = 0;
    const DvVersion version = dvInit(layer);
    // Compared signed: a version word from 8000h up counts as too old.
    if (static_cast<int16_t>(version) < DV_REQUIRED_VERSION) {
        if (!writeRefusalLine(out)) {
            status = 1;
        }
    } else {
        dvCall110B(layer, static_cast<uint16_t>(DV_REQUIRED_VERSION));
        const DvHandle window = dvMsg0001(layer);
        const uint16_t number = commandNumber(commandTail);
        buildNumberStream(layer, window, NUMBER_STREAM_CODE, lowByte(number));
        dvMsg1300(layer, window);
    }
    // Also after a failed refusal line: under a DESQview older than 2.00 the closing stream
    // still has to go out before the program ends.
    dvExit(layer);
    return status;
}

} // namespace dvstream
