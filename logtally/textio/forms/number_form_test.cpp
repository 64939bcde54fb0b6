#include "logtally/textio/forms/number_form.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string_view>

namespace logtally {
namespace {

struct FormCase {
    float value;
    std::string_view display;
};

void expectForms(const FormCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const FormCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "display " << '"' << c.display << '"' << " bits 0x"
                                          << std::hex << std::bit_cast<std::uint32_t>(c.value));
        EXPECT_EQ(formatNumber(c.value), c.display);
        // The data form is the same digits, "-" only for a negative value, and no blanks.
        std::string_view data = c.display.substr(0, c.display.size() - 1);
        if (data.front() == ' ')
            data.remove_prefix(1);
        EXPECT_EQ(formatDataNumber(c.value), data);
        char body[MAX_NUMBER_FORM];
        const std::size_t len = formatNumberBody(c.value, body);
        EXPECT_EQ(std::string_view(body, len), c.display.substr(1, c.display.size() - 2));
    }
}

TEST(FormatNumber, WorkedExamples) {
    constexpr FormCase CASES[] = {
        {0.0f, " 0 "},
        {1.0f, " 1 "},
        {-1.0f, "-1 "},
        {5.0f, " 5 "},
        {12.5f, " 12.5 "},
        {60.0f, " 60 "},
        {-59.0f, "-59 "},
        {0.5f, " .5 "},
        {-0.25f, "-.25 "},
        {0.1f, " .1 "},
        {2.0f / 3.0f, " .6666667 "},
        {3.1415927f, " 3.141593 "},
        {1234.5677f, " 1234.568 "},
        {123456.7f, " 123456.7 "},
        {1000000.0f, " 1000000 "},
        {1000000.5f, " 1000001 "},
        {1234567.0f, " 1234567 "},
        {1234567.6f, " 1234568 "},
        {10000000.0f, " 1E+07 "},
        {12345678.0f, " 1.234568E+07 "},
        {16777217.0f, " 1.677722E+07 "},
        {0.0000001f, " .0000001 "},
        {0.0000012f, " .0000012 "},
        {0.00000015f, " 1.5E-07 "},
        {0.01234567f, " 1.234567E-02 "},
        {0.000123456789f, " 1.234568E-04 "},
        {1E+10f, " 1E+10 "},
        {-1E+10f, "-1E+10 "},
        {1.9999999f, " 2 "},
    };
    expectForms(CASES, std::size(CASES));
}

TEST(FormatNumber, LayoutAndWidthBoundaries) {
    constexpr FormCase CASES[] = {
        {-0.0f, " 0 "}, // negative zero has no sign
        {-3.0f, "-3 "},
        {999999.0f, " 999999 "},   // six digits: eight characters
        {9999999.0f, " 9999999 "}, // seven digits: nine
        {-9999999.0f, "-9999999 "},
        {0.00000001f, " 1E-08 "}, // held as 9.99999994E-09, carried into one digit
        {0.001f, " .001 "},
        {0.0009765625f, " 9.765625E-04 "}, // q = -10
        {0.000001f, " .000001 "},
        {1.5f, " 1.5 "},
        {100.25f, " 100.25 "},
        {99999992.0f, " 9.999999E+07 "},
        {100000000.0f, " 1E+08 "},
        {3000000000.0f, " 3E+09 "},
        {16777216.0f, " 1.677722E+07 "}, // 2^24, first value past the whole-number path
        {-12345678.0f, "-1.234568E+07 "},
        {99999.99609375f, " 100000 "}, // carry through seven 9s lands back in fixed form
    };
    expectForms(CASES, std::size(CASES));
}

