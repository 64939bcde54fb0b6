/*
 * Turns call signs, file names and numbers into text that the export formats can hold. Outside
 * bytes become valid UTF-8 first, through appendCp437 or appendValidUtf8, and are then escaped for
 * one format; the escaping functions look at single bytes and rely on that order. Nothing is kept
 * between calls.
 */
#include "logtally/exports/export_text.h"

#include "logtally/textio/forms/cp437.h"
#include "logtally/textio/run_error.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace logtally::exports {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// True for 0x80 to 0xBF, the bytes whose top two bits are 10.
bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0: no overlong form,
// no surrogate, nothing past U+10FFFF.
std::size_t sequenceLength(std::string_view bytes) {
    // bytes must not be empty; the loop in appendValidUtf8 sees to that.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80)
        return 1;
    std::size_t length = 0;
    // The range allowed for the second byte; four lead bytes narrow it below.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out, as they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be overlong (under U+0800); after 0xED one
        // above 0x9F would be a surrogate.
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        // The same for four bytes: below 0x90 after 0xF0 is under U+10000, above 0x8F after 0xF4
        // is past U+10FFFF.
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b1 < low || b1 > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(static_cast<unsigned char>(bytes[i])))
            return 0;
    return length;
}

} // namespace

void appendCp437(std::string& out, std::string_view bytes) {
    // The cast matters where char is signed: 0xFF would otherwise arrive as -1.
    for (const char c : bytes)
        out += cp437Utf8(static_cast<unsigned char>(c));
}

void appendValidUtf8(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            out += REPLACEMENT_CHARACTER;
            // One byte is dropped, not a whole presumed sequence, so a good character right behind
            // a bad byte is kept.
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.data(), length);
            bytes.remove_prefix(length);
        }
    }
}

void appendValue(std::string& out, float value) {
    // Tested first, because to_chars would write "inf" or "nan" without an error.
    if (!std::isfinite(value))
        throw RunError(err::OVERFLOW);
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    // 32 bytes hold every float's shortest form ("-1.17549435e-38" is the longest kind).
    (void)ec;
    // to_chars adds no terminating zero; end marks the length.
    out.append(digits, end);
}

void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\u00";
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Only text content ever takes outside text (call signs, file names): no attribute value of
// the page holds any, so " needs no escape.
void appendHtmlText(std::string& out, std::string_view utf8) {
    // Going byte by byte is enough: no byte of a longer UTF-8 sequence equals an ASCII character.
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
}

void appendCsvField(std::string& out, std::string_view utf8) {
    const bool quoted = utf8.find_first_of("\",\r\n") != std::string_view::npos ||
                        (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quoted) {
        out += utf8;
        return;
    }
    out.push_back('"');
    for (const char c : utf8) {
        // A"B becomes "A""B" with the outer quotes.
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace logtally::exports
