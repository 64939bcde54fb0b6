// The character and number rules shared by the three exports: bytes of a call sign as code
// page 437 in UTF-8, file names as UTF-8, values in their shortest round-trip form, and the
// quoting and escaping each format asks for. Every function appends to out.
#pragma once

#include "logtally/stations/station_table.h"

#include <array>
#include <string>
#include <string_view>

namespace logtally::exports {

// The names of the ten counter columns in CSV headers and JSON keys, in column order.
inline constexpr std::array<std::string_view, COUNTER_COLUMNS> COLUMN_KEYS = {
    "conn", "rej_dl", "hrs", "mns", "st", "sp", "sb", "fwd_ul", "killed", "kt"};

// Every byte as the character that code page 437 shows for it (0 as a blank).
void appendCp437(std::string& out, std::string_view bytes);

// A file name as given: its well-formed UTF-8 kept, any other byte as U+FFFD, so that no
// export ever holds a byte sequence that its reader must reject.
void appendValidUtf8(std::string& out, std::string_view bytes);

// The shortest decimal form that reads back to the same float ("3", "-12", "0.1", "1e+20").
// A value that is infinite or not a number raises error 6.
void appendValue(std::string& out, float value);

// A JSON string in double quotes: " and \ escaped, control characters as \u00XX.
void appendJsonString(std::string& out, std::string_view utf8);

// HTML text content: & < > as references, everything else as it is (UTF-8 stays UTF-8).
// No outside text is ever put in an attribute value, which would need " escaped too.
void appendHtmlText(std::string& out, std::string_view utf8);

// A CSV field, in double quotes (with " doubled) when it holds a " , CR or LF, or begins or
// ends with a blank that a spreadsheet would otherwise trim.
void appendCsvField(std::string& out, std::string_view utf8);

} // namespace logtally::exports
