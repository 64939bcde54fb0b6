// The station table of a run: up to 500 stations in the order first met, each a normalised
// call sign and ten counters, and one total per column. The log path adds to a row and its
// column total together; the report merge adds rows and totals separately.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct StationTable {
    std::vector<StationRow> rows; // row n is rows[n - 1]
    ColumnTotals totals;
    std::unordered_map<std::string, int> index; // call sign to row number; same order as rows
    int stationCount() const { return static_cast<int>(rows.size()); }
    StationRow& row(int station) { return rows[static_cast<std::size_t>(station) - 1]; }
    const StationRow& row(int station) const { return rows[static_cast<std::size_t>(station) - 1]; }
};

// Upper case (a-z only), then trailing blanks and dashes removed in any mix.
void normaliseCallSign(std::string& callSign);

// Normalises callSign in place, finds or appends its station and returns its number. A new
// station is shown on row 16. Raises error 9 for a 501st station, leaving the table as it was.
int findOrAdd(StationTable& table, TextIo& io, std::string& callSign);

void addCount(StationTable& table, int station, CounterColumn column, float amount);
void addToRow(StationTable& table, int station, CounterColumn column, float amount);
void addToTotal(StationTable& table, CounterColumn column, float amount);

// Whole hours of minutes above 59 carried into the hours.
void carryHours(float& hours, float& minutes);
void normaliseTime(StationTable& table);

} // namespace logtally
