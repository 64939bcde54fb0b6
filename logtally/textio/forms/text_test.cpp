/*
 * Checks the text functions with tables of inputs and expected results, mostly at the edges: empty
 * text, counts past the end, the longest text and bytes above 0x7F. Error cases go through
 * errorOf, which turns a thrown RunError into its number.
 */
#include "logtally/textio/forms/text.h"

#include "logtally/textio/io/fakes.h"

#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace logtally {
namespace {

using testing::errorOf;

TEST(Substrings, LeftAndRight) {
    constexpr struct {
        std::string_view text;
        long n;
        std::string_view left, right;
    } CASES[] = {
        {"W1ABC", 2, "W1", "BC"},       {"W1ABC", 0, "", ""}, {"W1ABC", 5, "W1ABC", "W1ABC"},
        {"W1ABC", 9, "W1ABC", "W1ABC"}, {"", 3, "", ""},
    };
    // A count of 9 on five bytes returns the whole text from either side.
    for (const auto& c : CASES) {
        // The trace names the failing row, since every row shares the same expectation lines.
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" " << c.n);
        EXPECT_EQ(leftText(c.text, c.n), c.left);
        EXPECT_EQ(rightText(c.text, c.n), c.right);
    }
}

TEST(Substrings, MidCutsFieldsFromShortLines) {
    // Each byte shows its own offset, so start 9 must yield a field beginning with "8".
    constexpr std::string_view LINE = "0123456789"; // ten bytes
    // Start 10 is the last byte and 11 the first position past it, which pins the boundary between
    // a one-byte field and an empty one.
    constexpr struct {
        long start, count;
        std::string_view field;
    } CASES[] = {
        {1, 3, "012"}, {9, 5, "89"}, {12, 2, ""},          {11, 1, ""},
        {10, 1, "9"},  {4, 0, ""},   {3, 100, "23456789"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(::testing::Message() << c.start << ", " << c.count);
        EXPECT_EQ(midText(LINE, c.start, c.count), c.field);
    }
}

TEST(Substrings, NegativeCountsAndStartsBelowOneAreError5) {
    EXPECT_EQ(errorOf([] { leftText("AB", -1); }), err::ILLEGAL_ARGUMENT);
    EXPECT_EQ(errorOf([] { rightText("AB", -1); }), err::ILLEGAL_ARGUMENT);
    EXPECT_EQ(errorOf([] { midText("AB", 0, 1); }), err::ILLEGAL_ARGUMENT);
    EXPECT_EQ(errorOf([] { midText("AB", 1, -1); }), err::ILLEGAL_ARGUMENT);
    // Arguments are checked before the text is looked at, so even an empty text with count 0
    // raises the error.
    EXPECT_EQ(errorOf([] { midText("", -5, 0); }), err::ILLEGAL_ARGUMENT);
}

TEST(TextLength, CountsBytes) {
    EXPECT_EQ(textLength(""), 0);
    // The explicit length 3 keeps the zero byte and what follows it; a view built from the bare
    // literal would stop after "A".
    EXPECT_EQ(textLength(std::string_view("A\0B", 3)), 3);
    EXPECT_EQ(textLength(std::string(MAX_TEXT_LENGTH, 'x')), 32767);
}

TEST(UpperCase, OnlyLettersAToZChange) {
    // The bytes next to both letter ranges, such as "{" after "z" and "@" before "A", must stay,
    // as must 0xE4.
    constexpr struct {
        std::string_view in, out;
    } CASES[] = {{"n", "N"}, {"ab1-z", "AB1-Z"}, {"\xE4q", "\xE4Q"}, {"{`@[", "{`@["}, {"", ""}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(toUpperCase(c.in), c.out);
        std::string inPlace{c.in};
        toUpperCaseInPlace(inPlace);
        EXPECT_EQ(inPlace, c.out);
    }
}

TEST(CompareText, BytesAsUnsignedAndPrefixIsSmaller) {
    // "AB " is larger than "AB", so trailing blanks count.
    constexpr struct {
        std::string_view a, b;
        int order;
    } CASES[] = {
        {"ABC", "ABC", 0}, {"ABC", "ABD", -1}, {"ABD", "ABC", 1}, {"AB", "ABC", -1},
        {"ABC", "AB", 1},  {"", "", 0},        {"", "A", -1},     {"\x80", "\x7F", 1},
        {"a", "A", 1},     {"AB ", "AB", 1},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(::testing::Message() << '"' << c.a << "\" \"" << c.b << '"');
        EXPECT_EQ(compareText(c.a, c.b), c.order);
    }
}

TEST(AppendText, RefusesToGrowPastTheLongestText) {
    // Starts two bytes below the limit: "AB" fills it exactly and is accepted, and one more byte
    // is refused.
    std::string t(MAX_TEXT_LENGTH - 2, 'x');
    appendText(t, "AB");
    EXPECT_EQ(t.size(), MAX_TEXT_LENGTH);
    EXPECT_EQ(errorOf([&] { appendText(t, "C"); }), err::ILLEGAL_ARGUMENT);
    EXPECT_EQ(t.size(), MAX_TEXT_LENGTH); // unchanged by the refused append
}

} // namespace
} // namespace logtally
