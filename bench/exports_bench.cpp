// Times the three exports of a 20,000-station table (a year of a busy BBS merged with the
// station limit raised): each format alone and all three, as a batch run writes them. The
// baseline is the shortest-form conversion of the same 220,000 values alone, which every
// format must do; the ratio shows what the rest of the writing costs. The target: all three
// exports of 20,000 stations well under 200 ms.
//
//   build/bench/exports_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only
#include "logtally/exports/exports.h"
#include "logtally/stations/station_table.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

namespace {

using namespace logtally;

constexpr int STATIONS = 20000;

// Call signs of six to nine characters, some with bytes that take two or three in UTF-8;
// whole counts, fractions from merged files and now and then negative minutes.
const StationTable& bigTable() {
    static const StationTable table = [] {
        StationTable t(STATIONS);
        std::string call;
        for (int i = 0; i < STATIONS; ++i) {
            call = "KA" + std::to_string(1000 + i);
            if (i % 7 == 0)
                call += "-1";
            if (i % 50 == 0)
                call += "\x81\xB0";
            const int station = t.appendStation(call);
            const auto f = static_cast<float>(i);
            const std::array<float, COUNTER_COLUMNS> values = {f,
                                                               f / 3.0F,
                                                               static_cast<float>(i % 24),
                                                               i % 13 == 0 ? -5.0F : 17.0F,
                                                               f * 2,
                                                               0,
                                                               1,
                                                               static_cast<float>(i % 100),
                                                               f / 7.0F,
                                                               12345};
            for (int j = 1; j <= COUNTER_COLUMNS; ++j) {
                t.addCount(station, static_cast<CounterColumn>(j),
                           values[static_cast<std::size_t>(j) - 1]);
            }
        }
        return t;
    }();
    return table;
}

ExportContents contents() {
    RunCounters counters;
    counters.linesRead = 1000000;
    return {bigTable(), {ExportSourceKind::MERGED, {"2026.DAT"}}, counters, "bench"};
}

void BM_ShortestFormsAlone(benchmark::State& state) {
    const StationTable& table = bigTable();
    std::string out;
    for (auto _ : state) {
        out.clear();
        char digits[32];
        for (const StationRow& row : table.rows())
            for (const float value : row.counters) {
                const auto result = std::to_chars(digits, digits + sizeof digits, value);
                out.append(digits, result.ptr);
                out.push_back(',');
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_ShortestFormsAlone)->Unit(benchmark::kMillisecond);

template <typename Write> void timeExport(benchmark::State& state, Write write) {
    const ExportContents c = contents();
    std::string out;
    for (auto _ : state) {
        out.clear();
        write(out, c);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_Csv(benchmark::State& state) {
    timeExport(state, [](std::string& out, const ExportContents& c) { appendCsv(out, c.table); });
}
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond);

void BM_Json(benchmark::State& state) {
    timeExport(state, [](std::string& out, const ExportContents& c) { appendJson(out, c); });
}
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond);

void BM_Html(benchmark::State& state) {
    timeExport(state, [](std::string& out, const ExportContents& c) { appendHtml(out, c); });
}
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond);

void BM_AllThree(benchmark::State& state) {
    timeExport(state, [](std::string& out, const ExportContents& c) {
        appendCsv(out, c.table);
        appendJson(out, c);
        appendHtml(out, c);
    });
}
BENCHMARK(BM_AllThree)->Unit(benchmark::kMillisecond);

} // namespace
