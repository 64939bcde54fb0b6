// Checks the display and data forms of single-precision numbers against a slow reference that
// works on decimal digit strings: the exact expansion of the binary value by schoolbook
// multiplication, both roundings digit by digit, then the layout. Without arguments every one
// of the 2^32 bit patterns is checked; "format_check FIRST COUNT" checks a part of them.
#include "logtally/textio/forms/number_form.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Decimal digits, least significant first.
using Digits = std::vector<std::uint8_t>;

// Schoolbook multiplication in place, with the carry appended as new high digits. For 25, held as
// {5, 2}, times 4: 20 leaves 0 and carries 2, then 10 leaves 0 and carries 1, giving {0, 0, 1},
// which is 100.
void multiplySmall(Digits& d, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& digit : d) {
        const std::uint64_t x = digit * std::uint64_t{factor} + carry;
        digit = static_cast<std::uint8_t>(x % 10);
        carry = x / 10;
    }
    while (carry != 0) {
        d.push_back(static_cast<std::uint8_t>(carry % 10));
        carry /= 10;
    }
}

// Powers of two up to 2^104 and of five up to 5^149, enough for every finite single value.
struct PowerTables {
    // The index is the exponent: twos[k] holds 2^k and fives[j] holds 5^j.
    std::vector<Digits> twos;
    std::vector<Digits> fives;
    PowerTables() {
        Digits d{1};
        for (int k = 0; k <= 104; ++k) {
            twos.push_back(d);
            multiplySmall(d, 2);
        }
        d = Digits{1};
        for (int j = 0; j <= 149; ++j) {
            fives.push_back(d);
            multiplySmall(d, 5);
        }
    }
};

const PowerTables& tables() {
    static const PowerTables t;
    return t;
}

// Adds one to the last digit of a most-significant-first digit string; returns true when the
// carry ran out of the first digit (the string is then all zeros).
bool incrementLast(std::string& s) {
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] != '9') {
            ++s[i];
            return false;
        }
        s[i] = '0';
    }
    return true;
}

// The string stands for 0.s x 10^e, and only the first dropped digit decides. With keep 3, "9996"
// is cut to "999", the increment runs over, and the result is "100" with e one higher.
void roundHalfUpTo(std::string& s, int& e, std::size_t keep) {
    if (s.size() <= keep)
        return;
    const bool up = s[keep] >= '5';
    s.resize(keep);
    if (up && incrementLast(s)) {
        s.assign(keep, '0');
        s[0] = '1';
        ++e;
    }
}

void dropTrailingZeros(std::string& s) {
    // One digit always stays, so callers can use s[0].
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
}

// Returns the text without sign or surrounding blanks; work() adds those for each of the two
// forms.
std::string referenceBody(std::uint32_t bits) {
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF) {
        if (fraction == 0)
            return "1.#INF";
        return bits == 0xFFC00000 ? "1.#IND" : "1.#NAN";
    }
    if (biased == 0 && fraction == 0)
        return "0";
    // The value is m x 2^k. Normal numbers get the implicit leading bit; subnormals lack it and
    // share the exponent -149. For 1.0, m is 2^23 and k is -23.
    const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000);
    const int k = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    // For negative k, 2^k equals 5^-k x 10^k, so multiplying by a power of five gives the exact
    // digits and only moves the decimal point. For 0.5, 2^23 x 5^24 is 5 followed by 23 zeros; its
    // 24 digits with k = -24 give e = 0, hence 0.5.
    Digits exact = k >= 0 ? tables().twos[static_cast<std::size_t>(k)]
                          : tables().fives[static_cast<std::size_t>(-k)];
    multiplySmall(exact, m);
    while (exact.size() > 1 && exact.back() == 0)
        exact.pop_back();
    std::string s;
    for (auto it = exact.rbegin(); it != exact.rend(); ++it)
        s.push_back(static_cast<char>('0' + *it));
    // |v| = 0.s x 10^e
    int e = static_cast<int>(s.size()) + (k >= 0 ? 0 : k);
    // The two roundings cannot be merged. The digits 12345674999999996 become 12345675 at 16
    // digits and then 1234568 at 7, while rounding once to 7 would give 1234567.
    roundHalfUpTo(s, e, 16);
    dropTrailingZeros(s);
    roundHalfUpTo(s, e, 7);
    dropTrailingZeros(s);
    const int n = static_cast<int>(s.size());
    // q is the power of ten of the last digit, and p is the number of digits before the decimal
    // point, negative when zeros follow the point.
    const int q = e - n;
    const int p = q + n;
    std::string body;
    // Plain notation depends on the digit count as well as the size. The digit 1 with e = -1 has q
    // = -2 and prints as .01, but 1234567 with the same e has q = -8 and prints as 1.234567E-02.
    // Ten million has p = 8 and prints as 1E+07.
    if (q >= -7 && q <= 7 && p <= 7) {
        if (p <= 0) {
            body.push_back('.');
            body.append(static_cast<std::size_t>(-p), '0');
            body.append(s);
        } else if (p < n) {
            body.append(s, 0, static_cast<std::size_t>(p));
            body.push_back('.');
            body.append(s, static_cast<std::size_t>(p));
        } else {
            body.append(s);
            body.append(static_cast<std::size_t>(p - n), '0');
        }
        return body;
    }
    body.push_back(s[0]);
    if (n > 1) {
        body.push_back('.');
        body.append(s, 1);
    }
    const int x = p - 1;
    body.append(x < 0 ? "E-" : "E+");
    // The exponent has at least two digits.
    const int magnitude = x < 0 ? -x : x;
    if (magnitude < 10)
        body.push_back('0');
    body.append(std::to_string(magnitude));
    return body;
}

