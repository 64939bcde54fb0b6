// The HTML page: one self-contained file to open in any browser, also with scripts off, also
// printed: the source and counters, two bar charts in inline SVG (the top stations by connects
// and by connect time) and the full table with its TOTALS row. Nothing is loaded from
// anywhere: the page carries its style, draws its charts itself and forbids, through its
// content security policy, every fetch but its own inline style.
#include "logtally/exports/exports.h"

#include "logtally/exports/export_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <system_error>

namespace logtally {
namespace {

// Builds the page by appending to one string of the caller's, in page order: appendHead,
// appendHeading, two appendChart calls, appendTable and the footer. Names, call signs and the
// version pass through a shared scratch string and then appendHtmlText, while labels and captions
// written here go out as they stand and so must hold no markup characters. The charts rank
// stations through topBy, which topByConnects and topByConnectTime also use, so those give callers
// the order of the bars. Station numbers start at 1, but the vectors of values are indexed from 0.
constexpr std::array<std::string_view, COUNTER_COLUMNS> LABELS = {
    "CONN", "REJ/DL", "HRS", "MNS", "ST", "SP", "SB", "FWD/UL", "KILLED", "KT"};

// Light by default, dark where the reader's system asks for it, and light again on paper.
// Numbers take figures of one width so that the right-aligned columns line up.
constexpr std::string_view STYLE =
    ":root{color-scheme:light dark;--fg:#1b1d21;--bg:#fff;--muted:#5a6069;--line:#d5d9df;"
    "--stripe:#f3f5f8;--bar:#2d6cb5}\n"
    "@media (prefers-color-scheme:dark){:root{--fg:#e4e6ea;--bg:#16181c;--muted:#a3a9b3;"
    "--line:#393e46;--stripe:#1e2126;--bar:#6aa5f5}}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0 auto;max-width:68rem;padding:1rem;font:16px/1.45 system-ui,-apple-system,"
    "\"Segoe UI\",sans-serif;color:var(--fg);background:var(--bg)}\n"
    "h1{font-size:1.5rem;margin:0 0 .25rem}\n"
    "h2{font-size:1.1rem;margin:1.5rem 0 .5rem}\n"
    ".source{margin:0 0 1rem;color:var(--muted);overflow-wrap:anywhere}\n"
    ".name{color:var(--fg);font-weight:600;white-space:pre-wrap}\n"
    ".counters{display:flex;flex-wrap:wrap;gap:.5rem 1.75rem;margin:0;padding:0}\n"
    ".counters dt{font-size:.8rem;color:var(--muted)}\n"
    ".counters dd{margin:0;font-size:1.2rem;font-variant-numeric:tabular-nums}\n"
    ".charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(18rem,1fr));"
    "gap:1rem 2.5rem}\n"
    "figure{margin:0;break-inside:avoid}\n"
    "figcaption{font-weight:600;margin:1.5rem 0 .4rem}\n"
    "svg{display:block;width:100%;max-width:30rem;height:auto}\n"
    "svg text{fill:var(--fg);font-size:13px;white-space:pre;dominant-baseline:middle}\n"
    "svg .call{text-anchor:end}\n"
    "svg rect{fill:var(--bar)}\n"
    ".wide{overflow-x:auto}\n"
    "table{border-collapse:collapse;font-variant-numeric:tabular-nums}\n"
    "th,td{padding:.2rem .55rem;border-bottom:1px solid var(--line);text-align:right;"
    "white-space:nowrap}\n"
    "th:first-child{text-align:left;white-space:pre}\n"
    "thead th{border-bottom:2px solid var(--fg)}\n"
    "tbody tr:nth-child(even){background:var(--stripe)}\n"
    "tfoot th,tfoot td{font-weight:700;border-top:2px solid var(--fg);border-bottom:0}\n"
    "footer{margin-top:1.5rem;font-size:.8rem;color:var(--muted)}\n"
    "@media (max-width:30rem){body{padding:.6rem}th,td{padding:.15rem .35rem;font-size:.9rem}}\n"
    "@media print{:root{color-scheme:light;--fg:#000;--bg:#fff;--muted:#333;--line:#999;"
    "--stripe:transparent;--bar:#444}body{max-width:none;padding:0;font-size:10pt}"
    ".wide{overflow:visible}tr{break-inside:avoid}}\n";

// The chart's drawing in user units of its view box: call signs end at LABEL_END, bars start
// at BAR_START and the largest is BAR_SPACE long, which leaves room for its value after it.
constexpr int CHART_WIDTH = 400;
// Call signs are anchored at their end, so they grow leftwards from here and stop 6 units short of
// the bars.
constexpr int LABEL_END = 88;
constexpr int BAR_START = 94;
// The longest bar ends at 94 + 220 = 314 and its value starts at 320, which leaves 80 of the 400
// units for the digits. Raising this without widening the chart squeezes the value.
constexpr int BAR_SPACE = 220;
constexpr int VALUE_GAP = 6;
constexpr int ROW_HEIGHT = 24;
// Must stay below ROW_HEIGHT, or neighbouring bars touch. With 16 in a row of 24, 4 units stay
// free above and below each bar.
constexpr int BAR_HEIGHT = 16;
constexpr int CHART_PADDING = 4;

// The buffer holds any 64-bit value, which needs at most 20 characters with its sign. to_chars
// writes no closing NUL, so the text is taken up to the returned end.
void appendInt(std::string& out, long value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    out.append(digits, end);
}

// to_chars ignores the locale, so the decimal mark is a point, as SVG attributes require. The
// sign, 309 digits and the point take up to 311 of the 400 characters, so decimals must stay below
// 90.
void appendFixed(std::string& out, double value, int decimals) {
    char digits[400]; // the fixed form of the largest double has 309 digits
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    (void)ec;
    out.append(digits, end);
}

// Clears scratch first because the helpers append. For the same reason callSign must not be a view
// into scratch.
void appendCallSign(std::string& out, std::string& scratch, std::string_view callSign) {
    scratch.clear();
    exports::appendCp437(scratch, callSign);
    exports::appendHtmlText(out, scratch);
}

// Only a name that is exactly "-" is shown as standard input. Other names are made valid UTF-8
// before they are escaped, since the page declares that encoding.
void appendName(std::string& out, std::string& scratch, std::string_view name) {
    scratch.clear();
    if (name == "-")
        scratch = "standard input";
    else
        exports::appendValidUtf8(scratch, name);
    out += "<span class=\"name\">";
    exports::appendHtmlText(out, scratch);
    out += "</span>";
}

// Returns at most CHART_BARS station numbers, largest value first. The values 3, 7, 7 give 2, 3,
// 1: stations 2 and 3 tie and keep their table order. No values give an empty result.
std::vector<int> topBy(const std::vector<double>& values) {
    std::vector<int> order(values.size());
    // Numbers from 1, as StationTable::row takes them, hence the -1 at each lookup in values.
    std::iota(order.begin(), order.end(), 1);
    const std::size_t shown = std::min<std::size_t>(values.size(), CHART_BARS);
    // Equal values keep table order: the row number decides.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), [&](int a, int b) {
                          const double va = values[static_cast<std::size_t>(a) - 1];
                          const double vb = values[static_cast<std::size_t>(b) - 1];
                          return va != vb ? va > vb : a < b;
                      });
    // partial_sort leaves the numbers after the first shown ones in no defined order, so they are
    // cut off.
    order.resize(shown);
    return order;
}

