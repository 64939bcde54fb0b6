// Helpers for the log pass tests: a run state with a log opened on channel 1 of the fake
// devices, and a way to write log records column by column. Test code only.
#pragma once

#include "logtally/log/log_analysis.h"
#include "logtally/log/log_reader.h"
#include "logtally/textio/io/fakes.h"

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace logtally::testing {

inline constexpr const char* LOG_NAME = "LOG.TXT";

// A record as the BBS writes it: type in column 1, "1225" in 2-5, the stamp DDHHMM in 6-11,
// the two-character code in 12-13, a blank in 14 and the free text from column 15.
inline std::string record(std::string_view type, std::string_view stamp, std::string_view code,
                          std::string_view text = {}) {
    std::string line{type};
    line += "1225";
    line += stamp;
    line += code;
    line += ' ';
    line += text;
    return line;
}

// Lines joined with CR LF after each.
inline std::string logOf(std::initializer_list<std::string_view> lines) {
    std::string bytes;
    for (std::string_view line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

inline std::string trimmedRow(const TextIo& io, int row) {
    std::string text = io.screen.rowText(row);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A run with the given bytes open as the log, and the slices of run state that the log pass
// works on.
struct LogRun {
    FakeIo fake;
    LogReaderState reader;
    RunCounters counters;
    StationTable stations;
    std::string callSign;
    bool listUpDownloads;

    explicit LogRun(std::string bytes, bool listUpDownloads_ = false)
        : listUpDownloads(listUpDownloads_) {
        fake.files.files[LOG_NAME] = std::move(bytes);
        openForReading(fake.io, LOG_CHANNEL, LOG_NAME);
    }
    LogRun(const LogRun&) = delete;
    LogRun& operator=(const LogRun&) = delete;

    LogPass pass() { return {reader, counters, stations, callSign, listUpDownloads}; }
    void analyse() { analyseLog(pass(), fake.io); }
    void read() { readRecord(reader, counters, fake.io); }
    std::string row(int r) const { return trimmedRow(fake.io, r); }
    const StationTable& table() const { return stations; }
    float column(int station, CounterColumn c) const { return table().row(station)[c]; }
};

} // namespace logtally::testing
