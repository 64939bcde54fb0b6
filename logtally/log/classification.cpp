#include "logtally/log/log_analysis.h"

#include "logtally/log/log_reader.h"
#include "logtally/textio/forms/text.h"

#include <string_view>

namespace logtally {
namespace {

constexpr int PROGRESS_ROW = 13;
constexpr int CALL_SIGN_WIDTH = 6;

// What a connection of each kind counts in and where the count is shown, by the kind's
// number: looked up rather than switched on, as the kind goes either way from one connection
// to the next.
struct KindTally {
    float RunCounters::*counter;
    int row;
    std::string_view label;
};

constexpr KindTally KIND_TALLIES[] = {
    {&RunCounters::localConnects, 20, "LOCAL CONNECTS "}, // ConnectKind::LOCAL
    {&RunCounters::userConnects, 21, "USER CONNECTS  "},  // ConnectKind::USER
    {&RunCounters::timerRoutines, 22, "TIMER ROUTINES "}, // ConnectKind::TIMER
};
static_assert(static_cast<int>(ConnectKind::LOCAL) == 0 &&
              static_cast<int>(ConnectKind::USER) == 1 &&
              static_cast<int>(ConnectKind::TIMER) == 2);

std::string_view callSignAt(std::string_view line, long column) {
    return midText(line, column, CALL_SIGN_WIDTH);
}

// A user's call sign may stand one or two columns late.
std::string_view userCallSign(std::string_view line) {
    for (long column = 15; column < 17; ++column) {
        const std::string_view field = callSignAt(line, column);
        if (field.empty() || field.front() != ' ')
            return field;
    }
    return callSignAt(line, 17);
}

bool isFormA(std::string_view line) {
    return midText(line, 15, 7) == "Connect";
}
bool isFormB(std::string_view line) {
    return midText(line, 22, 7) == "connect";
}
bool isFormC(std::string_view line) {
    return rightText(line, 7) == "Connect";
}

// Tallies the connection of the current call sign and counts it by its kind. False when the
// log ended inside it: then the kind is not counted and nothing more is shown.
bool runConnection(const LogPass& pass, TextIo& io, ConnectKind kind) {
    const int station = findOrAdd(pass.stations, io, pass.callSign);
    if (tallyConnection(pass, io, station) == ConnectionEnd::END_OF_INPUT)
        return false;
    const KindTally& tally = KIND_TALLIES[static_cast<std::size_t>(kind)];
    float& counter = pass.counters.*tally.counter;
    counter += 1;
    showStatus(io, tally.row, tally.label, counter, true);
    return true;
}

// The timer tests, applied to the current record and again to the record that ended a form
// A or B connection or followed a failed connect, as long as that record is a "T" record.
// False when the log ended.
bool classifyTimer(const LogPass& pass, TextIo& io) {
    for (;;) {
        if (pass.reader.record.recordType() != "T")
            return true;
        const std::string_view line = pass.reader.record.text;
        if (isFormA(line)) {
            pass.callSign.assign(callSignAt(line, 23));
            if (pass.callSign == "failed") {
                // No connection came about; what follows is looked at only as a timer record.
                readRecord(pass.reader, pass.counters, io);
                if (pass.reader.endOfInput)
                    return false;
                continue;
            }
            if (!runConnection(pass, io, ConnectKind::TIMER))
                return false;
            continue;
        }
        if (isFormB(line)) {
            pass.callSign.assign(callSignAt(line, 30));
            if (!runConnection(pass, io, ConnectKind::TIMER))
                return false;
            continue;
        }
        if (isFormC(line)) {
            pass.callSign.assign(callSignAt(line, 15));
            // The record that ends a form C connection is never looked at again.
            return runConnection(pass, io, ConnectKind::TIMER);
        }
        return true;
    }
}

// Classifies the current record and follows the connection it opens. False when the log
// ended.
bool classify(const LogPass& pass, TextIo& io) {
    const LogRecord& record = pass.reader.record;
    // One jump on the record type, not a test for each type in turn: the type of the record
    // after a connection is anyone's guess, and each test would be one more wrong guess.
    const std::string_view type = record.recordType();
    switch (type.empty() ? '\0' : type.front()) {
    case 'S':
        if (record.code() == "I ")
            pass.counters.systemStarts += 1;
        return true;
    case 'C':
        // The record that ends a connection opened by a "C" record is never classified.
        if (record.code() == "L ") {
            pass.callSign.assign(callSignAt(record.text, 15));
            return runConnection(pass, io, ConnectKind::LOCAL);
        }
        pass.callSign.assign(userCallSign(record.text));
        return runConnection(pass, io, ConnectKind::USER);
    case 'T':
        return classifyTimer(pass, io);
    default:
        return true;
    }
}

} // namespace

void analyseLog(const LogPass& given, TextIo& io) {
    // A copy of the slices in the function's own frame, for the same reason as in
    // tallyConnection: the record's bytes are copied in as chars.
    const LogPass pass = given;
    LogReaderState& reader = pass.reader;
    RunCounters& counters = pass.counters;
    for (;;) {
        readRecord(reader, counters, io);
        if (reader.endOfInput)
            return;
        if (!classify(pass, io))
            return;
        showStatus(io, PROGRESS_ROW, "WORKING ", counters.linesRead, true);
    }
}

} // namespace logtally
