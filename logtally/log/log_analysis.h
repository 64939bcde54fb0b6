// The log pass: classification of records (system starts, local, user and timer connects,
// failed connects), the tally of one connection's message codes, and connect time.
#pragma once

#include "logtally/log/log_reader.h"
#include "logtally/log/log_record.h"
#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/text_io.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace logtally {

// The slices of the run state that the log pass works on. The run state owns them all and
// they outlive the pass; the pass reads and changes nothing else.
struct LogPass {
    LogReaderState& reader;
    RunCounters& counters;
    StationTable& stations;
    std::string& callSign; // the current call sign, which the trap shows too
    bool listUpDownloads;
};

enum class ConnectKind { LOCAL, USER, TIMER };
enum class ConnectionEnd { CLOSED, CUT, END_OF_INPUT };

struct ConnectStamp {
    float day = 0;
    float hour = 0;
    float minute = 0;
};

namespace stamp_detail {

float stampNumberTheLongWay(std::string_view field);

// A stamp field is nearly always two digits; anything else (blanks, one digit, other bytes)
// goes the long way, with the numeric conversion's rules and errors.
inline float stampNumber(std::string_view field) {
    if (field.size() == 2) {
        const auto tens = static_cast<unsigned>(static_cast<unsigned char>(field[0]) - '0');
        const auto units = static_cast<unsigned>(static_cast<unsigned char>(field[1]) - '0');
        if (tens < 10 && units < 10)
            return static_cast<float>(tens * 10 + units);
    }
    return stampNumberTheLongWay(field);
}

} // namespace stamp_detail

// The day, hour and minute of a record. Inline: every connection takes two.
inline ConnectStamp stampOf(const LogRecord& record) {
    // Columns 6 to 11 nearly always hold six digits: they are tested and worked out together,
    // the six bytes as one word from the lowest byte up.
    constexpr std::size_t STAMP_FROM = 5;
    constexpr std::size_t STAMP_SIZE = 6;
    constexpr std::uint64_t EACH = 0x010101010101U; // one in each of the six bytes
    if (record.text.size() >= STAMP_FROM + STAMP_SIZE) {
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One load of eight bytes, the two past the stamp dropped: the line's storage
            // always has room for them, and a line with a code holds them.
            if (record.text.size() >= STAMP_FROM + sizeof word) {
                std::memcpy(&word, record.text.data() + STAMP_FROM, sizeof word);
                word &= EACH * 0xFF;
            }
        }
        if (word == 0)
            for (std::size_t i = 0; i < STAMP_SIZE; ++i)
                word |=
                    std::uint64_t{static_cast<unsigned char>(record.text.data()[STAMP_FROM + i])}
                    << (8 * i);
        // A byte is a digit when its high half is 3 and stays 3 with 6 added to it.
        const bool digits = (word & EACH * 0xF0) == EACH * 0x30 &&
                            ((word + EACH * 0x06) & EACH * 0xF0) == EACH * 0x30;
        if (digits) {
            const std::uint64_t values = word - EACH * '0';
            constexpr std::uint64_t LOW_BYTES = 0x00FF00FF00FFU; // the tens of each pair
            // Each pair in a 16-bit lane: ten times its first digit and its second.
            const std::uint64_t pairs = (values & LOW_BYTES) * 10 + ((values >> 8) & LOW_BYTES);
            // Two digits can neither overflow nor lose precision in single precision.
            return {static_cast<float>(pairs & 0xFFFF), static_cast<float>(pairs >> 16 & 0xFFFF),
                    static_cast<float>(pairs >> 32 & 0xFFFF)};
        }
    }
    return {stamp_detail::stampNumber(record.dayText()),
            stamp_detail::stampNumber(record.hourText()),
            stamp_detail::stampNumber(record.minuteText())};
}

// Reads and classifies records from channel 1 until endOfInput, and returns.
void analyseLog(const LogPass& pass, TextIo& io);

// Follows one connection from its opening record (the current record) to its end.
ConnectionEnd tallyConnection(const LogPass& pass, TextIo& io, int station);

// The current record to the printer when up/downloads are listed.
void listTransfer(const LogPass& pass, TextIo& io);

void addConnectTime(StationTable& table, int station, ConnectStamp start, ConnectStamp end);

} // namespace logtally