// Keeps table order, so that station n is found at index n - 1. topBy and appendChart rely on
// this.
std::vector<double> connectsOf(const StationTable& table) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(table.stationCount()));
    for (int station = 1; station <= table.stationCount(); ++station)
        values.push_back(static_cast<double>(table.row(station)[CounterColumn::CONN]));
    return values;
}

std::vector<double> connectTimesOf(const StationTable& table) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(table.stationCount()));
    for (int station = 1; station <= table.stationCount(); ++station)
        values.push_back(connectTimeHours(table.row(station)));
    return values;
}

// The id also forms the caption's id, to which the drawing's aria-labelledby points, so it must be
// unique in the page. Both views must outlive the chart; the ones used here are literals.
struct Chart {
    std::string_view id;
    std::string_view caption;
    std::vector<double> values; // of every station, in table order
    bool hours;                 // connect time: shown with two decimals and "h"
};

// Draws one row per ranked station: call sign, bar, value. The chart's values must come from the
// same table, because the station numbers index both.
void appendChart(std::string& out, std::string& scratch, const StationTable& table,
                 const Chart& chart) {
    const std::vector<int> bars = topBy(chart.values);
    // Starting from 0 keeps a negative value from becoming the scale when no station is above
    // zero.
    double largest = 0;
    for (const int station : bars)
        largest = std::max(largest, chart.values[static_cast<std::size_t>(station) - 1]);
    // Counts at least one row, so that an empty chart has room for its message: 2 * 4 + 24 = 32
    // units. Twenty bars give 8 + 480 = 488.
    const int height =
        2 * CHART_PADDING + ROW_HEIGHT * std::max<int>(1, static_cast<int>(bars.size()));

    out += "<figure><figcaption id=\"";
    out += chart.id;
    out += "-caption\">";
    out += chart.caption;
    out += "</figcaption>\n<svg id=\"";
    out += chart.id;
    out += "\" viewBox=\"0 0 ";
    appendInt(out, CHART_WIDTH);
    out.push_back(' ');
    appendInt(out, height);
    out += "\" role=\"img\" aria-labelledby=\"";
    out += chart.id;
    out += "-caption\">\n";
    if (bars.empty()) {
        out += "<text x=\"";
        appendInt(out, BAR_START);
        out += "\" y=\"";
        appendInt(out, CHART_PADDING + ROW_HEIGHT / 2);
        out += "\">No stations</text>\n";
    }
    int top = CHART_PADDING;
    for (const int station : bars) {
        const double value = chart.values[static_cast<std::size_t>(station) - 1];
        // A negative value, and every value when none is above zero, is a bar of no length.
        const double length = value > 0 && largest > 0 ? value / largest * BAR_SPACE : 0.0;
        // Both texts are centred on this line and the bar is placed half its height above it. In
        // the first row top is 4, middle is 16 and the bar runs from 8 to 24.
        const int middle = top + ROW_HEIGHT / 2;
        out += "<g class=\"bar\"><text class=\"call\" x=\"";
        appendInt(out, LABEL_END);
        out += "\" y=\"";
        appendInt(out, middle);
        out += "\">";
        appendCallSign(out, scratch, table.row(station).callSign);
        out += "</text><rect x=\"";
        appendInt(out, BAR_START);
        out += "\" y=\"";
        appendInt(out, middle - BAR_HEIGHT / 2);
        out += "\" width=\"";
        // Scaled to the largest value: 30 against a largest of 45 is 146.67 units, written as
        // 146.7.
        appendFixed(out, length, 1);
        out += "\" height=\"";
        appendInt(out, BAR_HEIGHT);
        out += "\"/><text class=\"value\" x=\"";
        // The value follows its own bar, not a fixed column: a bar of 146.67 puts it at 246.7, one
        // of no length at 100.0.
        appendFixed(out, BAR_START + length + VALUE_GAP, 1);
        out += "\" y=\"";
        appendInt(out, middle);
        out += "\">";
        if (chart.hours) {
            appendFixed(out, value, 2);
            out += " h";
        } else {
            // Takes the counter from the table instead of the double, so that the chart shows the
            // number just as the table cell does.
            exports::appendValue(out, table.row(station)[CounterColumn::CONN]);
        }
        out += "</text></g>\n";
        top += ROW_HEIGHT;
    }
    out += "</svg></figure>\n";
}

