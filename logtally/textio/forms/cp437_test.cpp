#include "logtally/textio/forms/cp437.h"

#include <gtest/gtest.h>

#include <string_view>

namespace logtally {
namespace {

// Decodes one UTF-8 sequence; -1 when it is not well formed.
long decodeUtf8(std::string_view s) {
    if (s.empty())
        return -1;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return s.size() == 1 ? b0 : -1;
    std::size_t length = b0 >= 0xE0 ? 3 : (b0 >= 0xC0 ? 2 : 0);
    if (length == 0 || s.size() != length)
        return -1;
    long value = b0 & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (b & 0x3F);
    }
    return value;
}

TEST(Cp437Test, KnownCharacters) {
    const struct {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},      {0x20, " "},      {0x80, "\u00C7"}, {0x81, "\u00FC"},
        {0xB3, "\u2502"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xFE, "\u25A0"}, {0xFF, "\u00A0"}, {0x01, "\u263A"}, {0x07, "\u2022"},
        {0x1B, "\u2190"}, {0x0D, "\u266A"}, {0x7F, "\u2302"}, {0x9E, "\u20A7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(cp437Utf8(c.byte), c.utf8);
    }
}

// No byte of screen content may reach the terminal as a control: every one of the 256
// becomes one well-formed character that is neither a C0 nor a C1 control nor DEL.
TEST(Cp437Test, EveryByteIsAPrintableCharacter) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const long point = decodeUtf8(cp437Utf8(static_cast<unsigned char>(b)));
        ASSERT_GE(point, 0x20);
        EXPECT_FALSE(point >= 0x7F && point <= 0x9F);
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(point, b);
        }
    }
}

} // namespace
} // namespace logtally
