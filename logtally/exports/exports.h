// The exports of batch mode: the run's station table, after time normalisation, as CSV for a
// spreadsheet, JSON for a script and a self-contained HTML page to look at. They are formats of
// their own ecosystems, not of the reports: UTF-8 with LF line ends, every value in the
// shortest decimal form that reads back to the same single-precision number, every call-sign
// byte as the character of code page 437 that the console shows for it.
#pragma once

#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace logtally {

// Where the table came from: one log, or the report data files merged, as given on the command
// line (in order, repeats kept, "-" for standard input).
enum class ExportSourceKind { LOG, MERGED };

struct ExportSource {
    ExportSourceKind kind = ExportSourceKind::LOG;
    std::vector<std::string> names;
};

struct ExportContents {
    const StationTable& table;
    ExportSource source;
    RunCounters counters;     // in a merge linesRead is the records merged
    std::string_view version; // the program's, for the JSON object and the page's footer
};

// Each appends its whole file to out. A value that is infinite or not a number raises error 6:
// none can be written in the data file either, and JSON has no form for it.
void appendCsv(std::string& out, const StationTable& table);
void appendJson(std::string& out, const ExportContents& contents);
void appendHtml(std::string& out, const ExportContents& contents);

// How many bars a chart of the page draws at most.
inline constexpr int CHART_BARS = 20;

// The rows (numbers from 1) that a chart shows: the largest values first, at most CHART_BARS,
// equal values in table order. Connect time is hours + minutes / 60.
std::vector<int> topByConnects(const StationTable& table);
std::vector<int> topByConnectTime(const StationTable& table);
double connectTimeHours(const StationRow& row);

} // namespace logtally
