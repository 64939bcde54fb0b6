/*
 * Holds the three export formats to their exact text, from single values and characters up to the
 * whole page. Tables are built with addRow and setTotals, which fill rows and totals separately,
 * and are rendered into strings by csvOf, jsonOf and htmlOf. CSV and JSON are compared whole or by
 * telling pieces; the page is searched for fragments, and barsOf takes its charts apart into
 * labels and widths. No file is written.
 */
#include "logtally/exports/exports.h"

#include "logtally/exports/export_text.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace logtally {
namespace {

using Counters = std::array<float, COUNTER_COLUMNS>;

// Column numbers start at 1 and the array at 0, so column 1 takes counters[0]. The totals are not
// touched: a test that needs them calls setTotals as well.
void addRow(StationTable& table, std::string_view callSign, const Counters& counters) {
    const int station = table.appendStation(callSign);
    for (int j = 1; j <= COUNTER_COLUMNS; ++j)
        table.addToRow(station, static_cast<CounterColumn>(j),
                       counters[static_cast<std::size_t>(j) - 1]);
}

// Totals on a table whose totals are still 0.
void setTotals(StationTable& table, const Counters& totals) {
    for (int j = 1; j <= COUNTER_COLUMNS; ++j)
        table.addToTotal(static_cast<CounterColumn>(j), totals[static_cast<std::size_t>(j) - 1]);
}

// Counts places that do not overlap, as each search starts behind the last find. part must not be
// empty, or the search would stay where it is.
std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Lets a search ignore the case of letters. The length does not change, so a position found in the
// result also holds in the original text. The cast is needed because tolower is not defined for
// negative char values.
std::string lowerCased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// This and the two functions below start from an empty string, so what they return is exactly what
// one append function wrote.
std::string csvOf(const StationTable& table) {
    std::string out;
    appendCsv(out, table);
    return out;
}

std::string jsonOf(const ExportContents& contents) {
    std::string out;
    appendJson(out, contents);
    return out;
}

std::string htmlOf(const ExportContents& contents) {
    std::string out;
    appendHtml(out, contents);
    return out;
}

// The result refers to table, which must therefore be a named object that outlives it; a temporary
// would be gone before the export is made. The counters are left at their defaults.
ExportContents logContents(const StationTable& table, std::string name = "BBS.LOG") {
    return {table, {ExportSourceKind::LOG, {std::move(name)}}, {}, "0.0-test"};
}

// ------------------------------------------------------------------ characters and values

TEST(ExportValueTest, ShortestFormThatReadsBack) {
    // The cases sit where the form changes: a third needs eight digits to read back, 16777216 is
    // 2^24, 1e+20 is shorter than its 21 digits, and the last two are the largest float and the
    // smallest one above zero.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0F, "0"},
        {3.0F, "3"},
        {-5.0F, "-5"},
        {0.5F, "0.5"},
        {0.1F, "0.1"},
        {1.0F / 3.0F, "0.33333334"},
        {123456.0F, "123456"},
        {9999999.0F, "9999999"},
        {16777216.0F, "16777216"},
        {1e20F, "1e+20"},
        {-2.5e-7F, "-2.5e-07"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all of them share the same check.
        SCOPED_TRACE(c.text);
        std::string out;
        exports::appendValue(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

TEST(ExportValueTest, EveryFormReadsBackToTheSameFloat) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(15);
    for (int i = 0; i < 100000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        float value = 0;
        // Random bits instead of random numbers, so that all exponents, both signs and the
        // denormal values have their chance.
        std::memcpy(&value, &bits, sizeof value);
        // About one pattern in 256 is infinite or not a number, some 390 of the 100000;
        // appendValue refuses those, and the next test covers them.
        if (!std::isfinite(value))
            continue;
        std::string out;
        exports::appendValue(out, value);
        float back = 0;
        const auto [end, ec] = std::from_chars(out.data(), out.data() + out.size(), back);
        ASSERT_EQ(ec, std::errc{}) << out;
        // Reading must stop at the very end, or part of the text would not belong to the number.
        ASSERT_EQ(end, out.data() + out.size()) << out;
        // The bits are compared because -0 and 0 are equal as values, and a lost sign would go
        // unseen.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << out;
    }
}

TEST(ExportValueTest, InfinityAndNotANumberAreOverflow) {
    for (const float value :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()}) {
        std::string out;
        try {
            exports::appendValue(out, value);
            ADD_FAILURE() << "no error for " << value;
        } catch (const RunError& e) {
            EXPECT_EQ(e.errorNumber, err::OVERFLOW);
        }
    }
}

TEST(ExportTextTest, CallSignBytesAsCodePage437) {
    // Control bytes have pictures in this code page: 0x0D becomes U+266A, not a line break. The
    // zero byte needs its length given, as a string_view made from a plain literal stops at the
    // first zero.
    const struct {
        std::string_view bytes;
        const char* utf8;
    } cases[] = {
        {"W1ABC", "W1ABC"},
        {std::string_view("\0", 1), " "},
        {"\x01\x0D\x0A\x1B\x7F", "\u263A\u266A\u25D9\u2190\u2302"},
        {"\x80\x81\xE1\xFF", "\u00C7\u00FC\u00DF\u00A0"},
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
    };
    for (const auto& c : cases) {
        std::string out;
        exports::appendCp437(out, c.bytes);
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(ExportTextTest, NamesKeepWellFormedUtf8AndReplaceTheRest) {
    // Each bad byte gives its own U+FFFD. In x, 0xE2, 0x82 the lead byte lacks its third byte and
    // is replaced; 0x82 is then looked at alone, cannot begin a character and is replaced too.
    const struct {
        std::string_view bytes;
        const char* utf8;
    } cases[] = {
        {"BBS.LOG", "BBS.LOG"},
        {"m\u00E4rz/\u65E5\u672C.log", "m\u00E4rz/\u65E5\u672C.log"},
        {"\xF0\x9F\x93\xBB.dat", "\xF0\x9F\x93\xBB.dat"},
        {"a\xFF"
         "b",
         "a\uFFFDb"},
        {"\xC0\x80", "\uFFFD\uFFFD"},                     // overlong NUL
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"x\xE2\x82", "x\uFFFD\uFFFD"},                   // cut short at the end
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const auto& c : cases) {
        std::string out;
        exports::appendValidUtf8(out, c.bytes);
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(ExportTextTest, EscapesOfEachFormat) {
    // One text goes through all three formats, which shows where they differ. A quote is doubled
    // in CSV, gets a backslash in JSON and stays as it is in HTML. An empty text is an empty CSV
    // field but a pair of quotes in JSON.
    const struct {
        std::string_view text;
        const char* csv;
        const char* json;
        const char* html;
    } cases[] = {
        {"W1ABC", "W1ABC", "\"W1ABC\"", "W1ABC"},
        {"", "", "\"\"", ""},
        {"A\"B", "\"A\"\"B\"", "\"A\\\"B\"", "A\"B"},
        {"A,B", "\"A,B\"", "\"A,B\"", "A,B"},
        {" W1", "\" W1\"", "\" W1\"", " W1"},
        {"<SCRIPT>", "<SCRIPT>", "\"<SCRIPT>\"", "&lt;SCRIPT&gt;"},
        {"A&B\\C'", "A&B\\C'", "\"A&B\\\\C'\"", "A&amp;B\\C'"},
        {"a\nb\rc\x01", "\"a\nb\rc\x01\"", "\"a\\u000ab\\u000dc\\u0001\"", "a\nb\rc\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        std::string csv, json, html;
        exports::appendCsvField(csv, c.text);
        exports::appendJsonString(json, c.text);
        exports::appendHtmlText(html, c.text);
        EXPECT_EQ(csv, c.csv);
        EXPECT_EQ(json, c.json);
        EXPECT_EQ(html, c.html);
    }
}

// ------------------------------------------------------------------ CSV and JSON

StationTable smallTable() {
    // The rows bring what the formats must cope with: negative minutes, fractions, and a call sign
    // with a quote and a comma. The totals are the sums of the columns, such as 25 - 5 = 20 for
    // the minutes.
    StationTable table;
    addRow(table, "W1AW", {3, 0, 1, 25, 0, 0, 2, 1, 0, 0});
    addRow(table, "KA1XYZ-15", {1, 2, 0, -5, 0, 0, 0, 0, 0.5F, 0});
    addRow(table, "A\"B,C", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1F});
    setTotals(table, {4, 2, 1, 20, 0, 0, 2, 1, 0.5F, 0.1F});
    return table;
}

TEST(CsvExportTest, HeaderAndOneRowPerStationWithoutTotals) {
    // The table does have totals (4, 2, 1, 20 and so on). Comparing the whole text shows that no
    // row is written for them.
    EXPECT_EQ(csvOf(smallTable()), "call,conn,rej_dl,hrs,mns,st,sp,sb,fwd_ul,killed,kt\n"
                                   "W1AW,3,0,1,25,0,0,2,1,0,0\n"
                                   "KA1XYZ-15,1,2,0,-5,0,0,0,0,0.5,0\n"
                                   "\"A\"\"B,C\",0,0,0,0,0,0,0,0,0,0.1\n");
}

TEST(CsvExportTest, EmptyTableIsTheHeaderAlone) {
    EXPECT_EQ(csvOf(StationTable{}), "call,conn,rej_dl,hrs,mns,st,sp,sb,fwd_ul,killed,kt\n");
}

TEST(CsvExportTest, ControlBytesBecomeSymbolsSoNoRecordIsSplit) {
    StationTable table;
    // The literal is split before B, which is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    addRow(table,
           "A\x0D\x0A"
           "B",
           {});
    const std::string csv = csvOf(table);
    // One line feed ends the header and one ends the row; those in the call sign have become
    // symbols.
    EXPECT_EQ(countOf(csv, "\n"), 2U);
    EXPECT_NE(csv.find("\nA\u266A\u25D9B,0,"), std::string::npos) << csv;
}

TEST(JsonExportTest, LogSourceCountersStationsAndTotalsInKeyOrder) {
    // Kept in a variable, because contents refers to it until the text is made.
    const StationTable table = smallTable();
    ExportContents contents = logContents(table);
    // Six different numbers, so that two counters written under each other's keys would show.
    contents.counters.systemStarts = 7;
    contents.counters.localConnects = 2;
    contents.counters.userConnects = 3;
    contents.counters.timerRoutines = 1;
    contents.counters.linesRead = 1234;
    contents.counters.dupeLines = 5;
    // The whole text is compared, so the order of the keys and the line breaks are part of what
    // scripts may rely on.
    EXPECT_EQ(jsonOf(contents),
              "{\"program\":\"logtally\",\"version\":\"0.0-test\",\n"
              "\"source\":{\"log\":\"BBS.LOG\"},\n"
              "\"counters\":{\"system_starts\":7,\"local_connects\":2,\"user_connects\":3,"
              "\"timer_routines\":1,\"lines_read\":1234,\"dupe_lines\":5},\n"
              "\"stations\":[\n"
              "{\"call\":\"W1AW\",\"conn\":3,\"rej_dl\":0,\"hrs\":1,\"mns\":25,\"st\":0,\"sp\":0,"
              "\"sb\":2,\"fwd_ul\":1,\"killed\":0,\"kt\":0},\n"
              "{\"call\":\"KA1XYZ-15\",\"conn\":1,\"rej_dl\":2,\"hrs\":0,\"mns\":-5,\"st\":0,"
              "\"sp\":0,\"sb\":0,\"fwd_ul\":0,\"killed\":0.5,\"kt\":0},\n"
              "{\"call\":\"A\\\"B,C\",\"conn\":0,\"rej_dl\":0,\"hrs\":0,\"mns\":0,\"st\":0,"
              "\"sp\":0,\"sb\":0,\"fwd_ul\":0,\"killed\":0,\"kt\":0.1}\n"
              "],\n"
              "\"totals\":{\"conn\":4,\"rej_dl\":2,\"hrs\":1,\"mns\":20,\"st\":0,\"sp\":0,\"sb\":2,"
              "\"fwd_ul\":1,\"killed\":0.5,\"kt\":0.1}}\n");
}

TEST(JsonExportTest, MergedSourceKeepsNamesInOrderWithRepeats) {
    const StationTable table;
    const ExportContents contents{
        table,
        {ExportSourceKind::MERGED, {"A.DAT", "-", "A.DAT", "dir/\"b\".dat"}},
        {},
        "0.0-test"};
    const std::string json = jsonOf(contents);
    EXPECT_NE(
        json.find("\"source\":{\"merged\":[\"A.DAT\",\"-\",\"A.DAT\",\"dir/\\\"b\\\".dat\"]},"),
        std::string::npos)
        << json;
    // An empty list closes on its own line, while a filled one puts each station on a line of its
    // own.
    EXPECT_NE(json.find("\"stations\":[],\n\"totals\":{\"conn\":0,"), std::string::npos) << json;
}

// A non-finite value never reaches an export: the table refuses it with error 6 where it would
// be added, in a row or in the totals, and the exports of what it holds are written.
TEST(ExportTest, ANonFiniteValueInAnyPlaceIsOverflow) {
    const float inf = std::numeric_limits<float>::infinity();
    // Takes the call as a function, so that the row and the totals share one check; the error must
    // come from the call itself.
    auto expectOverflow = [](auto add) {
        try {
            add();
            ADD_FAILURE() << "added without an error";
        } catch (const RunError& e) {
            EXPECT_EQ(e.errorNumber, err::OVERFLOW);
        }
    };
    StationTable table;
    addRow(table, "W1AW", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    expectOverflow([&] { table.addToRow(1, CounterColumn::MNS, inf); });
    expectOverflow([&] { table.addToTotal(CounterColumn::KT, -inf); });
    expectOverflow(
        [&] { table.addToTotal(CounterColumn::KT, std::numeric_limits<float>::quiet_NaN()); });
    // A refused addition leaves the earlier value, so the table stays fit for export.
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], 0);
    EXPECT_EQ(table.totals()[CounterColumn::KT], 0);
    EXPECT_NE(csvOf(table).find("W1AW"), std::string::npos);
    EXPECT_NE(jsonOf(logContents(table)).find("W1AW"), std::string::npos);
    EXPECT_NE(htmlOf(logContents(table)).find("W1AW"), std::string::npos);
}

// ------------------------------------------------------------------ charts

StationTable tableOfConnects(const std::vector<float>& connects) {
    // Each call sign is the row's own number, counted from 1.
    StationTable table;
    for (std::size_t i = 0; i < connects.size(); ++i)
        addRow(table, std::to_string(i + 1), {connects[i], 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return table;
}

TEST(ChartRankingTest, LargestFirstTiesInTableOrderAtMostTwenty) {
    EXPECT_EQ(topByConnects(tableOfConnects({})), std::vector<int>{});
    // The two fives come first, rows 2 and 5, then the twos of rows 1 and 3, then -1 of row 4.
    // Negative values are ranked, not dropped.
    EXPECT_EQ(topByConnects(tableOfConnects({2, 5, 2, -1, 5})), (std::vector<int>{2, 5, 1, 3, 4}));

    std::vector<float> many(30, 1.0F);
    // Index 27 is row 28 and index 3 is row 4. Row 28 leads and 19 of the equal rows fill the
    // other places: 1 to 3 and 5 to 20. Row 4 would come last of the 30 and is cut off.
    many[27] = 9;
    many[3] = -4;
    std::vector<int> expected{28};
    for (int station = 1; station <= 30 && expected.size() < 20; ++station)
        if (station != 28 && station != 4)
            expected.push_back(station);
    EXPECT_EQ(topByConnects(tableOfConnects(many)), expected);
}

TEST(ChartRankingTest, ConnectTimeIsHoursPlusMinutesOverSixty) {
    StationTable table;
    addRow(table, "HALF", {0, 0, 1, -30, 0, 0, 0, 0, 0, 0}); // 0.5 h
    addRow(table, "LONG", {0, 0, 1, 30, 0, 0, 0, 0, 0, 0});  // 1.5 h
    addRow(table, "MINS", {0, 0, 0, 90, 0, 0, 0, 0, 0, 0});  // 1.5 h, after LONG
    addRow(table, "NEG", {0, 0, 0, -45, 0, 0, 0, 0, 0, 0});  // -0.75 h
    addRow(table, "HOURS", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0});  // 2 h
    EXPECT_DOUBLE_EQ(connectTimeHours(table.row(1)), 0.5);
    // In hours the rows hold 0.5, 1.5, 1.5, -0.75 and 2. LONG and MINS are equal, so row 2 stays
    // before row 3.
    EXPECT_EQ(topByConnectTime(table), (std::vector<int>{5, 2, 3, 1, 4}));
}

// ------------------------------------------------------------------ the page

// The bars of one chart: each call-sign label, value label and bar width in drawing order.
struct Bar {
    std::string call;
    std::string value;
    double width;
};

// The text between the first `before` at or after `at` and the next `after`; at moves past it.
std::string between(const std::string& text, std::size_t& at, std::string_view before,
                    std::string_view after) {
    const std::size_t from = text.find(before, at);
    EXPECT_NE(from, std::string::npos) << before;
    const std::size_t start = from + before.size();
    const std::size_t end = text.find(after, start);
    // Moving on past the closing text lets repeated calls walk through the page from front to
    // back.
    at = end + after.size();
    return text.substr(start, end - start);
}

// Cuts out the chart with the given id first, so that bars of the other chart are not counted.
// Inside a group the parts are read in the order call sign, rectangle, value, because between()
// searches forward; a page that drew them in another order would need a change here.
std::vector<Bar> barsOf(const std::string& html, const std::string& chartId) {
    const std::size_t from = html.find("<svg id=\"" + chartId + "\"");
    const std::size_t to = html.find("</svg>", from);
    const std::string chart = html.substr(from, to - from);
    std::vector<Bar> bars;
    for (std::size_t at = chart.find("<g class=\"bar\">"); at != std::string::npos;
         at = chart.find("<g class=\"bar\">", at)) {
        const std::string group = between(chart, at, "<g class=\"bar\">", "</g>");
        std::size_t in = 0;
        Bar bar;
        bar.call = between(group, in, "<text class=\"call\"", "</text>");
        // The tag was searched for without its closing bracket, as more attributes may follow the
        // class. What is left of them goes here, up to the first '>'. A '>' within a call sign is
        // written as a reference and cannot be mistaken for it.
        bar.call.erase(0, bar.call.find('>') + 1);
        const std::string rect = between(group, in, "<rect ", "/>");
        std::size_t inRect = 0;
        bar.width = std::stod(between(rect, inRect, "width=\"", "\""));
        bar.value = between(group, in, "<text class=\"value\"", "</text>");
        bar.value.erase(0, bar.value.find('>') + 1);
        bars.push_back(bar);
    }
    return bars;
}

TEST(HtmlExportTest, ChartsLabelEachBarAndDrawNegativeValuesAsNoLength) {
    // By connects the order is 4, 2, -3. By time it is 3 h, 1 + 30/60 = 1.5 h and -30/60 = -0.5 h,
    // so the first two stations change places between the charts.
    StationTable table;
    addRow(table, "W1AW", {4, 0, 1, 30, 0, 0, 0, 0, 0, 0});
    addRow(table, "NEG", {-3, 0, 0, -30, 0, 0, 0, 0, 0, 0});
    addRow(table, "K2X", {2, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    const std::string html = htmlOf(logContents(table));

    const std::vector<Bar> connects = barsOf(html, "by-connects");
    ASSERT_EQ(connects.size(), 3U);
    EXPECT_EQ(connects[0].call, "W1AW");
    EXPECT_EQ(connects[0].value, "4");
    EXPECT_EQ(connects[1].call, "K2X");
    EXPECT_EQ(connects[1].value, "2");
    // Widths are in proportion to the values: 2 of 4 is half the longest bar.
    EXPECT_DOUBLE_EQ(connects[1].width, connects[0].width / 2);
    EXPECT_EQ(connects[2].call, "NEG");
    EXPECT_EQ(connects[2].value, "-3");
    // A negative value keeps its place and its label, but a width below zero is not valid in SVG.
    EXPECT_EQ(connects[2].width, 0.0);

    const std::vector<Bar> time = barsOf(html, "by-connect-time");
    ASSERT_EQ(time.size(), 3U);
    EXPECT_EQ(time[0].call, "K2X");
    EXPECT_EQ(time[0].value, "3.00 h");
    EXPECT_EQ(time[1].call, "W1AW");
    EXPECT_EQ(time[1].value, "1.50 h");
    // 1.5 h against 3 h, again half. The labels of this chart have two decimals and the unit.
    EXPECT_DOUBLE_EQ(time[1].width, time[0].width / 2);
    EXPECT_EQ(time[2].call, "NEG");
    EXPECT_EQ(time[2].value, "-0.50 h");
    EXPECT_EQ(time[2].width, 0.0);
}

TEST(HtmlExportTest, NoStationsGivesChartsWithoutBarsAndATotalsRow) {
    const StationTable table;
    const std::string html = htmlOf(logContents(table));
    EXPECT_TRUE(barsOf(html, "by-connects").empty());
    EXPECT_TRUE(barsOf(html, "by-connect-time").empty());
    // Once in each of the two charts, in place of the bars.
    EXPECT_EQ(countOf(html, "No stations"), 2U);
    EXPECT_NE(html.find("<tbody>\n</tbody>\n<tfoot><tr><th scope=\"row\">TOTALS</th><td>0</td>"),
              std::string::npos);
}

TEST(HtmlExportTest, TableRowsInTableOrderThenTotals) {
    const StationTable table = smallTable();
    const std::string html = htmlOf(logContents(table));
    // The rows follow the table, not the ranking of the charts. The quote in the last call sign
    // stays plain because it stands in text, where only & < > need a reference.
    EXPECT_NE(html.find("<tbody>\n"
                        "<tr><th scope=\"row\">W1AW</th><td>3</td><td>0</td><td>1</td><td>25</td>"
                        "<td>0</td><td>0</td><td>2</td><td>1</td><td>0</td><td>0</td></tr>\n"
                        "<tr><th scope=\"row\">KA1XYZ-15</th><td>1</td><td>2</td><td>0</td>"
                        "<td>-5</td><td>0</td><td>0</td><td>0</td><td>0</td><td>0.5</td>"
                        "<td>0</td></tr>\n"
                        "<tr><th scope=\"row\">A\"B,C</th>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<tfoot><tr><th scope=\"row\">TOTALS</th><td>4</td><td>2</td><td>1</td>"
                        "<td>20</td><td>0</td><td>0</td><td>2</td><td>1</td><td>0.5</td>"
                        "<td>0.1</td></tr></tfoot>"),
              std::string::npos);
}

// The call signs and names are the only text the page takes from outside: whatever bytes they
// hold, no tag, reference or attribute can come of them.
TEST(HtmlExportTest, HostileCallSignsAndNamesStayText) {
    // Both connects and hours are 9, 8 and 7, so that all three call signs appear in both charts
    // as well as in the table.
    StationTable table;
    addRow(table, "<SCRIPT>ALERT(1)</SCRIPT>", {9, 0, 9, 0, 0, 0, 0, 0, 0, 0});
    addRow(table, "A&B\"'<IMG SRC=X>", {8, 0, 8, 0, 0, 0, 0, 0, 0, 0});
    // The length is given because of the zero byte inside: the seven bytes are <, 0, ESC, [, 2, J
    // and 0xFF.
    addRow(table, std::string_view("<\0\x1B[2J\xFF", 7), {7, 0, 7, 0, 0, 0, 0, 0, 0, 0});
    const std::string html = htmlOf(logContents(table, "<b>&\"log\".txt"));

    // Browsers ignore the case of tag names, so the search must do so too.
    const std::string lower = lowerCased(html);
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<img"), std::string::npos);
    EXPECT_EQ(lower.find("<b>"), std::string::npos);
    // The control bytes become characters of the code page, ESC an arrow and zero a blank, so none
    // reaches the page raw.
    EXPECT_EQ(html.find('\x1B'), std::string::npos);
    EXPECT_EQ(html.find('\0'), std::string::npos);
    // Each call sign: once in the table, once in each chart.
    EXPECT_EQ(countOf(html, "&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt;"), 3U);
    EXPECT_EQ(countOf(html, "A&amp;B\"'&lt;IMG SRC=X&gt;"), 3U);
    EXPECT_EQ(countOf(html, "&lt; \u2190[2J\u00A0"), 3U);
    // The log's name is also used in the title, where the same rules for text hold.
    EXPECT_NE(html.find("<title>logtally: &lt;b&gt;&amp;\"log\".txt</title>"), std::string::npos);
}

TEST(HtmlExportTest, SelfContainedWithoutAnyLinkOut) {
    StationTable table;
    // This call sign puts "//" into the page as plain text, so the test below looks into attribute
    // values and not at the page as a whole.
    addRow(table, "HTTP://X", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string html = htmlOf(logContents(table));
    // Every attribute that can make a browser fetch something, in any case of its name.
    const std::string lower = lowerCased(html);
    int links = 0;
    // The leading blank makes the name begin an attribute; ":href=" finds the form with a
    // namespace prefix that SVG knows.
    for (const std::string_view name : {" src=", " href=", ":href=", " action=", " srcset="}) {
        for (std::size_t at = lower.find(name); at != std::string::npos;
             at = lower.find(name, at + 1)) {
            ++links;
            const std::size_t start = at + name.size() + 1; // past the opening quote
            // Positions come from the lowered copy, but the value is taken from the page itself;
            // both have the same length.
            const std::string value = html.substr(start, html.find('"', start) - start);
            EXPECT_EQ(value.find("//"), std::string::npos) << value;
        }
    }
    // The exact count also proves that the loop found something to check.
    EXPECT_EQ(links, 1); // the empty icon, data:,
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    // Style sheets can fetch too, through @import and url(), without an attribute of these names.
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_NE(html.find("@media (prefers-color-scheme:dark)"), std::string::npos);
    EXPECT_NE(html.find("@media print"), std::string::npos);
    EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);
}

TEST(HtmlExportTest, FiveHundredStationsStayUnder200Kilobytes) {
    StationTable table;
    for (int i = 0; i < MAX_STATIONS; ++i) {
        // Seven-digit values stay whole in single precision, and their thirds and sevenths need
        // long fractions, which makes the rows wide.
        const float big = 1234567.0F + static_cast<float>(i);
        // Adding 100000 gives each call sign six digits, so all of them are equally long.
        addRow(table, "KA" + std::to_string(100000 + i) + "-1",
               {big, big / 3, big, 59.5F, big, big, big, big, big / 7, big});
    }
    Counters totals{};
    totals.fill(1.23456789e9F);
    setTotals(table, totals);
    const std::string html = htmlOf(logContents(table));
    // The limit is 204800 bytes, about 409 for each of the 500 stations with the frame of the page
    // included.
    EXPECT_LT(html.size(), 200U * 1024U);
    // Table rows are counted, since a chart stops at CHART_BARS; the table itself must show all
    // stations.
    EXPECT_EQ(countOf(html, "<tr><th scope=\"row\">KA"), 500U);
}

} // namespace
} // namespace logtally
