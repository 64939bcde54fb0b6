#include "logtally/stations/station_table.h"

#include "logtally/textio/run_error.h"
#include "logtally/textio/text.h"
#include "logtally/textio/text_io.h"

#include <cmath>
#include <string_view>

namespace logtally {
namespace {

constexpr int USERS_ROW = 16;

float& rowCounter(StationTable& table, int station, CounterColumn column) {
    return table.row(station)[column];
}

// The index is only a shortcut to the rows: whoever filled the rows without it (a test, a
// future loader) must not make a lookup miss a station that is there.
void syncIndex(StationTable& table) {
    if (table.index.size() == table.rows.size())
        return;
    table.index.clear();
    for (int n = 1; n <= table.stationCount(); ++n)
        table.index.try_emplace(table.row(n).callSign, n); // the first row of a call sign wins
}

void showNewStation(TextIo& io, const StationTable& table, std::string_view callSign) {
    const OutputTarget console = OutputTarget::console();
    io.screen.moveCursor(USERS_ROW, 1);
    writeItem(io, console, "# USERS -");
    writeItem(io, console, static_cast<float>(table.stationCount()));
    writeItem(io, console, "  LAST > ");
    writeItem(io, console, callSign);
    // The blanks wipe what is left of a longer call sign shown before.
    writeItem(io, console, "     ");
    endLine(io, console);
    refreshDisplay(io);
}

} // namespace

void normaliseCallSign(std::string& callSign) {
    // Once per connection, on bytes of any case: a-z are moved without a branch per byte.
    for (char& c : callSign) {
        const auto byte = static_cast<unsigned char>(c);
        const unsigned lower = static_cast<unsigned>(byte - 'a') < 26U ? 1U : 0U;
        c = static_cast<char>(byte - (lower << 5));
    }
    std::size_t size = callSign.size();
    while (size > 0 && (callSign[size - 1] == ' ' || callSign[size - 1] == '-'))
        --size;
    callSign.resize(size);
}

int findOrAdd(StationTable& table, TextIo& io, std::string& callSign) {
    normaliseCallSign(callSign);
    syncIndex(table);
    if (const auto found = table.index.find(callSign); found != table.index.end())
        return found->second;
    if (table.stationCount() >= MAX_STATIONS)
        throw RunError(err::TABLE_FULL);

    StationRow& added = table.rows.emplace_back();
    added.callSign = callSign;
    const int station = table.stationCount();
    table.index.emplace(callSign, station);
    showNewStation(io, table, callSign);
    return station;
}

void addCount(StationTable& table, int station, CounterColumn column, float amount) {
    rowCounter(table, station, column) += amount;
    table.totals[column] += amount;
}

void addToRow(StationTable& table, int station, CounterColumn column, float amount) {
    rowCounter(table, station, column) += amount;
}

void addToTotal(StationTable& table, CounterColumn column, float amount) {
    table.totals[column] += amount;
}

// The minutes left are the exact remainder: above 2^26 minutes, 60 times the rounded quotient
// misses the minutes by more than an hour and would leave them above 59 (or negative). Below,
// this is the same as taking the quotient rounded down.
void carryHours(float& hours, float& minutes) {
    if (!(minutes > 59.0F))
        return;
    const float leftMinutes = std::fmod(minutes, 60.0F);
    hours += (minutes - leftMinutes) / 60.0F;
    minutes = leftMinutes;
}

void normaliseTime(StationTable& table) {
    for (StationRow& row : table.rows)
        carryHours(row[CounterColumn::HRS], row[CounterColumn::MNS]);
    // The totals carry from their own minutes: they are never recomputed from the rows.
    carryHours(table.totals[CounterColumn::HRS], table.totals[CounterColumn::MNS]);
}

} // namespace logtally
