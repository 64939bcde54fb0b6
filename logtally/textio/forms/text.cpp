/*
 * Byte-wise text helpers that share one length limit: taking a left part raises an error only for
 * a negative count, while appending refuses to pass the limit.
 */
#include "logtally/textio/forms/text.h"

#include "logtally/textio/run_error.h"

#include <algorithm>

namespace logtally {

std::string_view leftText(std::string_view t, long n) {
    if (n < 0)
        throw RunError(err::ILLEGAL_ARGUMENT);
    // Past the check above, the cast cannot turn a negative count into a huge one.
    return t.substr(0, std::min(t.size(), static_cast<std::size_t>(n)));
}

void raiseIllegalArgument() {
    throw RunError(err::ILLEGAL_ARGUMENT);
}

std::int16_t textLength(std::string_view t) {
    return static_cast<std::int16_t>(std::min(t.size(), MAX_TEXT_LENGTH));
}

void toUpperCaseInPlace(std::string& t) {
    for (char& c : t)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

std::string toUpperCase(std::string_view t) {
    std::string upper{t};
    toUpperCaseInPlace(upper);
    return upper;
}

int compareText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Unsigned bytes make 80h sort after 7Fh even where char is signed.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // With an equal common part the shorter text sorts first: "AB" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

void appendText(std::string& to, std::string_view piece) {
    // Tested before appending, so a throw leaves the target unchanged; exactly MAX_TEXT_LENGTH
    // still fits.
    if (to.size() + piece.size() > MAX_TEXT_LENGTH)
        throw RunError(err::ILLEGAL_ARGUMENT);
    to.append(piece);
}

} // namespace logtally
