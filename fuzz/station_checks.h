// Checks on the station table that both the log pass and the report merge must leave (finite
// values only), the carry of minutes into hours that follows both, and the round trip through
// the report data file: every value read back is the value written, and a table written,
// merged into an empty run and written again gives the same bytes, so that nothing a run
// counted is lost in the next one.
#pragma once

#include "fuzz/fuzz_check.h"

#include "logtally/stations/report_data_file.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace logtally::fuzz {

inline const std::string ROUND_TRIP_INPUT = "IN.DAT";
inline const std::string ROUND_TRIP_OUTPUT = "OUT.DAT";

// Every counter and total is a finite number, whatever ended the pass: a sum that would be
// infinite or not a number is refused (error 6) before it is stored.
inline void checkFinite(const StationTable& table) {
    for (const StationRow& row : table.rows())
        for (const float v : row.counters)
            FUZZ_CHECK(std::isfinite(v));
    for (const float v : table.totals().totals)
        FUZZ_CHECK(std::isfinite(v));
}

// The index holds each row once and finds each call sign at its own row: the call signs are
// all different, so a row found at another number would be a lookup that missed or mixed rows.
inline void checkTable(const StationTable& table) {
    checkFinite(table);
    FUZZ_CHECK(table.stationCount() <= table.maxStations());
    std::set<int> indexed;
    for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
        const auto station = static_cast<int>(table.rowOfSlot(slot));
        if (station == 0)
            continue;
        FUZZ_CHECK(station <= table.stationCount());
        FUZZ_CHECK(indexed.insert(station).second);
    }
    FUZZ_CHECK(static_cast<int>(indexed.size()) == table.stationCount());
    std::set<std::string> seen;
    for (int n = 1; n <= table.stationCount(); ++n) {
        const std::string& callSign = table.row(n).callSign;
        std::string normalised = callSign;
        normaliseCallSign(normalised);
        FUZZ_CHECK(normalised == callSign);
        FUZZ_CHECK(seen.insert(callSign).second);
        FUZZ_CHECK(table.findStation(callSign) == n);
    }
}

// The end of every input pass: minutes above 59 are carried into whole hours, leaving minutes
// from 0 up to 60 and the time itself as it was; other minutes, negative ones too, stay. Hours
// that the carry would make infinite stop it with error 6, the table still finite.
inline void checkNormaliseTime(StationTable& table) {
    struct Time {
        float hours;
        float minutes;
    };
    std::vector<Time> before;
    for (const StationRow& row : table.rows())
        before.push_back({row[CounterColumn::HRS], row[CounterColumn::MNS]});
    before.push_back({table.totals()[CounterColumn::HRS], table.totals()[CounterColumn::MNS]});
    try {
        normaliseTime(table);
    } catch (const RunError& e) {
        FUZZ_CHECK(e.errorNumber == err::OVERFLOW);
        checkFinite(table);
        return;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool isTotal = i == table.rows().size();
        const float hours =
            isTotal ? table.totals()[CounterColumn::HRS] : table.rows()[i][CounterColumn::HRS];
        const float minutes =
            isTotal ? table.totals()[CounterColumn::MNS] : table.rows()[i][CounterColumn::MNS];
        if (!(before[i].minutes > 59.0F)) {
            FUZZ_CHECK(hours == before[i].hours && minutes == before[i].minutes);
            continue;
        }
        FUZZ_CHECK(minutes >= 0.0F && minutes < 60.0F);
        const double was =
            static_cast<double>(before[i].hours) * 60.0 + static_cast<double>(before[i].minutes);
        const double is = static_cast<double>(hours) * 60.0 + static_cast<double>(minutes);
        FUZZ_CHECK(std::fabs(is - was) <= 1.0E-5 * std::fabs(was) + 1.0E-3);
    }
}

// Whether the table can come back unchanged at all: a double quote in a call sign is written
// as an apostrophe (so two stations may become one).
inline bool survivesDataFile(const StationTable& table) {
    for (const StationRow& row : table.rows())
        if (row.callSign.find('"') != std::string::npos)
            return false;
    return true;
}

// A value read back from its data form is the value written: exactly for whole numbers of up
// to seven digits (every count a log gives), otherwise to the seven significant digits the form
// keeps. A value that read back as another (an infinity, a NaN, a digit lost) fails here.
inline void checkValueReadBack(float written, float read) {
    FUZZ_CHECK(std::isfinite(read));
    if (std::fabs(written) < 1.0E7F && std::trunc(written) == written) {
        FUZZ_CHECK(read == written);
        return;
    }
    const double w = static_cast<double>(written);
    FUZZ_CHECK(std::fabs(static_cast<double>(read) - w) <= 6.0E-7 * std::fabs(w));
}

// The slices of run state that a merge works on.
struct MergeRun {
    StationTable stations;
    RunCounters counters;
    ReaderMode readerMode = ReaderMode::SEEKING_START;
    std::string callSign;
    std::string inputFileName;

    ReportMerge merge() { return {stations, counters, readerMode, callSign, inputFileName}; }
};

inline std::string writtenDataFile(const StationTable& table, testing::FakeIo& fake) {
    writeReportDataFile(table, ROUND_TRIP_OUTPUT, fake.io);
    return fake.files.files.at(ROUND_TRIP_OUTPUT);
}

inline void checkRoundTrip(const StationTable& table) {
    if (!survivesDataFile(table))
        return;
    testing::FakeIo fake;
    const std::string first = writtenDataFile(table, fake);

    testing::FakeIo again;
    again.files.files[ROUND_TRIP_INPUT] = first;
    again.keys.keys = "n\r";
    MergeRun merged;
    merged.inputFileName = ROUND_TRIP_INPUT;
    mergeReportDataFile(merged.merge(), again.io);
    FUZZ_CHECK(merged.stations.stationCount() == table.stationCount());
    for (int n = 1; n <= table.stationCount(); ++n)
        for (std::size_t j = 0; j < COUNTER_COLUMNS; ++j)
            checkValueReadBack(table.row(n).counters[j], merged.stations.row(n).counters[j]);
    for (std::size_t j = 0; j < COUNTER_COLUMNS; ++j)
        checkValueReadBack(table.totals().totals[j], merged.stations.totals().totals[j]);
    FUZZ_CHECK(writtenDataFile(merged.stations, again) == first);
}

} // namespace logtally::fuzz