struct Mismatch {
    std::uint32_t bits;
    std::string got;
    std::string expected;
};

constexpr std::size_t SHOWN_MISMATCHES = 10;
constexpr std::uint64_t CHUNK = 1 << 16;

// first and end are set before the threads start and only read by them. The counters are atomic,
// and lock guards shown.
struct Shared {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    // An offset from first, not a bit pattern.
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::mutex lock;
    std::vector<Mismatch> shown;
};

void note(Shared& shared, std::uint32_t bits, std::string got, std::string expected) {
    // Every mismatch is counted, but only the first few to arrive are kept, so which ones are
    // shown can vary with thread timing.
    shared.mismatches.fetch_add(1);
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.shown.size() < SHOWN_MISMATCHES)
        shared.shown.push_back({bits, std::move(got), std::move(expected)});
}

void work(Shared& shared) {
    for (;;) {
        // Each fetch_add hands out a chunk no other thread gets. Positions are 64-bit because the
        // end, 2^32, does not fit in 32 bits.
        const std::uint64_t from = shared.first + shared.next.fetch_add(CHUNK);
        if (from >= shared.end)
            return;
        const std::uint64_t to = std::min(from + CHUNK, shared.end);
        for (std::uint64_t b = from; b < to; ++b) {
            const auto bits = static_cast<std::uint32_t>(b);
            const float v = std::bit_cast<float>(bits);
            const std::string body = referenceBody(bits);
            // Negative zero is expected without a minus sign, while a NaN with the sign bit set
            // gets one.
            const bool negative = (bits >> 31) != 0 && (bits & 0x7FFFFFFF) != 0;
            // The display form has a sign or blank in front and a blank behind: 0.5 is " .5 " here
            // and ".5" as data.
            const std::string display = (negative ? "-" : " ") + body + " ";
            const std::string data = (negative ? "-" : "") + body;
            std::string got = logtally::formatNumber(v);
            if (got != display) {
                note(shared, bits, std::move(got), display);
                // A pattern wrong in the display form is not checked in the data form, so it
                // counts once at most.
                continue;
            }
            got = logtally::formatDataNumber(v);
            if (got != data)
                note(shared, bits, std::move(got), data);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Shared shared;
    shared.end = std::uint64_t{1} << 32;
    // Base 0 lets both arguments be decimal or, with 0x, hexadecimal.
    if (argc > 1)
        shared.first = std::uint64_t{std::strtoull(argv[1], nullptr, 0)};
    if (argc > 2)
        shared.end =
            std::min(shared.end, shared.first + std::uint64_t{std::strtoull(argv[2], nullptr, 0)});
    // A start beyond the last pattern becomes an empty range, so the count printed below cannot
    // wrap.
    if (shared.first > shared.end)
        shared.first = shared.end;
    // Builds the tables before any worker needs them and outside the measured time.
    tables();

    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(work, std::ref(shared));
    // After the joins no worker is left, so shown can be sorted and read without the lock.
    for (auto& t : pool)
        t.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    std::sort(shared.shown.begin(), shared.shown.end(),
              [](const Mismatch& a, const Mismatch& b) { return a.bits < b.bits; });
    for (const auto& m : shared.shown)
        std::printf("0x%08X: got \"%s\", expected \"%s\"\n", m.bits, m.got.c_str(),
                    m.expected.c_str());
    std::printf("checked %llu patterns from 0x%08llX on %u threads in %.1f s: %llu mismatches\n",
                static_cast<unsigned long long>(shared.end - shared.first),
                static_cast<unsigned long long>(shared.first), threads, took.count(),
                static_cast<unsigned long long>(shared.mismatches.load()));
    return shared.mismatches.load() == 0 ? 0 : 1;
}