TEST(FormatNumber, HalfUpOnTheExactValue) {
    constexpr FormCase CASES[] = {
        // Exact ties at the 8th digit round up, not to even.
        {1234568.5f, " 1234569 "},
        {8388607.5f, " 8388608 "},
        {1234.5625f, " 1234.563 "},
        {-1234.5625f, "-1234.563 "},
        {12345685.0f, " 1.234569E+07 "},
        {16777215.0f, " 1.677722E+07 "},
        // Just below a tie: the exact value decides, not a rounded double.
        {1234.5624f, " 1234.562 "}, // held as 1234.56237...
        {0.3f, " .3 "},             // held as 0.300000011920928955078125
        // An expansion of exactly 17 digits ending in 5: the first rounding carries into the
        // 16th digit, which the second rounding never looks at.
        {1742.7972412109375f, " 1742.797 "},
        {654.63592529296875f, " 654.6359 "},
    };
    expectForms(CASES, std::size(CASES));
}

TEST(FormatNumber, ExtremesAndSubnormals) {
    constexpr FormCase CASES[] = {
        {FLT_MAX, " 3.402823E+38 "},
        {-FLT_MAX, "-3.402823E+38 "},
        {FLT_MIN, " 1.175494E-38 "},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
        {-std::numeric_limits<float>::denorm_min(), "-1.401298E-45 "},
        {2 * std::numeric_limits<float>::denorm_min(), " 2.802597E-45 "},
        {std::bit_cast<float>(std::uint32_t{0x007FFFFF}), " 1.175494E-38 "}, // largest subnormal
    };
    expectForms(CASES, std::size(CASES));
}

TEST(FormatNumber, ValuesThatAreNotNumbers) {
    const FormCase cases[] = {
        {std::numeric_limits<float>::infinity(), " 1.#INF "},
        {-std::numeric_limits<float>::infinity(), "-1.#INF "},
        {std::bit_cast<float>(std::uint32_t{0xFFC00000}), "-1.#IND "}, // the default NaN
        {std::bit_cast<float>(std::uint32_t{0x7FC00000}), " 1.#NAN "},
        {std::bit_cast<float>(std::uint32_t{0xFFC00001}), "-1.#NAN "},
        {std::bit_cast<float>(std::uint32_t{0x7F800001}), " 1.#NAN "}, // signalling
    };
    expectForms(cases, std::size(cases));
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FormatNumber, InvalidOperationGivesTheIndefiniteForm) {
    volatile float zero = 0.0f;
    EXPECT_EQ(formatNumber(zero / zero), "-1.#IND ");
    EXPECT_EQ(formatNumber(std::numeric_limits<float>::quiet_NaN()), " 1.#NAN ");
}
#endif

TEST(FormatNumber, EveryWholeCountMatchesItsDigits) {
    // The whole-number path against plain integer text, across the fixed-form range.
    for (std::uint32_t u = 0; u < 10000000; u += 7919) {
        const std::string digits = std::to_string(u);
        ASSERT_EQ(formatNumber(static_cast<float>(u)), " " + digits + " ") << u;
        ASSERT_EQ(formatDataNumber(-static_cast<float>(u)), (u == 0 ? "" : "-") + digits) << u;
    }
}

TEST(AppendNumber, AppendsWithoutReallocatingAReservedBuffer) {
    std::string line = "CONN";
    line.reserve(64);
    const char* storage = line.data();
    appendNumber(line, 12.0f);
    appendNumber(line, -0.5f);
    appendDataNumber(line, -3.0f);
    appendDataNumber(line, 1E+10f);
    EXPECT_EQ(line, "CONN 12 -.5 -31E+10");
    EXPECT_EQ(line.data(), storage);
}

TEST(FormatInteger, SignPositionDigitsAndBlank) {
    constexpr struct {
        std::int16_t value;
        std::string_view text;
    } CASES[] = {
        {0, " 0 "},         {53, " 53 "},        {-1, "-1 "},
        {32767, " 32767 "}, {-32768, "-32768 "}, {100, " 100 "},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatInteger(c.value), c.text);
    }
}

} // namespace
} // namespace logtally
