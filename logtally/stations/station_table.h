// The station table of a run: up to its limit of stations (500 unless the run asks for another)
// in the order first met, each a normalised call sign and ten counters, one total per column,
// and an index that finds a row by its call sign.
#pragma once

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace logtally {

struct TextIo;

inline constexpr int MAX_STATIONS = 500; // the limit of a run unless it asks for another
// The largest limit a table can be made with: its index (four slots of four bytes a station at
// least) stays within half a gigabyte.
inline constexpr int MAX_STATION_LIMIT = 1 << 25;
inline constexpr int COUNTER_COLUMNS = 10;
inline constexpr float FLOAT_LARGEST = 3.40282347e38F; // the largest finite single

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

// A sum that would be infinite or not a number raises error 6 (overflow) before anything is
// stored: no counter or total ever holds a value that its data file could not give back.
[[noreturn]] void raiseOverflow();
inline float checkedSum(float value, float amount) {
    const float sum = value + amount;
    if (!(std::fabs(sum) <= FLOAT_LARGEST)) [[unlikely]] // also false for NaN
        raiseOverflow();
    return sum;
}

// The stations of a run in the order first met, their column totals, and an index that finds
// a row by its call sign. Rows are appended only through appendStation, which keeps the index
// in step, and nothing else can reach the rows or the index: callers read them and add figures.
//
// The index is open addressing with linear probing over slots allocated once, when the table
// is made: a power of two of at least four times the limit, so that at most a quarter of the
// slots are ever taken, most searches take one probe and every search soon meets a free slot.
class StationTable {
public:
    // maxStations from 1 to MAX_STATION_LIMIT; a 1 + maxStations-th station raises error 9.
    explicit StationTable(int maxStations = MAX_STATIONS);

    int stationCount() const { return static_cast<int>(rows_.size()); }
    int maxStations() const { return maxStations_; }
    const StationRow& row(int station) const {
        return rows_[static_cast<std::size_t>(station) - 1];
    }
    // The rows in table order: row n is rows()[n - 1].
    std::span<const StationRow> rows() const { return rows_; }
    const ColumnTotals& totals() const { return totals_; }

    // The station whose call sign has exactly these bytes (nothing is normalised), or 0.
    int findStation(std::string_view callSign) const;
    // Appends a station with all counters 0 and returns its number; shows nothing. The call
    // sign is stored as given: the caller has normalised it and found it not held. Raises
    // error 9 when the table is full, leaving it as it was.
    int appendStation(std::string_view callSign);

    // Inline: the log pass adds to a row and its column total for nearly every line. The log
    // path adds to both together; the report merge adds rows and totals apart. Each raises
    // error 6 as checkedSum does, and then changes nothing.
    void addToRow(int station, CounterColumn column, float amount) {
        float& counter = rows_[static_cast<std::size_t>(station) - 1][column];
        counter = checkedSum(counter, amount);
    }
    void addToTotal(CounterColumn column, float amount) {
        totals_[column] = checkedSum(totals_[column], amount);
    }
    void addCount(int station, CounterColumn column, float amount) {
        float& counter = rows_[static_cast<std::size_t>(station) - 1][column];
        float& total = totals_[column];
        const float newCounter = checkedSum(counter, amount);
        total = checkedSum(total, amount);
        counter = newCounter;
    }
    // addCount for an amount so small that no check is needed: a finite single plus at most
    // SMALL_AMOUNT rounds to a finite single, the largest being some 2^104 apart from the next.
    // The log pass adds ones this way, and minus zero for a record that counts nowhere, which
    // leaves every value as it was, a minus zero too.
    static constexpr float SMALL_AMOUNT = 1.0F;
    void addSmallCount(int station, CounterColumn column, float amount) {
        assert(std::fabs(amount) <= SMALL_AMOUNT && "only small amounts skip the check");
        rows_[static_cast<std::size_t>(station) - 1][column] += amount;
        totals_[column] += amount;
    }
    // The ten numbers of a merged record added to a row or to the totals, all or none.
    void addToRow(int station, const std::array<float, COUNTER_COLUMNS>& amounts);
    void addToTotals(const std::array<float, COUNTER_COLUMNS>& amounts);

    // Whole hours of minutes above 59 carried into the hours of every row and of the totals.
    void normaliseTime();

    // For checks of the index: its slots, the row held in a slot (0 for a free one), and the
    // slot where the search for a call sign starts.
    std::size_t slotCount() const { return rowOfSlot_.size(); }
    std::uint32_t rowOfSlot(std::size_t slot) const { return rowOfSlot_[slot]; }
    std::size_t homeSlotOf(std::string_view callSign) const;

private:
    // Finds by the word of a short call sign, without a call: findOrAdd is its one way in.
    friend int findOrAdd(StationTable& table, TextIo& io, std::string& callSign);

    std::size_t slotOfWord(std::uint64_t word) const;
    std::size_t shortHomeSlot(std::uint64_t word, std::size_t size) const;
    std::size_t longHomeSlot(std::string_view callSign) const;
    int findShort(std::uint64_t word, std::size_t size) const;
    int findLong(std::string_view callSign) const;

    // The bytes of each row's call sign of up to eight bytes as one word (see packShort) and
    // its size, beside the rows and in their order: a search compares them without a load of
    // the row and then of its call sign's bytes, one waiting for the other. A longer call
    // sign's size alone is kept: no short one has it.
    struct ShortKey {
        std::uint64_t word = 0;
        std::size_t size = 0;
    };

    std::vector<StationRow> rows_;
    std::vector<ShortKey> shortKeys_;
    ColumnTotals totals_;
    std::vector<std::uint32_t> rowOfSlot_; // 0 is a free slot; sized once, never grown
    std::size_t slotMask_;
    int slotShift_; // 64 minus the number of bits of a slot number
    int maxStations_;
};

// Upper case (a-z only), then trailing blanks and dashes removed in any mix.
void normaliseCallSign(std::string& callSign);

// Normalises callSign in place, finds or appends its station and returns its number. A new
// station is shown on row 16. Raises error 9 for a station past the limit, leaving the table
// as it was.
int findOrAdd(StationTable& table, TextIo& io, std::string& callSign);

// Whole hours of minutes above 59 carried into the hours; error 6 if the hours would overflow,
// leaving both as they were.
void carryHours(float& hours, float& minutes);
inline void normaliseTime(StationTable& table) {
    table.normaliseTime();
}

} // namespace logtally
