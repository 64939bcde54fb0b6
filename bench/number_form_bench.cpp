// Times the display and data forms of numbers: whole counts (the progress line writes one per
// log record), fractions, and tiny values that take the slow exact path. Integer to_chars on
// the same counts is the baseline. Allocations per call are counted by a global operator new.
// The counting operator new below pairs malloc with free; GCC cannot see that pairing through
// the inlined standard allocators and would warn at every container.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "logtally/textio/forms/number_form.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int COUNT_RANGE = 100001; // counts 0 to 100000

std::vector<float> wholeCounts() {
    std::vector<float> v;
    v.reserve(COUNT_RANGE);
    for (int i = 0; i < COUNT_RANGE; ++i)
        v.push_back(static_cast<float>(i));
    return v;
}

std::vector<float> fractions() {
    std::vector<float> v;
    for (int i = 1; i <= 4096; ++i)
        v.push_back(static_cast<float>(i) / 7.0f + 0.001f * static_cast<float>(i % 13));
    return v;
}

std::vector<float> tinyValues() {
    std::vector<float> v;
    for (int i = 1; i <= 4096; ++i)
        v.push_back(static_cast<float>(i) * 1.0E-30f);
    return v;
}

void reportAllocations(benchmark::State& state, long before) {
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

template <auto Values> void appendNumberOf(benchmark::State& state) {
    const std::vector<float> values = Values();
    std::string line;
    line.reserve(64);
    std::size_t i = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        line.clear();
        logtally::appendNumber(line, values[i]);
        benchmark::DoNotOptimize(line.data());
        if (++i == values.size())
            i = 0;
    }
    reportAllocations(state, before);
}

template <auto Values> void formatNumberOf(benchmark::State& state) {
    const std::vector<float> values = Values();
    std::size_t i = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        std::string s = logtally::formatNumber(values[i]);
        benchmark::DoNotOptimize(s.data());
        if (++i == values.size())
            i = 0;
    }
    reportAllocations(state, before);
}

void baselineIntegerToChars(benchmark::State& state) {
    char buf[16];
    int i = 0;
    for (auto _ : state) {
        auto res = std::to_chars(buf, buf + sizeof buf, i);
        benchmark::DoNotOptimize(res.ptr);
        if (++i == COUNT_RANGE)
            i = 0;
    }
}

void appendDataNumberWhole(benchmark::State& state) {
    std::string line;
    line.reserve(64);
    int i = 0;
    for (auto _ : state) {
        line.clear();
        logtally::appendDataNumber(line, static_cast<float>(i));
        benchmark::DoNotOptimize(line.data());
        if (++i == COUNT_RANGE)
            i = 0;
    }
}

BENCHMARK(baselineIntegerToChars);
BENCHMARK(appendNumberOf<wholeCounts>)->Name("appendNumber/wholeCounts");
BENCHMARK(formatNumberOf<wholeCounts>)->Name("formatNumber/wholeCounts");
BENCHMARK(appendDataNumberWhole)->Name("appendDataNumber/wholeCounts");
BENCHMARK(appendNumberOf<fractions>)->Name("appendNumber/fractions");
BENCHMARK(formatNumberOf<fractions>)->Name("formatNumber/fractions");
BENCHMARK(formatNumberOf<tinyValues>)->Name("formatNumber/tiny");

} // namespace
