#include "logtally/stations/station_table.h"

#include "logtally/textio/forms/text.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace logtally {
namespace {

constexpr int USERS_ROW = 16;

// A call sign of at most 8 bytes (every one a log gives) is normalised, hashed and compared as
// one 64-bit word: byte i in bits 8i to 8i+7, the bytes past its end 0. Longer ones, which only
// report data files bring, go through the same words eight bytes at a time. The functions of
// the usual way (packShort, normaliseShort, findShort) are marked inline so that the compiler
// folds them into findOrAdd, which runs once per connection.
constexpr std::size_t WORD_BYTES = 8;
constexpr std::uint64_t EACH_BYTE = 0x0101010101010101U;
constexpr std::uint64_t HIGH_BITS = EACH_BYTE * 0x80U;
constexpr std::uint64_t LOW_BITS = ~HIGH_BITS;

constexpr std::uint64_t SPREAD = 0x9E3779B97F4A7C15U; // 2^64 divided by the golden ratio

std::uint64_t byteAt(const char* bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// Assembled byte by byte so that the word is the same on any machine; compilers make one load.
std::uint64_t load4(const char* bytes) {
    return byteAt(bytes, 0) | byteAt(bytes, 1) << 8 | byteAt(bytes, 2) << 16 |
           byteAt(bytes, 3) << 24;
}

std::uint64_t load8(const char* bytes) {
    return load4(bytes) | load4(bytes + 4) << 32;
}

void store4(char* bytes, std::uint64_t word) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(word >> (8 * i));
}

void store8(char* bytes, std::uint64_t word) {
    store4(bytes, word);
    store4(bytes + 4, word >> 32);
}

// 0 to 8 bytes as a word without a loop: two loads of four that overlap in the middle, or for
// fewer than four the first, the middle and the last byte (some of them the same byte).
inline std::uint64_t packShort(const char* bytes, std::size_t size) {
    if (size >= 4)
        return load4(bytes) | load4(bytes + size - 4) << (8 * (size - 4));
    if (size == 0)
        return 0;
    const std::size_t middle = size / 2;
    return byteAt(bytes, 0) | byteAt(bytes, middle) << (8 * middle) |
           byteAt(bytes, size - 1) << (8 * (size - 1));
}

// The reverse of packShort: the same bytes stored back, the overlapping ones twice.
void unpackShort(char* bytes, std::size_t size, std::uint64_t word) {
    if (size >= 4) {
        store4(bytes, word);
        store4(bytes + size - 4, word >> (8 * (size - 4)));
        return;
    }
    if (size == 0)
        return;
    const std::size_t middle = size / 2;
    bytes[0] = static_cast<char>(word);
    bytes[middle] = static_cast<char>(word >> (8 * middle));
    bytes[size - 1] = static_cast<char>(word >> (8 * (size - 1)));
}

// Whether any byte has both 40h and 20h set (60h to 7Fh, E0h to FFh), as a lower-case letter
// has; upper-case letters, digits, blanks and dashes have not, so most call signs skip the
// case change.
std::uint64_t mayHoldLowerCase(std::uint64_t word) {
    return word & (word << 1) & (EACH_BYTE * 0x40U);
}

// a-z changed to A-Z in all eight bytes at once, every other byte (128 and up too) left alone.
// A byte is a lower-case letter when its high bit is clear and its low seven bits are from 'a'
// up to 'z'; the additions find both bounds in the high bits without a carry between bytes.
std::uint64_t upperCased(std::uint64_t word) {
    const std::uint64_t low = word & LOW_BITS;
    const std::uint64_t fromA = low + EACH_BYTE * std::uint64_t{0x80 - 'a'};
    const std::uint64_t pastZ = low + EACH_BYTE * std::uint64_t{0x80 - 'z' - 1};
    const std::uint64_t lowerCase = fromA & ~pastZ & ~word & HIGH_BITS;
    return word ^ (lowerCase >> 2); // 80h >> 2 is the case bit 20h
}

// The size of a call sign without the blanks and dashes at its end. Call signs cut from their
// columns in a log end in at most a few of them, so the loop is short.
std::size_t keptSizeOf(std::string_view callSign) {
    std::size_t size = callSign.size();
    while (size > 0 && (callSign[size - 1] == ' ' || callSign[size - 1] == '-'))
        --size;
    return size;
}

// Normalises a call sign of at most 8 bytes and returns it as a word. It is shortened only
// where something is cut off and written back only where a letter changed. Shortening before
// any byte is stored lets the compiler see that the string never has to grow.
inline std::uint64_t normaliseShort(std::string& callSign) {
    const std::size_t keptSize = keptSizeOf(callSign);
    if (keptSize < callSign.size())
        callSign.resize(keptSize);
    const std::uint64_t given = packShort(callSign.data(), keptSize);
    if (!mayHoldLowerCase(given))
        return given;
    const std::uint64_t upper = upperCased(given);
    if (upper != given)
        unpackShort(callSign.data(), keptSize, upper);
    return upper;
}

void normaliseLong(std::string& callSign) {
    const std::size_t keptSize = keptSizeOf(callSign);
    if (keptSize < callSign.size())
        callSign.resize(keptSize);
    char* bytes = callSign.data();
    std::size_t at = 0;
    for (; keptSize - at >= WORD_BYTES; at += WORD_BYTES)
        store8(bytes + at, upperCased(load8(bytes + at)));
    unpackShort(bytes + at, keptSize - at, upperCased(packShort(bytes + at, keptSize - at)));
}

// Four slots a station at least, a power of two, and at least four slots in all.
std::size_t slotCountFor(int maxStations) {
    if (maxStations < 1 || maxStations > MAX_STATION_LIMIT)
        throw std::invalid_argument("station limit out of range");
    return std::bit_ceil(4 * static_cast<std::size_t>(maxStations));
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

// Room for the rows of a run of the usual size from the start: grown one doubling at a time,
// they would be copied nine times over and touch twice the memory they end in.
constexpr int ROWS_RESERVED = MAX_STATIONS;

StationTable::StationTable(int maxStations)
    : rowOfSlot_(slotCountFor(maxStations), 0), slotMask_(rowOfSlot_.size() - 1),
      slotShift_(64 - std::countr_zero(rowOfSlot_.size())), maxStations_(maxStations) {
    const auto reserved = static_cast<std::size_t>(std::min(maxStations, ROWS_RESERVED));
    rows_.reserve(reserved);
    shortKeys_.reserve(reserved);
}

std::size_t StationTable::slotOfWord(std::uint64_t word) const {
    return static_cast<std::size_t>((word * SPREAD) >> slotShift_);
}

// The size is mixed in to keep apart call signs that differ only by NUL bytes at the end.
std::size_t StationTable::shortHomeSlot(std::uint64_t word, std::size_t size) const {
    return slotOfWord(word ^ (std::uint64_t{size} << 56));
}

std::size_t StationTable::longHomeSlot(std::string_view callSign) const {
    std::uint64_t hash = callSign.size();
    std::size_t at = 0;
    for (; callSign.size() - at > WORD_BYTES; at += WORD_BYTES)
        hash = std::rotl((hash ^ load8(callSign.data() + at)) * SPREAD, 29);
    return slotOfWord(hash ^ packShort(callSign.data() + at, callSign.size() - at));
}

// Marked inline so that the compiler folds it into findOrAdd, which runs once per connection.
inline int StationTable::findShort(std::uint64_t word, std::size_t size) const {
    for (std::size_t slot = shortHomeSlot(word, size);; slot = (slot + 1) & slotMask_) {
        const std::uint32_t station = rowOfSlot_[slot];
        if (station == 0)
            return 0;
        const ShortKey& held = shortKeys_[station - 1];
        if (held.size == size && held.word == word)
            return static_cast<int>(station);
    }
}

int StationTable::findLong(std::string_view callSign) const {
    for (std::size_t slot = longHomeSlot(callSign);; slot = (slot + 1) & slotMask_) {
        const std::uint32_t station = rowOfSlot_[slot];
        if (station == 0 || rows_[station - 1].callSign == callSign)
            return static_cast<int>(station);
    }
}

void normaliseCallSign(std::string& callSign) {
    if (callSign.size() <= WORD_BYTES)
        normaliseShort(callSign);
    else
        normaliseLong(callSign);
}

std::size_t StationTable::homeSlotOf(std::string_view callSign) const {
    if (callSign.size() <= WORD_BYTES)
        return shortHomeSlot(packShort(callSign.data(), callSign.size()), callSign.size());
    return longHomeSlot(callSign);
}

int StationTable::findStation(std::string_view callSign) const {
    if (callSign.size() <= WORD_BYTES)
        return findShort(packShort(callSign.data(), callSign.size()), callSign.size());
    return findLong(callSign);
}

// Nothing is ever removed, so the slots from a call sign's home slot up to the free one taken
// here are all in use: a search passes an earlier row of the same call sign before this one.
int StationTable::appendStation(std::string_view callSign) {
    if (stationCount() >= maxStations_)
        throw RunError(err::TABLE_FULL);
    std::size_t slot = homeSlotOf(callSign);
    while (rowOfSlot_[slot] != 0)
        slot = (slot + 1) & slotMask_;
    const std::uint64_t word =
        callSign.size() <= WORD_BYTES ? packShort(callSign.data(), callSign.size()) : 0;
    shortKeys_.push_back({word, callSign.size()});
    try {
        rows_.push_back(StationRow{std::string{callSign}, {}});
    } catch (...) {
        shortKeys_.pop_back();
        throw;
    }
    const int station = stationCount();
    rowOfSlot_[slot] = static_cast<std::uint32_t>(station);
    return station;
}

int findOrAdd(StationTable& table, TextIo& io, std::string& callSign) {
    int station = 0;
    if (callSign.size() <= WORD_BYTES) {
        const std::uint64_t word = normaliseShort(callSign);
        station = table.findShort(word, callSign.size());
    } else {
        // Cut down to eight bytes or fewer, it is found the short way.
        normaliseLong(callSign);
        station = table.findStation(callSign);
    }
    if (station != 0)
        return station;
    station = table.appendStation(callSign);
    showNewStation(io, table, callSign);
    return station;
}

// The minutes left are the exact remainder: above 2^26 minutes, 60 times the rounded quotient
// misses the minutes by more than an hour and would leave them above 59 (or negative). Below,
// this is the same as taking the quotient rounded down.
void carryHours(float& hours, float& minutes) {
    if (!(minutes > 59.0F))
        return;
    const float leftMinutes = std::fmod(minutes, 60.0F);
    hours = checkedSum(hours, (minutes - leftMinutes) / 60.0F);
    minutes = leftMinutes;
}

void raiseOverflow() {
    throw RunError(err::OVERFLOW);
}

namespace {

void addAllOrNone(std::array<float, COUNTER_COLUMNS>& values,
                  const std::array<float, COUNTER_COLUMNS>& amounts) {
    std::array<float, COUNTER_COLUMNS> sums{};
    for (std::size_t j = 0; j < sums.size(); ++j)
        sums[j] = checkedSum(values[j], amounts[j]);
    values = sums;
}

} // namespace

void StationTable::addToRow(int station, const std::array<float, COUNTER_COLUMNS>& amounts) {
    addAllOrNone(rows_[static_cast<std::size_t>(station) - 1].counters, amounts);
}

void StationTable::addToTotals(const std::array<float, COUNTER_COLUMNS>& amounts) {
    addAllOrNone(totals_.totals, amounts);
}

void StationTable::normaliseTime() {
    for (StationRow& row : rows_)
        carryHours(row[CounterColumn::HRS], row[CounterColumn::MNS]);
    // The totals carry from their own minutes: they are never recomputed from the rows.
    carryHours(totals_[CounterColumn::HRS], totals_[CounterColumn::MNS]);
}

} // namespace logtally
