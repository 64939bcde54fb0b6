// CSV (RFC 4180, LF line ends, UTF-8 without a byte order mark): a header, then one row per
// station in table order. No totals row: a spreadsheet sums, and a row that is not a station
// would be summed with the others.
#include "logtally/exports/exports.h"

#include "logtally/exports/export_text.h"

namespace logtally {

void appendCsv(std::string& out, const StationTable& table) {
    out += "call";
    for (const std::string_view key : exports::COLUMN_KEYS) {
        out.push_back(',');
        out += key;
    }
    out.push_back('\n');
    out.reserve(out.size() + static_cast<std::size_t>(table.stationCount()) * 48);
    std::string call;
    for (int station = 1; station <= table.stationCount(); ++station) {
        const StationRow& row = table.row(station);
        call.clear();
        exports::appendCp437(call, row.callSign);
        exports::appendCsvField(out, call);
        for (const float value : row.counters) {
            out.push_back(',');
            exports::appendValue(out, value);
        }
        out.push_back('\n');
    }
}

} // namespace logtally
