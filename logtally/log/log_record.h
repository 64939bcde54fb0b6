// The current log record and its fixed-column fields. Fields are cut from the line with the
// substring rules, so a short line gives short or empty fields, never padded ones.
#pragma once

#include <string>

namespace logtally {

struct LogRecord {
    std::string text;       // the whole line without its line end
    std::string recordType; // column 1
    std::string dayText;    // columns 6-7
    std::string hourText;   // columns 8-9
    std::string minuteText; // columns 10-11
    std::string code;       // columns 12-13
};

} // namespace logtally
