// Logs and answers for the printer's tests.
#pragma once

#include "tests/scripted/report_run_support.h"

#include <string>

namespace testsupport {

inline const std::string& FIXTURE_DATA = logtally::testing::FIXTURE_DATA;
inline const std::string FIXTURE_PRINTOUT =
    logtally::testing::fixturePrintout(" SYSTEM STARTS  0 ");

// A log of `connections` connections, each a connect, a download and a disconnect (three
// lines, one of them listed), over up to 300 stations, the first of them W1AW.
inline std::string transferLog(int connections) {
    std::string log = logLine('S', "051000", "I ", "system start");
    for (int i = 0; i < connections; ++i) {
        const int station = i % 300;
        std::string call = "W1AW";
        if (station > 0) {
            call = "W1";
            call.push_back(static_cast<char>('A' + station / 26 % 26));
            call.push_back(static_cast<char>('A' + station % 26));
            call.push_back('X');
        }
        log += logLine('C', "051050", "  ", call + "-");
        log += logLine('M', "051055", "D ", call + " files/f" + std::to_string(i) + ".zip");
        log += logLine('X', "051210", "  ", call);
    }
    return log;
}

} // namespace testsupport
