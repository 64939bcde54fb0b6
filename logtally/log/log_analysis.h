// The log pass: classification of records (system starts, local, user and timer connects,
// failed connects), the tally of one connection's message codes, and connect time.
#pragma once

#include "logtally/log/log_reader.h"
#include "logtally/log/log_record.h"
#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/text_io.h"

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
    // Two digits can neither overflow nor lose precision in single precision.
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
