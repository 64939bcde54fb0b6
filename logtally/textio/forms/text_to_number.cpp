/*
 * Reads a number from the start of a text in one forward pass. Leading blanks are skipped, then
 * "&" selects the radix reader and anything else the decimal reader. Both take characters from one
 * Scanner, which keeps the position, and stop at the first character that doesn't belong. The
 * decimal reader collects up to eighteen digits and a power of ten, which scaledValue turns into a
 * double; a type mark is checked last, against the finished value.
 */
#include "logtally/textio/forms/text_to_number.h"

#include "logtally/textio/run_error.h"

#include <charconv>
#include <cstdint>

namespace logtally {
namespace {

// Eighteen nines fit in std::uint64_t, so the digit sum cannot overflow.
constexpr int MAX_SIGNIFICANT_DIGITS = 18;
// Exponents beyond this overflow or underflow whatever the digits; capping keeps the sum safe.
constexpr long EXPONENT_CAP = 100000;

// A cursor over the text that looks one character ahead. The text is only viewed, not copied.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_{text} {}

    // The cast keeps a byte 0xFF at 255; as a signed char it would be -1 and look like END.
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : END; }
    int peekUpper() const {
        const int c = peek();
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    // Has no bounds check: call it only after peek() has shown a character, not END.
    void advance() { ++pos_; }

    void skipLeadingBlanks() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n')
            advance();
    }
    // Inside a decimal number a CR is passed over as well.
    void skipInnerBlanks() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
            advance();
    }

    static constexpr int END = -1;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

int radixDigit(int upper, int radix) {
    int d = -1;
    if (isDigit(upper))
        d = upper - '0';
    else if (upper >= 'A' && upper <= 'F')
        d = upper - 'A' + 10;
    // A digit too large for the radix ends the number: "&18" is octal 1, and the 8 is left unread.
    return d < radix ? d : -1;
}

bool fitsInt16(double v) {
    return v >= -32768.0 && v <= 32767.0;
}
bool fitsInt32(double v) {
    return v >= -2147483648.0 && v <= 2147483647.0;
}

// After "&": hexadecimal with H, octal with O or nothing. No blanks inside.
double radixNumber(Scanner& in) {
    int radix = 8;
    if (in.peekUpper() == 'H') {
        radix = 16;
        in.advance();
    } else if (in.peekUpper() == 'O') {
        in.advance();
    }
    std::uint64_t bits = 0;
    // With no digit at all the loop is skipped and "&H" gives 0.
    for (int d = radixDigit(in.peekUpper(), radix); d >= 0; d = radixDigit(in.peekUpper(), radix)) {
        bits = bits * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Testing after each digit keeps bits within 32 bits, so the next multiplication cannot
        // wrap. Leading zeros are free: "&H0000000000FF" is 255.
        if (bits > 0xFFFFFFFF)
            throw RunError(err::OVERFLOW);
        in.advance();
    }
    // Up to sixteen bits the pattern is a 16-bit signed number, beyond that a 32-bit one.
    const auto asInt32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    // "&HFFFF" becomes -1, while "&H10000" is 65536 and "&HFFFFFFFF" is -1 again.
    const double value = bits <= 0xFFFF ? static_cast<double>(static_cast<std::int16_t>(bits))
                                        : static_cast<double>(asInt32);
    switch (in.peek()) {
    case '%':
        if (!fitsInt16(value))
            throw RunError(err::TYPE_MISMATCH);
        return value;
    case '&':
        // The mark forces the 32-bit reading, so "&HFFFF&" is 65535 instead of -1.
        return static_cast<double>(asInt32);
    default:
        return value;
    }
}

