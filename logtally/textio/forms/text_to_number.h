// The numeric conversion of text used for time stamps and report data items: decimal with an
// optional E or D exponent (blanks inside the number are skipped), &H hexadecimal and &O
// octal, type marks, and the errors 6 (out of range) and 13 (type mark that does not fit).
#pragma once

#include <string_view>

namespace logtally {

// Text holding no number gives 0. Whatever follows the number is ignored.
double textToNumber(std::string_view text);

} // namespace logtally
