// The log pass: classification of records (system starts, local, user and timer connects,
// failed connects), the tally of one connection's message codes, and connect time.
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/text_io.h"

namespace logtally {

enum class ConnectKind { LOCAL, USER, TIMER };
enum class ConnectionEnd { CLOSED, CUT, END_OF_INPUT };

struct ConnectStamp {
    float day = 0;
    float hour = 0;
    float minute = 0;
};

ConnectStamp stampOf(const LogRecord& record);

// Reads and classifies records from channel 1 until endOfInput, and returns.
void analyseLog(RunState& state, TextIo& io);

// Follows one connection from its opening record (the current record) to its end.
ConnectionEnd tallyConnection(RunState& state, TextIo& io, int station);

// The current record to the printer when up/downloads are listed.
void listTransfer(RunState& state, TextIo& io);

void addConnectTime(StationTable& table, int station, ConnectStamp start, ConnectStamp end);

} // namespace logtally
