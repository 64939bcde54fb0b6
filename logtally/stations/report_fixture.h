// Test helpers shared by the report and data-file tests: a small station table that exercises
// the column rules (a 9-character call sign, a six-digit value, a row filled to 80 columns, a
// negative and fractional values), and readers of the fake console.
#pragma once

#include "logtally/stations/report_data_file.h"
#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace logtally::testing {

// The slices of run state that the reports and the report data file work on.
struct StationsRun {
    StationTable stations;
    RunCounters counters;
    ReaderMode readerMode = ReaderMode::SEEKING_START;
    std::string callSign;
    std::string inputFileName;
    std::string outputFileName;
    std::string textReportFileName;

    ReportMerge merge() { return {stations, counters, readerMode, callSign, inputFileName}; }
};

// A station with these counters, added to a table that does not hold it yet.
inline void addRow(StationsRun& state, std::string_view callSign,
                   const std::array<float, COUNTER_COLUMNS>& counters) {
    StationTable& table = state.stations;
    const int station = table.appendStation(callSign);
    for (int j = 1; j <= COUNTER_COLUMNS; ++j)
        table.addToRow(station, static_cast<CounterColumn>(j),
                       counters[static_cast<std::size_t>(j) - 1]);
}

// Totals on a table whose totals are still 0.
inline void setTotals(StationsRun& state, const std::array<float, COUNTER_COLUMNS>& totals) {
    for (int j = 1; j <= COUNTER_COLUMNS; ++j)
        state.stations.addToTotal(static_cast<CounterColumn>(j),
                                  totals[static_cast<std::size_t>(j) - 1]);
}

inline StationsRun fixtureState() {
    StationsRun state;
    addRow(state, "W1AW", {3, 0, 1, 25, 0, 0, 2, 1, 0, 0});
    addRow(state, "KA1XYZ-15", {1, 2, 0, -5, 0, 0, 0, 0, 0.5f, 0});
    addRow(state, "N0CALL", {123456, 0, 0, 0, 0, 0, 0, 0, 0, 2.5f});
    addRow(state, "AB", {0, 0, 0, 0, 0, 0, 0, 0, 0, 100000});
    setTotals(state, {123460, 2, 1, 20, 0, 0, 2, 1, 0.5f, 100002.5f});
    state.counters.systemStarts = 7;
    return state;
}

// Lines joined with CR LF, each one ended by it.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

// The report data file of fixtureState().
inline const std::string FIXTURE_DATA = crlfLines({
    R"("START")",
    R"("W1AW",3,0,1,25,0,0,2,1,0,0)",
    R"("KA1XYZ-15",1,2,0,-5,0,0,0,0,.5,0)",
    R"("N0CALL",123456,0,0,0,0,0,0,0,0,2.5)",
    R"("AB",0,0,0,0,0,0,0,0,0,100000)",
    R"("END",123460,2,1,20,0,0,2,1,.5,100002.5)",
});

inline const std::string REPORT_HEADING =
    " CALL    CONN  REJ/DL   HRS    MNS    ST     SP     SB   FWD/UL KILLED   KT";

// The fixture table as a file holds it: no width test, so every row is one line unless the
// tab rule ends it (the 9-character call sign, the six-digit CONN values).
inline std::string fixtureTextReport() {
    return crlfLines({
        REPORT_HEADING,
        "W1AW      3      0      1      25     0      0      2      1      0      0 ",
        "KA1XYZ-15 ",
        "          1      2      0     -5      0      0      0      0      .5     0 ",
        "N0CALL    123456 ",
        "                 0      0      0      0      0      0      0      0      2.5 ",
        "AB        0      0      0      0      0      0      0      0      0      100000 ",
        "TOTALS    123460 ",
        "                 2      1      20     0      0      2      1      .5     100002.5 ",
    });
}

// The same table on the printer after its SYSTEM STARTS line: the AB row fills 80 columns, so
// the printer's wrap and the line end give an empty line after it; " 100002.5 " does not fit
// after column 72 and goes to a line of its own.
inline std::string fixturePrintout(std::string_view systemStartsLine) {
    return crlfLines({
        systemStartsLine,
        REPORT_HEADING,
        "W1AW      3      0      1      25     0      0      2      1      0      0 ",
        "KA1XYZ-15 ",
        "          1      2      0     -5      0      0      0      0      .5     0 ",
        "N0CALL    123456 ",
        "                 0      0      0      0      0      0      0      0      2.5 ",
        "AB        0      0      0      0      0      0      0      0      0      100000 ",
        "",
        "TOTALS    123460 ",
        "                 2      1      20     0      0      2      1      .5    ",
        " 100002.5 ",
    });
}

// A screen row without its trailing blanks.
inline std::string screenRow(const TextIo& io, int row) {
    std::string text = io.screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace logtally::testing