void appendHead(std::string& out, std::string& scratch, const ExportContents& contents) {
    // The character set is declared first, since browsers look for it only near the start of the
    // page. The policy's img-src entry admits the data: icon; a script, font or image from
    // elsewhere would be blocked unless the policy is changed too.
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"color-scheme\" content=\"light dark\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\">\n"
           // An empty icon of its own, so that no browser asks a server for one.
           "<link rel=\"icon\" href=\"data:,\">\n<title>logtally: ";
    const ExportSource& source = contents.source;
    scratch.clear();
    // The title can hold text only, so appendName with its span is not used here and the "-" case
    // is handled again.
    if (source.kind == ExportSourceKind::LOG) {
        if (!source.names.empty() && source.names.front() != "-")
            exports::appendValidUtf8(scratch, source.names.front());
        else
            scratch = "standard input";
    } else {
        scratch = "report data files merged";
    }
    exports::appendHtmlText(out, scratch);
    out += "</title>\n<style>\n";
    // Goes in unescaped, because browsers do not decode character references inside a style
    // element. The text must therefore never contain a closing style tag.
    out += STYLE;
    out += "</style>\n</head>\n<body>\n";
}

void appendHeading(std::string& out, std::string& scratch, const ExportContents& contents) {
    const ExportSource& source = contents.source;
    const bool merged = source.kind == ExportSourceKind::MERGED;
    out += "<header>\n<h1>Station statistics</h1>\n<p class=\"source\">";
    if (merged) {
        out += "Report data files merged: ";
        for (std::size_t i = 0; i < source.names.size(); ++i) {
            if (i != 0)
                out += ", ";
            appendName(out, scratch, source.names[i]);
        }
    } else {
        out += "Log: ";
        // A log without a name is passed on as "-", which appendName turns into "standard input".
        appendName(out, scratch,
                   source.names.empty() ? std::string_view{"-"}
                                        : std::string_view{source.names.front()});
    }
    out += "</p>\n<dl class=\"counters\">\n";
    const RunCounters& c = contents.counters;
    // The order here is the order on the page. linesRead is shown in both cases, only under
    // another label when files were merged.
    const std::pair<std::string_view, float> counters[] = {
        {"System starts", c.systemStarts},
        {"Local connects", c.localConnects},
        {"User connects", c.userConnects},
        {"Timer routines", c.timerRoutines},
        {merged ? "Records merged" : "Lines read", c.linesRead},
        {"Duplicate lines", c.dupeLines},
    };
    for (const auto& [label, value] : counters) {
        out += "<div><dt>";
        out += label;
        out += "</dt><dd>";
        exports::appendValue(out, value);
        out += "</dd></div>\n";
    }
    out += "</dl>\n</header>\n";
}

