// Checks on the station table that both the log pass and the report merge must leave, and the
// round trip through the report data file: a table written, merged into an empty run and
// written again gives the same bytes, so that nothing a run counted is lost in the next one.
#pragma once

#include "fuzz/fuzz_check.h"

#include "logtally/run/run_state.h"
#include "logtally/stations/report_data_file.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/fakes.h"

#include <cmath>
#include <set>
#include <string>

namespace logtally::fuzz {

inline const std::string ROUND_TRIP_INPUT = "IN.DAT";
inline const std::string ROUND_TRIP_OUTPUT = "OUT.DAT";

inline void checkTable(const StationTable& table) {
    FUZZ_CHECK(table.stationCount() <= MAX_STATIONS);
    FUZZ_CHECK(table.index.size() == table.rows.size());
    std::set<std::string> seen;
    for (const StationRow& row : table.rows) {
        std::string normalised = row.callSign;
        normaliseCallSign(normalised);
        FUZZ_CHECK(normalised == row.callSign);
        FUZZ_CHECK(seen.insert(row.callSign).second);
    }
}

// Whether the table can come back unchanged at all: a double quote in a call sign is written
// as an apostrophe (so two stations may become one), and a counter that overflowed has no
// data form that reads back as itself.
inline bool survivesDataFile(const StationTable& table) {
    for (const StationRow& row : table.rows) {
        if (row.callSign.find('"') != std::string::npos)
            return false;
        for (const float v : row.counters)
            if (!std::isfinite(v))
                return false;
    }
    for (const float v : table.totals.totals)
        if (!std::isfinite(v))
            return false;
    return true;
}

inline std::string writtenDataFile(RunState& state, testing::FakeIo& fake) {
    state.outputFileName = ROUND_TRIP_OUTPUT;
    writeReportDataFile(state, fake.io);
    return fake.files.files.at(ROUND_TRIP_OUTPUT);
}

inline void checkRoundTrip(RunState& state) {
    if (!survivesDataFile(state.stations))
        return;
    testing::FakeIo fake;
    const std::string first = writtenDataFile(state, fake);

    testing::FakeIo again;
    again.files.files[ROUND_TRIP_INPUT] = first;
    again.keys.keys = "n\r";
    RunState merged;
    merged.inputFileName = ROUND_TRIP_INPUT;
    mergeReportDataFile(merged, again.io);
    FUZZ_CHECK(merged.stations.stationCount() == state.stations.stationCount());
    FUZZ_CHECK(writtenDataFile(merged, again) == first);
}

} // namespace logtally::fuzz
