// How a single-precision number or a 16-bit integer becomes text: the display form (sign
// position, at most seven significant digits, one trailing blank) and the data form of the
// report data file (the same digits, "-" only when negative, no blanks).
#pragma once

#include <cstdint>
#include <string>

namespace logtally {

inline constexpr int SIGNIFICANT_DIGITS = 7;
inline constexpr int EXPANSION_DIGITS = 16;

// Longest display form: sign, "1.234567E-45"-like body with a 3-digit exponent, blank.
inline constexpr std::size_t MAX_NUMBER_FORM = 24;

// Writes the body (digits, point, exponent; no sign, no blanks) of |v| into out and returns
// its length. out must hold MAX_NUMBER_FORM bytes. Whole values take a fast path.
std::size_t formatNumberBody(float v, char* out);

std::string formatNumber(float v);         // display form, e.g. " 5 ", "-1E+10 "
std::string formatDataNumber(float v);     // data form, e.g. "5", "-1E+10"
std::string formatInteger(std::int16_t i); // " 53 ", "-1 "

// Allocation-free variants that append to a caller's buffer (kept across calls).
void appendNumber(std::string& out, float v);
void appendDataNumber(std::string& out, float v);

} // namespace logtally
