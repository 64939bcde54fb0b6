// JSON: one object, keys in a fixed order so that two runs over the same input give the same
// bytes. One station to a line keeps the file readable and its differences small.
#include "logtally/exports/exports.h"

#include "logtally/exports/export_text.h"

#include <array>
#include <utility>

namespace logtally {
namespace {

// Writes the object straight into the caller's string, so the order of the statements is the order
// of the keys. appendJson sets the outer braces and the helpers add only the members between them.
// Keys go out unescaped and must need no escaping, while names and call signs are turned into
// UTF-8 and then quoted by appendJsonString.
void appendKey(std::string& out, std::string_view key) {
    out.push_back('"');
    out += key;
    out += "\":";
}

// Pairs values with COLUMN_KEYS by index, so both must keep one column order. Stations and totals
// share it and so carry the same keys.
void appendCounters(std::string& out, const std::array<float, COUNTER_COLUMNS>& values) {
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (j != 0)
            out.push_back(',');
        appendKey(out, exports::COLUMN_KEYS[j]);
        exports::appendValue(out, values[j]);
    }
}

// A log gives one string, merged files give an array, even for a single file. Unlike on the HTML
// page, "-" stays as it is.
void appendSource(std::string& out, const ExportSource& source) {
    std::string name;
    auto appendName = [&](const std::string& given) {
        name.clear();
        exports::appendValidUtf8(name, given);
        exports::appendJsonString(out, name);
    };
    if (source.kind == ExportSourceKind::LOG) {
        appendKey(out, "log");
        appendName(source.names.empty() ? std::string{} : source.names.front());
        return;
    }
    appendKey(out, "merged");
    out.push_back('[');
    for (std::size_t i = 0; i < source.names.size(); ++i) {
        if (i != 0)
            out.push_back(',');
        appendName(source.names[i]);
    }
    out.push_back(']');
}

} // namespace

void appendJson(std::string& out, const ExportContents& contents) {
    const StationTable& table = contents.table;
    out += "{\"program\":\"logtally\",\"version\":";
    exports::appendJsonString(out, contents.version);
    out += ",\n\"source\":{";
    appendSource(out, contents.source);
    out += "},\n\"counters\":{";
    const RunCounters& c = contents.counters;
    const std::pair<std::string_view, float> counters[] = {
        {"system_starts", c.systemStarts}, {"local_connects", c.localConnects},
        {"user_connects", c.userConnects}, {"timer_routines", c.timerRoutines},
        {"lines_read", c.linesRead},       {"dupe_lines", c.dupeLines},
    };
    bool first = true;
    for (const auto& [key, value] : counters) {
        if (!first)
            out.push_back(',');
        first = false;
        appendKey(out, key);
        exports::appendValue(out, value);
    }
    out += "},\n\"stations\":[";
    out.reserve(out.size() + static_cast<std::size_t>(table.stationCount()) * 112);
    std::string call;
    for (int station = 1; station <= table.stationCount(); ++station) {
        const StationRow& row = table.row(station);
        // The comma goes before every station but the first, since JSON allows none after the
        // last.
        out += station == 1 ? "\n{" : ",\n{";
        appendKey(out, "call");
        call.clear();
        exports::appendCp437(call, row.callSign);
        exports::appendJsonString(out, call);
        out.push_back(',');
        appendCounters(out, row.counters);
        out.push_back('}');
    }
    // With no stations the brackets close at once, as [].
    out += table.stationCount() == 0 ? "],\n\"totals\":{" : "\n],\n\"totals\":{";
    appendCounters(out, table.totals().totals);
    out += "}}\n";
}

} // namespace logtally