// Serves the station rows and the totals alike, so both follow the order of the array, which
// LABELS has to match.
void appendValues(std::string& out, const std::array<float, COUNTER_COLUMNS>& values) {
    for (const float value : values) {
        out += "<td>";
        exports::appendValue(out, value);
        out += "</td>";
    }
}

// An empty table still gets its head, an empty body and the TOTALS row.
void appendTable(std::string& out, std::string& scratch, const StationTable& table) {
    out += "<h2 id=\"table-caption\">All stations</h2>\n<div class=\"wide\">\n"
           "<table id=\"stations\" aria-labelledby=\"table-caption\">\n<thead><tr>"
           "<th scope=\"col\">CALL</th>";
    for (const std::string_view label : LABELS) {
        out += "<th scope=\"col\">";
        out += label;
        out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (int station = 1; station <= table.stationCount(); ++station) {
        const StationRow& row = table.row(station);
        out += "<tr><th scope=\"row\">";
        appendCallSign(out, scratch, row.callSign);
        out += "</th>";
        appendValues(out, row.counters);
        out += "</tr>\n";
    }
    out += "</tbody>\n<tfoot><tr><th scope=\"row\">TOTALS</th>";
    // Takes the table's own totals; nothing is summed here.
    appendValues(out, table.totals().totals);
    out += "</tr></tfoot>\n</table>\n</div>\n";
}

} // namespace

// Minutes need not be below 60: 2 hours and 45 minutes give 2.75, 1 hour and 90 minutes give 2.5.
double connectTimeHours(const StationRow& row) {
    return static_cast<double>(row[CounterColumn::HRS]) +
           static_cast<double>(row[CounterColumn::MNS]) / 60.0;
}

std::vector<int> topByConnects(const StationTable& table) {
    return topBy(connectsOf(table));
}

std::vector<int> topByConnectTime(const StationTable& table) {
    return topBy(connectTimesOf(table));
}

void appendHtml(std::string& out, const ExportContents& contents) {
    const StationTable& table = contents.table;
    // An estimate that spares repeated growth, not a limit: 500 stations reserve 12000 + 80000
    // bytes beyond what out already holds.
    out.reserve(out.size() + 12000 + static_cast<std::size_t>(table.stationCount()) * 160);
    std::string scratch;
    appendHead(out, scratch, contents);
    appendHeading(out, scratch, contents);
    out += "<main>\n<div class=\"charts\">\n";
    // The caption's "20" is fixed text, while CHART_BARS sets the number of bars, so change the
    // two together.
    appendChart(out, scratch, table,
                {"by-connects", "Connects: the top 20 stations", connectsOf(table), false});
    appendChart(out, scratch, table,
                {"by-connect-time", "Connect time in hours: the top 20 stations",
                 connectTimesOf(table), true});
    out += "</div>\n";
    appendTable(out, scratch, table);
    out += "</main>\n<footer>Written by logtally ";
    scratch.clear();
    exports::appendValidUtf8(scratch, contents.version);
    exports::appendHtmlText(out, scratch);
    out += "</footer>\n</body>\n</html>\n";
}

} // namespace logtally
