// Text values: byte strings of 0 to 32767 bytes, compared exactly and upper-cased a to z only,
// and the substring rules by which fixed-column fields are cut. A field cut from a short line
// is shorter or empty, never padded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logtally {

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

// Raise error 5 for a negative count or a start below 1.
std::string_view leftText(std::string_view t, long n);
std::string_view rightText(std::string_view t, long n);
std::string_view midText(std::string_view t, long start, long count);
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
