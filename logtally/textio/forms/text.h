// Text values: byte strings of 0 to 32767 bytes, compared exactly and upper-cased a to z only,
// and the substring rules by which fixed-column fields are cut. A field cut from a short line
// is shorter or empty, never padded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logtally {

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

// Raise error 5 for a negative count or a start below 1. Inline: the log pass cuts fields
// from every line that opens a connection, at columns known when compiling.
[[noreturn]] void raiseIllegalArgument();
std::string_view leftText(std::string_view t, long n);
inline std::string_view rightText(std::string_view t, long n) {
    if (n < 0)
        raiseIllegalArgument();
    const std::size_t count =
        t.size() < static_cast<std::size_t>(n) ? t.size() : static_cast<std::size_t>(n);
    return {t.data() + (t.size() - count), count};
}
inline std::string_view midText(std::string_view t, long start, long count) {
    if (start < 1 || count < 0)
        raiseIllegalArgument();
    const auto from = static_cast<std::size_t>(start - 1);
    if (from >= t.size())
        return {};
    const std::size_t left = t.size() - from;
    return {t.data() + from,
            left < static_cast<std::size_t>(count) ? left : static_cast<std::size_t>(count)};
}
std::int16_t textLength(std::string_view t);

std::string toUpperCase(std::string_view t);
void toUpperCaseInPlace(std::string& t);

// Byte by byte as unsigned values; a shorter text that matches the longer one's start is smaller.
int compareText(std::string_view a, std::string_view b);
inline bool isSameText(std::string_view a, std::string_view b) {
    return a == b;
}

// Appends, raising error 5 when the result would exceed MAX_TEXT_LENGTH.
void appendText(std::string& to, std::string_view piece);

} // namespace logtally
