#include "logtally/log/log_analysis.h"

#include "logtally/log/log_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace logtally {
namespace {

enum class CodeEffect { NONE, COUNT, COUNT_AND_LIST, CLOSE };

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

// Looked up once for every record inside a connection: the two bytes make one key, which
// indexes a table of the slot that holds the code's rule, so that finding a code is one load
// and no compare: the code counted and the code that counts nowhere take the same path.
constexpr std::uint32_t codeKey(std::string_view code) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8;
}

// What a code does to the station's counters: the column and the amount added to it. The
// slot of the codes that count nowhere adds minus zero, which leaves any value as it was (a
// minus zero too), so that such a record is added like any other, without a branch that
// would go either way from one record to the next.
struct CodeSlot {
    CounterColumn column = CounterColumn::CONN;
    float amount = -0.0F;
    CodeEffect effect = CodeEffect::NONE;
};

constexpr std::size_t NOWHERE_SLOT = 0;
constexpr std::size_t RULE_COUNT = std::size(CODE_RULES);

constexpr std::array<CodeSlot, 1 + RULE_COUNT> CODE_SLOTS = [] {
    std::array<CodeSlot, 1 + RULE_COUNT> slots{};
    for (std::size_t i = 0; i < RULE_COUNT; ++i) {
        const CodeRule& rule = CODE_RULES[i];
        const float amount = rule.effect == CodeEffect::CLOSE ? -0.0F : 1.0F;
        slots[1 + i] = {rule.column, amount, rule.effect};
    }
    return slots;
}();

constexpr std::size_t KEY_COUNT = std::size_t{1} << 16;
static_assert(1 + RULE_COUNT <= 256, "a slot number fits a byte");

constexpr std::array<std::uint8_t, KEY_COUNT> SLOT_OF_KEY = [] {
    std::array<std::uint8_t, KEY_COUNT> slotOfKey{}; // NOWHERE_SLOT
    for (std::size_t i = RULE_COUNT; i-- > 0;)       // the first rule of a code wins
        slotOfKey[codeKey(CODE_RULES[i].code)] = static_cast<std::uint8_t>(1 + i);
    return slotOfKey;
}();

const CodeSlot& slotFor(std::string_view line) {
    const std::string_view code = codeOf(line);
    if (code.size() != 2)
        return CODE_SLOTS[NOWHERE_SLOT];
    return CODE_SLOTS[SLOT_OF_KEY[codeKey(code)]];
}

// What one record inside a connection asks of the connection once it is counted.
enum class Step { GO_ON, LIST, CUT, CLOSE };

Step countRecord(std::string_view line, StationTable& table, int station, bool listUpDownloads) {
    // The record type is one byte or none: tested as a byte, with none as a NUL.
    const std::string_view recordType = recordTypeOf(line);
    const char type = recordType.empty() ? '\0' : recordType[0];
    // A timer routine takes the line over: the user's time is not known.
    if (type == 'T')
        return Step::CUT;
    const CodeSlot& slot = slotFor(line);
    if (type == 'X' || slot.effect == CodeEffect::CLOSE)
        return Step::CLOSE;
    // Any record type counts by its code here: an "S" or "C" record inside a connection is
    // neither a system start nor a new connection. A count of one cannot overflow.
    table.addSmallCount(station, slot.column, slot.amount);
    // The flag first: it is the same all run, the code's effect is not.
    if (listUpDownloads && slot.effect == CodeEffect::COUNT_AND_LIST)
        return Step::LIST;
    return Step::GO_ON;
}

} // namespace

ConnectionEnd tallyConnection(const LogPass& pass, TextIo& io, int station) {
    // The slices in locals: the record's bytes are copied in as chars, which may alias
    // anything, and the pass would be read again after every line.
    StationTable& table = pass.stations;
    LogReaderState& reader = pass.reader;
    RunCounters& counters = pass.counters;
    const bool listUpDownloads = pass.listUpDownloads;
    table.addSmallCount(station, CounterColumn::CONN, 1.0F);
    const ConnectStamp start = stampOf(reader.record);

    for (;;) {
        // Nearly every record comes straight from the buffer, in a run that goes on until a
        // record asks for more than its count or the buffer has no new line whole.
        Step step = Step::GO_ON;
        RecordRun run(reader, counters, io);
        while (step == Step::GO_ON && run.next())
            step = countRecord(run.line(), table, station, listUpDownloads);
        run.handBack();
        if (step == Step::GO_ON) {
            readRecord(reader, counters, io);
            if (reader.endOfInput)
                return ConnectionEnd::END_OF_INPUT;
            step = countRecord(reader.record.text.view(), table, station, listUpDownloads);
        }
        switch (step) {
        case Step::GO_ON:
            break;
        case Step::LIST:
            listTransfer(pass, io);
            break;
        case Step::CUT:
            return ConnectionEnd::CUT;
        case Step::CLOSE:
            addConnectTime(table, station, start, stampOf(reader.record));
            return ConnectionEnd::CLOSED;
        }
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
