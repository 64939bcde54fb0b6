/*
 * Checks textToNumber with tables of texts and exact values, one table per notation, and a
 * separate table for texts that must raise an error. The value tables run through expectNumbers,
 * the error table through the local errorOf.
 */
#include "logtally/textio/forms/text_to_number.h"

#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string_view>

namespace logtally {
namespace {

struct NumberCase {
    std::string_view text;
    double value;
};

// An array passed as a pointer loses its length, so callers hand over std::size(CASES) as well.
void expectNumbers(const NumberCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(::testing::Message() << '"' << cases[i].text << '"');
        // Compares exactly, without tolerance, so a result one rounding step off fails.
        EXPECT_EQ(textToNumber(cases[i].text), cases[i].value);
    }
}

// Returns -1 when the conversion succeeds, so a missing error shows up as a mismatch with the
// expected number.
std::int16_t errorOf(std::string_view text) {
    try {
        textToNumber(text);
    } catch (const RunError& e) {
        return e.errorNumber;
    }
    return -1;
}

TEST(TextToNumber, Decimal) {
    // Covers blanks and CRs between the parts, unfinished exponents, and trailing text that ends
    // the number, such as the second point in "1.2.3".
    constexpr NumberCase CASES[] = {
        {"", 0},        {"  ", 0},          {" 12", 12},       {"\t\n7", 7},
        {"1.5E2", 150}, {"12AB", 12},       {"1D3", 1000},     {"1d-2", 0.01},
        {"-", 0},       {".", 0},           {"+.5", 0.5},      {"-2.25", -2.25},
        {"1 2", 12},    {"1\r\n2\t3", 123}, {"- 4 . 5", -4.5}, {"1.5 E 2", 150},
        {"2E", 2},      {"2E+", 2},         {"3e-1", 0.3},     {"1.2.3", 1.2},
        {"007", 7},     {"0.05", 0.05},     {"START", 0},      {"\"12\"", 0},
        {"E5", 0},      {"-0", 0},          {"12,34", 12},     {"1E-400", 0},
        {"\r5", 0},     {"-\r5", -5}, // a CR is passed over only inside a number
    };
    expectNumbers(CASES, std::size(CASES));
}

TEST(TextToNumber, EighteenSignificantDigitsThenScaleOnly) {
    // In the last row the digits 19 and 20 raise the exponent to 2 and the written -2 cancels it,
    // leaving exactly the first eighteen digits.
    constexpr NumberCase CASES[] = {
        {"123456789012345678", 123456789012345678.0},
        // The 19th digit only scales: 461168601842739456 x 10 lies halfway between two doubles
        // and goes to the even one, where all 19 digits would round upwards.
        {"4611686018427394565", 4611686018427394048.0},
        {"0.0000123456789012345678999", 0.0000123456789012345678},
        {"000000000000000000000001", 1},
        {"12345678901234567890E-2", 123456789012345678.0},
    };
    expectNumbers(CASES, std::size(CASES));
}

TEST(TextToNumber, CorrectlyRounded) {
    // DBL_MAX has magnitude 309 and the smallest denormal -323, both inside the early limits of
    // scaledValue, so these rows exercise from_chars itself.
    constexpr NumberCase CASES[] = {
        {"0.1", 0.1},
        {"2.2250738585072014E-308", DBL_MIN},
        {"1.7976931348623157E308", DBL_MAX},
        {"4.9406564584124654E-324", 4.9406564584124654E-324},
        {"9007199254740993", 9007199254740992.0}, // halfway: to even
        {"123456.7", 123456.7},
    };
    expectNumbers(CASES, std::size(CASES));
}

TEST(TextToNumber, HexadecimalAndOctal) {
    // The sign changes between "&H7FFF" and "&H8000", and goes back to positive at "&H10000",
    // where the 32-bit reading begins. A blank after the H ends the number before its first digit.
    constexpr NumberCase CASES[] = {
        {"&HFFFF", -1},
        {"&H10000", 65536},
        {"&hff", 255},
        {"&O17", 15},
        {"&17", 15},
        {"&o777", 511},
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&HFFFFFFFF", -1},
        {"&H7FFFFFFF", 2147483647},
        {"&H", 0},
        {"&H1G", 1},
        {"&18", 1},
        {"&H 1", 0},
        {"  &H10", 16},
        {"&HFFFF&", 65535},
        {"&HFFFF%", -1},
        {"&HFF#", 255},
        {"&H0000000000FF", 255},
    };
    expectNumbers(CASES, std::size(CASES));
}

TEST(TextToNumber, TypeMarks) {
    // Takes "%" and "&" to the edges of their ranges. "#" and "!" have no check of their own and
    // are ignored like other trailing text.
    constexpr NumberCase CASES[] = {
        {"12%", 12},
        {"-32768%", -32768},
        {"32767%", 32767},
        {"1.5#", 1.5},
        {"1.5!", 1.5},
        {"40000&", 40000},
        {"-2147483648&", -2147483648.0},
        {"12%X", 12},
        {"1E2#", 100},
    };
    expectNumbers(CASES, std::size(CASES));
}

TEST(TextToNumber, Errors) {
    constexpr struct {
        std::string_view text;
        std::int16_t error;
    } CASES[] = {
        {"1.5%", err::TYPE_MISMATCH},
        {"40000%", err::TYPE_MISMATCH},
        {"32768%", err::TYPE_MISMATCH},
        {"1E2%", err::TYPE_MISMATCH},
        {"1.5&", err::TYPE_MISMATCH},
        {"2147483648&", err::TYPE_MISMATCH},
        {"&H10000%", err::TYPE_MISMATCH},
        {"1E400", err::OVERFLOW},
        {"-1E400", err::OVERFLOW},
        {"1.8E308", err::OVERFLOW},
        {"1E99999999999999999999", err::OVERFLOW},
        {"&H100000000", err::OVERFLOW},
        {"&O77777777777", err::OVERFLOW},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf(c.text), c.error);
    }
}

} // namespace
} // namespace logtally
