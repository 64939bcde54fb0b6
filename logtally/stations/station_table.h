// The station table of a run: up to 500 stations in the order first met, each a normalised
// call sign and ten counters, one total per column, and an index that finds a row by its call
// sign. Rows are appended only through appendStation, which keeps the index in step. The log
// path adds to a row and its column total together; the report merge adds rows and totals apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace logtally {

struct TextIo;

inline constexpr int MAX_STATIONS = 500;
inline constexpr int COUNTER_COLUMNS = 10;

// Column numbers 1 to 10 in report order.
enum class CounterColumn : int {
    CONN = 1,
    REJ_DL = 2,
    HRS = 3,
    MNS = 4,
    ST = 5,
    SP = 6,
    SB = 7,
    FWD_UL = 8,
    KILLED = 9,
    KT = 10,
};

struct StationRow {
    std::string callSign;
    std::array<float, COUNTER_COLUMNS> counters{}; // index column - 1
    float& operator[](CounterColumn c) { return counters[static_cast<std::size_t>(c) - 1]; }
    float operator[](CounterColumn c) const { return counters[static_cast<std::size_t>(c) - 1]; }
};

struct ColumnTotals {
    std::array<float, COUNTER_COLUMNS> totals{};
    float& operator[](CounterColumn c) { return totals[static_cast<std::size_t>(c) - 1]; }
    float operator[](CounterColumn c) const { return totals[static_cast<std::size_t>(c) - 1]; }
};

// Row numbers by call sign, found once per connection: open addressing with linear probing
// over a fixed array, so a lookup never allocates. At most a quarter of the slots are ever
// taken, which keeps most searches to one probe.
struct StationIndex {
    static constexpr std::size_t SLOTS = 2048;
    std::array<std::uint16_t, SLOTS> rowOfSlot{}; // 0 is a free slot
};
static_assert(StationIndex::SLOTS >= 4 * MAX_STATIONS, "a search always reaches a free slot soon");

struct StationTable {
    std::vector<StationRow> rows; // row n is rows[n - 1]; appended only through appendStation
    ColumnTotals totals;
    StationIndex index; // same rows as rows, kept by appendStation
    int stationCount() const { return static_cast<int>(rows.size()); }
    StationRow& row(int station) { return rows[static_cast<std::size_t>(station) - 1]; }
    const StationRow& row(int station) const { return rows[static_cast<std::size_t>(station) - 1]; }
};

// Upper case (a-z only), then trailing blanks and dashes removed in any mix.
void normaliseCallSign(std::string& callSign);

// Normalises callSign in place, finds or appends its station and returns its number. A new
// station is shown on row 16. Raises error 9 for a 501st station, leaving the table as it was.
int findOrAdd(StationTable& table, TextIo& io, std::string& callSign);

// The station whose call sign has exactly these bytes (nothing is normalised), or 0.
int findStation(const StationTable& table, std::string_view callSign);

// Appends a station with all counters 0 and returns its number; shows nothing. The call sign is
// stored as given: the caller has normalised it and found it not held. Raises error 9 when the
// table holds 500 stations already, leaving it as it was.
int appendStation(StationTable& table, std::string_view callSign);

// The index slot where the search for a call sign starts (for checks of the index).
std::size_t homeSlotOf(std::string_view callSign);

// Inline: the log pass adds to a row and its column total for nearly every line.
inline void addToRow(StationTable& table, int station, CounterColumn column, float amount) {
    table.row(station)[column] += amount;
}
inline void addToTotal(StationTable& table, CounterColumn column, float amount) {
    table.totals[column] += amount;
}
inline void addCount(StationTable& table, int station, CounterColumn column, float amount) {
    addToRow(table, station, column, amount);
    addToTotal(table, column, amount);
}

// Whole hours of minutes above 59 carried into the hours.
void carryHours(float& hours, float& minutes);
void normaliseTime(StationTable& table);

} // namespace logtally
