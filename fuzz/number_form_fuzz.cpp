// The number forms on every bit pattern of a single-precision value. The display and data
// forms are the one body with the sign and blanks the forms add; the allocation-free variants
// write the same bytes; a whole number below 10^7 is its own digits; and for finite values the
// body read back by textToNumber is a float within half a unit of the seventh digit that
// formats to the same body again (seven digits cannot tell every float apart, so the value
// itself need not come back).
#include "fuzz/fuzz_check.h"

#include "logtally/textio/forms/number_form.h"
#include "logtally/textio/forms/text_to_number.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace logtally;

bool isBodyByte(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-';
}

void checkFinite(float v, const std::string& body) {
    for (const char c : body)
        FUZZ_CHECK(isBodyByte(c));
    const bool negative = v < 0.0F;
    FUZZ_CHECK(formatNumber(v) == (negative ? "-" : " ") + body + " ");
    FUZZ_CHECK(formatDataNumber(v) == (negative ? "-" : "") + body);

    if (v == std::trunc(v) && std::fabs(v) < 1.0E7F)
        FUZZ_CHECK(body == std::to_string(static_cast<long>(std::fabs(v))));

    const double readBack = textToNumber(formatDataNumber(v));
    const auto again = static_cast<float>(readBack);
    FUZZ_CHECK(std::isfinite(again));
    FUZZ_CHECK(std::fabs(static_cast<double>(again) - static_cast<double>(v)) <=
               1.0E-6 * std::fabs(static_cast<double>(v)));
    FUZZ_CHECK(formatDataNumber(again) == formatDataNumber(v));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t bits[sizeof(float)] = {};
    std::memcpy(bits, data, size < sizeof bits ? size : sizeof bits);
    float v = 0;
    std::memcpy(&v, bits, sizeof v);

    char out[MAX_NUMBER_FORM];
    const std::size_t length = formatNumberBody(v, out);
    FUZZ_CHECK(length >= 1 && length <= MAX_NUMBER_FORM);
    const std::string body(out, length);

    std::string appended = "x";
    appendNumber(appended, v);
    FUZZ_CHECK(appended == "x" + formatNumber(v));
    appended = "y";
    appendDataNumber(appended, v);
    FUZZ_CHECK(appended == "y" + formatDataNumber(v));

    if (std::isfinite(v))
        checkFinite(v, body);
    else
        FUZZ_CHECK(body == "1.#INF" || body == "1.#NAN" || body == "1.#IND");

    if (size >= sizeof(float) + 2) {
        std::int16_t i = 0;
        std::memcpy(&i, data + sizeof(float), sizeof i);
        const long magnitude = i < 0 ? -static_cast<long>(i) : static_cast<long>(i);
        FUZZ_CHECK(formatInteger(i) == (i < 0 ? "-" : " ") + std::to_string(magnitude) + " ");
    }
    return 0;
}
