// Helpers for the scripted runs of the reports, the report merge and the error trap: typed
// answers, log lines laid out in their fixed columns, and searches of the screen dump.
#pragma once

#include "logtally/stations/report_fixture.h"
#include "tests/support/run_program.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace testsupport {

// Answers as typed, each ended by Enter.
inline std::string typed(std::initializer_list<std::string_view> answers) {
    std::string out;
    for (std::string_view answer : answers) {
        out.append(answer);
        out.push_back('\n');
    }
    return out;
}

// A log line: record type in column 1, the stamp ("ddhhmm") in columns 6-11, the two-character
// code in 12-13, a blank, and the rest from column 15 (where a connect record has its call sign).
inline std::string logLine(char type, std::string_view stamp, std::string_view code,
                           std::string_view rest) {
    std::string line(1, type);
    line.append("    ");
    line.append(stamp);
    line.append(code);
    line.push_back(' ');
    line.append(rest);
    line.append("\r\n");
    return line;
}

// Lines each ended by CR LF, as the program writes its files.
using logtally::testing::crlfLines;

// The first dump row (1-25) that starts with the text, or 0.
inline int rowStartingWith(const std::string& dump, std::string_view text, int from = 1) {
    for (int row = from; row <= 25; ++row)
        if (dumpRow(dump, row).rfind(text, 0) == 0)
            return row;
    return 0;
}

inline bool dumpHas(const std::string& dump, std::string_view text) {
    return dump.find(text) != std::string::npos;
}

} // namespace testsupport
