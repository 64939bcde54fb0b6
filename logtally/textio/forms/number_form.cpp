/*
 * Turns a float or a 16-bit integer into text, building the digits in a caller's or a local
 * buffer. formatNumberBody sorts the value first: infinities and NaNs get fixed texts, whole
 * numbers below 2^24 go to formatWhole, and the rest go through formatGeneral, which takes 17
 * exact digits from leadingDigits and rounds them twice. Results that need a point, padding zeros
 * or an exponent are placed by layOut, which expects digits already stripped of trailing zeros.
 * The sign and blanks are added around the body by writeDisplay and writeData. The only shared
 * data are constant tables.
 */
#include "logtally/textio/forms/number_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace logtally {
namespace {

// A using-declaration cannot carry __extension__, which keeps -Wpedantic quiet about the type.
__extension__ typedef unsigned __int128 Wide; // NOLINT(modernize-use-using)

constexpr char DIGIT_PAIRS[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

constexpr std::uint32_t WHOLE_LIMIT = 16777216; // 2^24: every whole number below is exact
constexpr std::uint32_t INDEFINITE_NAN = 0xFFC00000;

// Holds 10^0 to 10^19, the powers that fit 64 bits. The multiplication after the last entry wraps,
// which is defined for unsigned types, and that result is never stored.
constexpr std::array<std::uint64_t, 20> POW10 = [] {
    std::array<std::uint64_t, 20> p{};
    std::uint64_t x = 1;
    for (auto& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

// Holds 10^0 to 10^38, the powers that fit 128 bits; as above, the wrapped product after the last
// one is dropped.
constexpr std::array<Wide, 39> WIDE_POW10 = [] {
    std::array<Wide, 39> p{};
    Wide x = 1;
    for (auto& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

// m * 5^j stays below 2^128 for m < 2^24 up to this j.
constexpr int MAX_WIDE_FIVE_POWER = 44;
constexpr std::array<Wide, MAX_WIDE_FIVE_POWER + 1> WIDE_POW5 = [] {
    std::array<Wide, MAX_WIDE_FIVE_POWER + 1> p{};
    Wide x = 1;
    for (auto& e : p) {
        e = x;
        x *= 5;
    }
    return p;
}();

// Zero counts as one digit. The bound of 10 is enough for any 32-bit value.
int countDigits(std::uint32_t u) {
    int n = 1;
    while (n < 10 && u >= POW10[static_cast<std::size_t>(n)])
        ++n;
    return n;
}

// Writes the n decimal digits of u, two at a time from the right.
void writeDigits(char* out, std::uint64_t u, int n) {
    // Filling starts at out + n and runs leftwards, so n must be the exact digit count of u or the
    // text would not begin at out.
    char* p = out + n;
    while (u >= 100) {
        const auto pair = static_cast<std::size_t>(u % 100) * 2;
        u /= 100;
        *--p = DIGIT_PAIRS[pair + 1];
        *--p = DIGIT_PAIRS[pair];
    }
    if (u >= 10) {
        const auto pair = static_cast<std::size_t>(u) * 2;
        *--p = DIGIT_PAIRS[pair + 1];
        *--p = DIGIT_PAIRS[pair];
    } else {
        *--p = static_cast<char>('0' + u);
    }
}

// The value is digits * 10^q, digits having n decimal digits and no trailing zero.
std::size_t layOut(std::uint64_t digits, int n, int q, char* out) {
    // p is the number of digits before the point; zero or less means that many zeros follow the
    // point first. For 12.5, digits = 125, n = 3 and q = -1 give p = 2.
    const int p = q + n;
    char* w = out;
    // Fixed form needs a last digit no further than seven places after the point and at most seven
    // digits before it. So .0000012 (q = -7) stays fixed, while 1234567 with q = -8 becomes
    // 1.234567E-02.
    if (q >= -7 && q <= 7 && p <= 7) {
        if (p <= 0) {
            *w++ = '.';
            for (int i = 0; i < -p; ++i)
                *w++ = '0';
            writeDigits(w, digits, n);
            w += n;
        } else if (p < n) {
            // The digits go one place to the right, then the first p move back to open a gap for
            // the point: 125 becomes 12.5.
            writeDigits(w + 1, digits, n);
            std::memmove(w, w + 1, static_cast<std::size_t>(p));
            w[p] = '.';
            w += n + 1;
        } else {
            writeDigits(w, digits, n);
            w += n;
            for (int i = 0; i < p - n; ++i)
                *w++ = '0';
        }
        return static_cast<std::size_t>(w - out);
    }
    writeDigits(w + 1, digits, n);
    w[0] = w[1];
    if (n > 1) {
        w[1] = '.';
        w += n + 1;
    } else {
        w += 1;
    }
    // With the point after the first digit, the exponent grows by the n - 1 digits behind it.
    int x = q + n - 1;
    *w++ = 'E';
    *w++ = x < 0 ? '-' : '+';
    if (x < 0)
        x = -x;
    if (x >= 100) {
        *w++ = static_cast<char>('0' + x / 100);
        x %= 100;
    }
    *w++ = DIGIT_PAIRS[static_cast<std::size_t>(x) * 2];
    *w++ = DIGIT_PAIRS[static_cast<std::size_t>(x) * 2 + 1];
    return static_cast<std::size_t>(w - out);
}

struct Leading17 {
    std::uint64_t digits; // exactly 17 digits: the expansion truncated (or padded with zeros)
    int e;                // |v| = 0.d1 d2 ... x 10^e
};

// The first 17 significant digits of the exact value of a finite, non-zero |v|.
Leading17 leadingDigits(float a) {
    // The shift below yields the bare exponent only because the caller has cleared the sign bit.
    // From here |v| = m * 2^k, where subnormals keep k = -149 and lack the implied top bit.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
    const std::uint32_t biased = bits >> 23;
    std::uint32_t m = bits & 0x7FFFFF;
    int k = -149;
    if (biased != 0) {
        m |= 0x800000;
        k = static_cast<int>(biased) - 150;
    }
    Wide n = 0;
    int scale = 0; // |v| = n * 10^scale
    if (k >= 0) {
        // k is at most 104 for a finite float, so a 24-bit m shifted by it still fits 128 bits.
        n = static_cast<Wide>(m) << k;
    } else if (-k <= MAX_WIDE_FIVE_POWER) {
        // Uses 2^-j = 5^j * 10^-j to keep the value an exact integer. For 0.5, m = 2^23 and k =
        // -24 give n = 5 * 10^23 with scale -24.
        n = m * WIDE_POW5[static_cast<std::size_t>(-k)];
        scale = k;
    } else {
        // Tiny values: the double conversion prints the exact expansion when asked for more
        // digits than it has (at most 8 + 0.7 per halving).
        std::array<char, 160> buf{};
        // Enough digits for the whole expansion means to_chars has nothing to round, so the first
        // 17 digits are truly truncated. The longest case, k = -149, asks for 114 and fits the
        // buffer.
        const int precision = 10 + (-k * 7) / 10;
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(a),
                                       std::chars_format::scientific, precision);
        const char* s = buf.data();
        std::uint64_t d = static_cast<std::uint64_t>(*s - '0');
        s += 2; // skip the first digit and the point
        for (int i = 1; i < 17; ++i, ++s)
            d = d * 10 + static_cast<std::uint64_t>(*s - '0');
        while (*s != 'e')
            ++s;
        ++s;
        const bool negative = *s == '-';
        int x = 0;
        for (++s; s < res.ptr; ++s)
            x = x * 10 + (*s - '0');
        // The printed form is d.ddd, but Leading17 puts the point before the first digit, hence
        // one more.
        return {d, (negative ? -x : x) + 1};
    }
    int nd = 1;
    while (nd < 39 && n >= WIDE_POW10[static_cast<std::size_t>(nd)])
        ++nd;
    // Surplus digits are cut, not rounded, because formatGeneral does the rounding.
    if (nd > 17)
        return {static_cast<std::uint64_t>(n / WIDE_POW10[static_cast<std::size_t>(nd - 17)]),
                nd + scale};
    return {static_cast<std::uint64_t>(n) * POW10[static_cast<std::size_t>(17 - nd)], nd + scale};
}

std::size_t formatGeneral(float a, char* out) {
    // For 1742.7972412109375 the 17 digits end in 5, so d16 is 1742797241210938; d8 is then
    // 17427972 and d7 is 1742797. With e = 4 the text is 1742.797.
    const Leading17 lead = leadingDigits(a);
    int e = lead.e;
    // First rounding: 16 digits, half up on the 17th.
    std::uint64_t d16 = (lead.digits + 5) / 10;
    // All nines carried into a 17th digit; dropping back to 10^15 and raising e keeps the value
    // and the 16-digit count.
    if (d16 == POW10[16]) {
        d16 = POW10[15];
        ++e;
    }
    int n = 16;
    // Ends only because the value is not zero; zero takes the whole-number path. Seven or fewer
    // digits left over need no second rounding.
    while (d16 % 10 == 0) {
        d16 /= 10;
        --n;
    }
    // Second rounding: 7 digits, half up on the 8th alone.
    std::uint64_t d7 = 0;
    if (n > 7) {
        const std::uint64_t d8 = d16 / POW10[static_cast<std::size_t>(n - 8)];
        d7 = (d8 + 5) / 10;
        // 99999.99609375 gets here: d8 = 99999996 rounds to 10^7, so d7 becomes 10^6 and e goes
        // from 5 to 6, giving 100000.
        if (d7 == POW10[7]) {
            d7 = POW10[6];
            ++e;
        }
        n = 7;
    } else {
        d7 = d16;
    }
    while (d7 % 10 == 0) {
        d7 /= 10;
        --n;
    }
    // Moving the point from before the digits to after them lowers the exponent by n.
    return layOut(d7, n, e - n, out);
}

// u must be below 2^24, so rounding eight digits gives at most 1677722 and can't carry into an
// eighth digit. 12345678 becomes 1234568 with q = 1, and p = 8 forces the exponent form.
std::size_t formatWhole(std::uint32_t u, char* out) {
    if (u < POW10[7]) {
        const int n = countDigits(u);
        writeDigits(out, u, n);
        return static_cast<std::size_t>(n);
    }
    // Eight digits: rounded on the 8th, then exponent form.
    std::uint32_t d7 = (u + 5) / 10;
    int n = 7;
    while (d7 % 10 == 0) {
        d7 /= 10;
        --n;
    }
    return layOut(d7, n, 8 - n, out);
}

// A NaN compares unequal to zero, so its sign bit alone decides.
bool isShownNegative(float v) {
    // Negative zero shows as zero; a NaN shows the sign it carries.
    return std::signbit(v) && v != 0.0f;
}

std::size_t writeDisplay(float v, char* out) {
    out[0] = isShownNegative(v) ? '-' : ' ';
    const std::size_t len = formatNumberBody(v, out + 1);
    out[len + 1] = ' ';
    return len + 2;
}

std::size_t writeData(float v, char* out) {
    std::size_t len = 0;
    if (isShownNegative(v))
        out[len++] = '-';
    return len + formatNumberBody(v, out + len);
}

} // namespace

std::size_t formatNumberBody(float v, char* out) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const float a = std::bit_cast<float>(bits & 0x7FFFFFFF);
    // An exponent field of all ones marks infinity (zero fraction) or a NaN. The #IND test
    // compares every bit, sign included, so 0x7FC00000 shows as #NAN.
    if ((bits & 0x7F800000) == 0x7F800000) {
        const char* tail = "#NAN";
        if ((bits & 0x7FFFFF) == 0)
            tail = "#INF";
        else if (bits == INDEFINITE_NAN)
            tail = "#IND";
        out[0] = '1';
        out[1] = '.';
        std::copy_n(tail, 4, out + 2);
        return 6;
    }
    // The range check comes first because converting a float too large for the integer type is
    // undefined. Zero passes the equality test and so never reaches formatGeneral.
    if (a < static_cast<float>(WHOLE_LIMIT)) {
        const auto u = static_cast<std::uint32_t>(a);
        if (static_cast<float>(u) == a)
            return formatWhole(u, out);
    }
    return formatGeneral(a, out);
}

// The buffer has no terminating NUL, so the returned length sets the string's size.
std::string formatNumber(float v) {
    char buf[MAX_NUMBER_FORM];
    return std::string(buf, writeDisplay(v, buf));
}

std::string formatDataNumber(float v) {
    char buf[MAX_NUMBER_FORM];
    return std::string(buf, writeData(v, buf));
}

void appendNumber(std::string& out, float v) {
    char buf[MAX_NUMBER_FORM];
    out.append(buf, writeDisplay(v, buf));
}

void appendDataNumber(std::string& out, float v) {
    char buf[MAX_NUMBER_FORM];
    out.append(buf, writeData(v, buf));
}

std::string formatInteger(std::int16_t i) {
    char buf[8];
    // Widened before negation so that -32768 has a positive counterpart; sign, five digits and
    // blank then take seven of the eight bytes.
    const std::int32_t wide = i;
    const auto u = static_cast<std::uint32_t>(wide < 0 ? -wide : wide);
    buf[0] = wide < 0 ? '-' : ' ';
    const int n = countDigits(u);
    writeDigits(buf + 1, u, n);
    buf[n + 1] = ' ';
    return std::string(buf, static_cast<std::size_t>(n) + 2);
}

} // namespace logtally
