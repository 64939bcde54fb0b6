#include "logtally/log/log_analysis.h"

#include "logtally/log/log_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

// Looked up for every line inside a connection: the two bytes make one key, which indexes a
// table of the rules, so that finding a code is one load rather than a search.
constexpr unsigned codeKey(std::string_view code) {
    return static_cast<unsigned>(static_cast<unsigned char>(code[0])) << 8 |
           static_cast<unsigned char>(code[1]);
}

constexpr std::size_t RULE_COUNT = std::size(CODE_RULES);
constexpr std::uint8_t NO_RULE = RULE_COUNT;
static_assert(RULE_COUNT < 255);

constexpr std::array<std::uint8_t, 65536> RULE_OF_KEY = [] {
    std::array<std::uint8_t, 65536> rules{};
    rules.fill(NO_RULE);
    for (std::size_t i = RULE_COUNT; i-- > 0;) // the first rule of a code wins
        rules[codeKey(CODE_RULES[i].code)] = static_cast<std::uint8_t>(i);
    return rules;
}();

const CodeRule* ruleFor(std::string_view code) {
    if (code.size() != 2)
        return nullptr;
    const std::uint8_t rule = RULE_OF_KEY[codeKey(code)];
    return rule == NO_RULE ? nullptr : &CODE_RULES[rule];
}

} // namespace

ConnectionEnd tallyConnection(const LogPass& pass, TextIo& io, int station) {
    // The slices in locals: the record's bytes are copied in as chars, which may alias
    // anything, and the pass would be read again after every line.
    StationTable& table = pass.stations;
    LogReaderState& reader = pass.reader;
    RunCounters& counters = pass.counters;
    const bool listUpDownloads = pass.listUpDownloads;
    table.addCount(station, CounterColumn::CONN, 1.0F);
    const ConnectStamp start = stampOf(reader.record);

    for (;;) {
        readRecord(reader, counters, io);
        if (reader.endOfInput)
            return ConnectionEnd::END_OF_INPUT;
        const LogRecord& record = reader.record;
        // The record type is one byte or none: tested as a byte, with none as a NUL.
        const std::string_view recordType = record.recordType();
        const char type = recordType.empty() ? '\0' : recordType[0];
        // A timer routine takes the line over: the user's time is not known.
        if (type == 'T')
            return ConnectionEnd::CUT;
        const std::string_view code = record.code();
        if (type == 'X' || code == "Q ") {
            addConnectTime(table, station, start, stampOf(record));
            return ConnectionEnd::CLOSED;
        }
        // Any record type counts by its code here: an "S" or "C" record inside a connection
        // is neither a system start nor a new connection.
        const CodeRule* rule = ruleFor(code);
        if (!rule)
            continue;
        table.addCount(station, rule->column, 1.0F);
        // The flag first: it is the same all run, the code's effect is not.
        if (listUpDownloads && rule->effect == CodeEffect::COUNT_AND_LIST)
            listTransfer(pass, io);
    }
}

void listTransfer(const LogPass& pass, TextIo& io) {
    if (!pass.listUpDownloads)
        return;
    const OutputTarget printer = OutputTarget::printer();
    writeItem(io, printer, pass.callSign);
    writeItem(io, printer, " > ");
    writeItem(io, printer, pass.reader.record.text);
    endLine(io, printer);
}

} // namespace logtally