// The value of digits * 10^exponent, correctly rounded. Beyond the double range: error 6;
// below it: 0.
double scaledValue(std::uint64_t digits, long exponent) {
    if (digits == 0)
        return 0.0;
    int digitCount = 0;
    for (std::uint64_t d = digits; d != 0; d /= 10)
        ++digitCount;
    // For "1.5E2", digits is 15 and exponent 1, so the magnitude is 3 and 150 lies below 10^3.
    const long magnitude = exponent + digitCount; // value < 10^magnitude
    // These two limits lie outside the double range and only settle hopeless cases early, which
    // also keeps the exponent short enough for buf. Values near the range's ends are left to
    // from_chars.
    if (magnitude > 310)
        throw RunError(err::OVERFLOW);
    if (magnitude < -330)
        return 0.0;
    // Written as "<digits>e<exponent>", right to left: at most 18 + 1 + 1 + 6 bytes.
    char buf[32];
    char* p = buf + sizeof buf;
    long x = exponent < 0 ? -exponent : exponent;
    // The loop body runs at least once, so an exponent of 0 is still written as "e0".
    do {
        *--p = static_cast<char>('0' + x % 10);
        x /= 10;
    } while (x != 0);
    if (exponent < 0)
        *--p = '-';
    *--p = 'e';
    for (std::uint64_t d = digits; d != 0; d /= 10)
        *--p = static_cast<char>('0' + d % 10);
    double value = 0.0;
    const auto res = std::from_chars(p, buf + sizeof buf, value);
    // from_chars reports overflow and underflow with the same code; the sign of magnitude tells
    // them apart.
    if (res.ec == std::errc::result_out_of_range) {
        if (magnitude > 0)
            throw RunError(err::OVERFLOW);
        return 0.0;
    }
    return value;
}

double decimalNumber(Scanner& in) {
    // A CR is skipped only between the parts of a number, never in front of it.
    if (in.peek() != '+' && in.peek() != '-' && in.peek() != '.' && !isDigit(in.peek()))
        return 0.0;
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.peek() == '-';
        in.advance();
    }
    std::uint64_t digits = 0;
    int significant = 0;
    long exponent = 0;
    bool anyDigit = false;
    bool hasPoint = false;
    for (;;) {
        in.skipInnerBlanks();
        const int c = in.peek();
        if (c == '.' && !hasPoint) {
            hasPoint = true;
        } else if (isDigit(c)) {
            anyDigit = true;
            // Leading zeros use up none of the eighteen digits, but after the point they still
            // shift the value: "0.05" gives digits 5 and exponent -2.
            if (significant == 0 && c == '0') {
                if (hasPoint)
                    --exponent;
            } else if (significant < MAX_SIGNIFICANT_DIGITS) {
                digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
                ++significant;
                if (hasPoint)
                    --exponent;
            } else if (!hasPoint) {
                ++exponent; // digits past the eighteenth only scale the value
            }
        } else {
            break;
        }
        in.advance();
    }
    bool hasExponent = false;
    // An exponent letter without digits counts as exponent 0, so "2E" is 2.
    if (in.peekUpper() == 'E' || in.peekUpper() == 'D') {
        hasExponent = true;
        in.advance();
        in.skipInnerBlanks();
        bool negativeExponent = false;
        if (in.peek() == '+' || in.peek() == '-') {
            negativeExponent = in.peek() == '-';
            in.advance();
        }
        long written = 0;
        for (;;) {
            in.skipInnerBlanks();
            if (!isDigit(in.peek()))
                break;
            written = written * 10 + (in.peek() - '0');
            // Capping at each step keeps written from overflowing however many digits follow.
            if (written > EXPONENT_CAP)
                written = EXPONENT_CAP;
            in.advance();
        }
        exponent += negativeExponent ? -written : written;
    }
    // A lone sign or point ends here with 0, before any type mark is looked at.
    if (!anyDigit)
        return 0.0;
    double value = scaledValue(digits, exponent);
    // Zero keeps its positive sign, so "-0" does not give a negative zero.
    if (negative && value != 0.0)
        value = -value;
    // The spelling decides, not the value: "1E2%" is refused although 100 would fit.
    const bool whole = !hasPoint && !hasExponent;
    switch (in.peek()) {
    case '%':
        if (!whole || !fitsInt16(value))
            throw RunError(err::TYPE_MISMATCH);
        break;
    case '&':
        if (!whole || !fitsInt32(value))
            throw RunError(err::TYPE_MISMATCH);
        break;
    default:
        break;
    }
    return value;
}

} // namespace

double textToNumber(std::string_view text) {
    Scanner in{text};
    in.skipLeadingBlanks();
    if (in.peek() == '&') {
        in.advance();
        return radixNumber(in);
    }
    return decimalNumber(in);
}

} // namespace logtally
