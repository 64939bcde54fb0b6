#include "logtally/log/log_analysis.h"

#include "logtally/log/log_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace logtally {
namespace {

enum class CodeEffect { COUNT, COUNT_AND_LIST, CLOSE };

struct CodeRule {
    std::string_view code;
    CounterColumn column; // not used by CLOSE
    CodeEffect effect;
};

// The codes of the records inside a connection, two characters each, a trailing blank
// included: the message codes with the column each counts in, and the code that closes the
// connection as an "X" record does.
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
    {"Q ", CounterColumn::CONN, CodeEffect::CLOSE},
};

// Looked up once for every record inside a connection: the two bytes make one key, and a
// multiplicative hash of it picks one slot of a small table that holds each code in a slot of
// its own, so that finding a code is a multiply, a shift and one compare rather than a search.
// The multiplier is found when compiling: the first that gives every code its own slot.
constexpr std::uint32_t codeKey(std::string_view code) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 8 |
           static_cast<unsigned char>(code[1]);
}

constexpr std::size_t RULE_COUNT = std::size(CODE_RULES);
constexpr std::uint32_t NO_KEY = 0x10000; // above every key of two bytes: a free slot
constexpr int SLOT_BITS = 5;
constexpr std::size_t CODE_SLOTS = std::size_t{1} << SLOT_BITS;
static_assert(RULE_COUNT <= CODE_SLOTS / 2, "few enough codes for a multiplier to spread them");

constexpr std::size_t slotOf(std::uint32_t key, std::uint32_t multiplier) {
    return static_cast<std::size_t>((key * multiplier) >> (32 - SLOT_BITS));
}

constexpr bool spreadsCodes(std::uint32_t multiplier) {
    std::array<bool, CODE_SLOTS> taken{};
    for (const CodeRule& rule : CODE_RULES) {
        const std::size_t slot = slotOf(codeKey(rule.code), multiplier);
        if (taken[slot])
            return false;
        taken[slot] = true;
    }
    return true;
}

// The search starts at the odd number nearest 2^32 divided by the golden ratio.
constexpr std::uint32_t CODE_MULTIPLIER = [] {
    for (std::uint32_t m = 0x9E3779B1U;; m += 2)
        if (spreadsCodes(m))
            return m;
}();

struct CodeSlot {
    std::uint32_t key = NO_KEY;
    std::uint32_t rule = 0; // index into CODE_RULES
};

constexpr std::array<CodeSlot, CODE_SLOTS> CODE_SLOT_TABLE = [] {
    std::array<CodeSlot, CODE_SLOTS> slots{};
    for (std::size_t i = 0; i < RULE_COUNT; ++i) {
        const std::uint32_t key = codeKey(CODE_RULES[i].code);
        slots[slotOf(key, CODE_MULTIPLIER)] = {key, static_cast<std::uint32_t>(i)};
    }
    return slots;
}();

const CodeRule* ruleFor(std::string_view code) {
    if (code.size() != 2)
        return nullptr;
    const std::uint32_t key = codeKey(code);
    const CodeSlot& slot = CODE_SLOT_TABLE[slotOf(key, CODE_MULTIPLIER)];
    return slot.key == key ? &CODE_RULES[slot.rule] : nullptr;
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
        const CodeRule* rule = ruleFor(record.code());
        if (type == 'X' || (rule && rule->effect == CodeEffect::CLOSE)) {
            addConnectTime(table, station, start, stampOf(record));
            return ConnectionEnd::CLOSED;
        }
        // Any record type counts by its code here: an "S" or "C" record inside a connection
        // is neither a system start nor a new connection.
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
