// textToNumber on arbitrary text. It may only ever fail with error 6 (too large) or 13 (a type
// mark that does not fit); what it returns is a finite number; whatever follows the number
// changes nothing, nor do blanks in front of it; and a plain decimal short enough to be taken
// whole is the value the C library reads from it.
#include "fuzz/fuzz_check.h"

#include "logtally/textio/run_error.h"
#include "logtally/textio/forms/text_to_number.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using logtally::RunError;
using logtally::textToNumber;

// The value, or the error number that the conversion raised.
struct Outcome {
    double value = 0;
    int error = 0;
    bool operator==(const Outcome& other) const {
        return error == other.error && (error != 0 || value == other.value);
    }
};

Outcome convert(std::string_view text) {
    try {
        const double value = textToNumber(text);
        FUZZ_CHECK(std::isfinite(value));
        return {value, 0};
    } catch (const RunError& e) {
        FUZZ_CHECK(e.errorNumber == logtally::err::OVERFLOW ||
                   e.errorNumber == logtally::err::TYPE_MISMATCH);
        return {0, e.errorNumber};
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A text of the form [sign] digits [. digits] [E|D [sign] digits] with at most 17 digits
// before the exponent and at most 4 in it, nothing else: every digit is significant, so the
// conversion must give the correctly rounded value. Returned in the C library's spelling.
std::optional<std::string> plainDecimal(std::string_view text) {
    std::string spelled;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        spelled += text[i++];
    int mantissaDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            ++mantissaDigits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        spelled += text[i];
    }
    if (mantissaDigits == 0 || mantissaDigits > 17)
        return std::nullopt;
    if (i < text.size()) {
        const char mark = text[i];
        if (mark != 'E' && mark != 'e' && mark != 'D' && mark != 'd')
            return std::nullopt;
        spelled += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            spelled += text[i++];
        int exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits)
            spelled += text[i];
        if (exponentDigits == 0 || exponentDigits > 4 || i != text.size())
            return std::nullopt;
    }
    return spelled;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = convert(text);

    // 'Z' cannot continue any form of number, so the number ends where it did.
    FUZZ_CHECK(convert(text + "Z") == outcome);
    FUZZ_CHECK(convert(" \t\n" + text) == outcome);

    // A sign in front of a number that starts with a digit or a point negates it.
    if (!text.empty() && (isDigit(text[0]) || text[0] == '.')) {
        const Outcome negated = convert("-" + text);
        if (outcome.error == 0 && negated.error == 0)
            FUZZ_CHECK(negated.value == -outcome.value);
    }

    if (const auto spelled = plainDecimal(text)) {
        const double expected = std::strtod(spelled->c_str(), nullptr);
        if (std::isinf(expected)) {
            FUZZ_CHECK(outcome.error == logtally::err::OVERFLOW);
        } else {
            FUZZ_CHECK(outcome.error == 0);
            FUZZ_CHECK(outcome.value == expected);
        }
    }
    return 0;
}
