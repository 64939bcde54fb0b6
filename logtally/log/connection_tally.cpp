#include "logtally/log/log_analysis.h"

#include "logtally/log/log_reader.h"

#include <array>
#include <string_view>

namespace logtally {
namespace {

enum class CodeEffect { COUNT, COUNT_AND_LIST };

struct CodeRule {
    std::string_view code;
    CounterColumn column;
    CodeEffect effect;
};

// The message codes inside a connection, two characters each, a trailing blank included.
constexpr CodeRule CODE_RULES[] = {
    {"ST", CounterColumn::ST, CodeEffect::COUNT},
    {"FD", CounterColumn::REJ_DL, CodeEffect::COUNT},
    {"D ", CounterColumn::REJ_DL, CodeEffect::COUNT_AND_LIST},
    {"SP", CounterColumn::SP, CodeEffect::COUNT},
    {"SB", CounterColumn::SB, CodeEffect::COUNT},
    {"F ", CounterColumn::FWD_UL, CodeEffect::COUNT},
    {"U ", CounterColumn::FWD_UL, CodeEffect::COUNT_AND_LIST},
    {"K ", CounterColumn::KILLED, CodeEffect::COUNT},
    {"KT", CounterColumn::KT, CodeEffect::COUNT},
    {"SS", CounterColumn::KT, CodeEffect::COUNT},
};

// Looked up for every line inside a connection: the two bytes make one key, and the table is
// searched only for a first byte that some code starts with.
constexpr unsigned codeKey(std::string_view code) {
    return static_cast<unsigned>(static_cast<unsigned char>(code[0])) << 8 |
           static_cast<unsigned char>(code[1]);
}

constexpr std::array<bool, 256> STARTS_A_CODE = [] {
    std::array<bool, 256> starts{};
    for (const CodeRule& rule : CODE_RULES)
        starts[static_cast<unsigned char>(rule.code[0])] = true;
    return starts;
}();

const CodeRule* ruleFor(std::string_view code) {
    if (code.size() != 2)
        return nullptr;
    if (!STARTS_A_CODE[static_cast<unsigned char>(code[0])])
        return nullptr;
    const unsigned key = codeKey(code);
    for (const CodeRule& rule : CODE_RULES)
        if (codeKey(rule.code) == key)
            return &rule;
    return nullptr;
}

} // namespace

ConnectionEnd tallyConnection(RunState& state, TextIo& io, int station) {
    StationTable& table = state.stations;
    addCount(table, station, CounterColumn::CONN, 1.0F);
    const ConnectStamp start = stampOf(state.record);

    for (;;) {
        readRecord(state, io);
        if (state.endOfInput)
            return ConnectionEnd::END_OF_INPUT;
        const LogRecord& record = state.record;
        // A timer routine takes the line over: the user's time is not known.
        if (record.recordType == "T")
            return ConnectionEnd::CUT;
        if (record.recordType == "X" || record.code == "Q ") {
            addConnectTime(table, station, start, stampOf(record));
            return ConnectionEnd::CLOSED;
        }
        // Any record type counts by its code here: an "S" or "C" record inside a connection
        // is neither a system start nor a new connection.
        const CodeRule* rule = ruleFor(record.code);
        if (!rule)
            continue;
        addCount(table, station, rule->column, 1.0F);
        if (rule->effect == CodeEffect::COUNT_AND_LIST)
            listTransfer(state, io);
    }
}

void listTransfer(RunState& state, TextIo& io) {
    if (!state.listUpDownloads)
        return;
    const OutputTarget printer = OutputTarget::printer();
    writeItem(io, printer, state.callSign);
    writeItem(io, printer, " > ");
    writeItem(io, printer, state.record.text);
    endLine(io, printer);
}

} // namespace logtally
