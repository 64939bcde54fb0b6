#include "logtally/run/run_state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace logtally {
namespace {

// The programs make their run state default-initialised, so that the record's line storage is
// not written through at start. That is only sound while every member has an initialiser of
// its own: made over memory full of another run's bytes, the state must read as a new one.
TEST(RunState, DefaultInitialisedOverUsedMemoryIsANewRunState) {
    alignas(RunState) static unsigned char storage[sizeof(RunState)];
    std::memset(storage, 0xA5, sizeof storage);
    auto* made = new (storage) RunState; // default-initialised, as make_unique_for_overwrite does
    const auto fresh = std::make_unique<RunState>(); // value-initialised

    EXPECT_EQ(made->outputFileName, fresh->outputFileName);
    EXPECT_EQ(made->listUpDownloads, fresh->listUpDownloads);
    EXPECT_EQ(made->inputFileName, fresh->inputFileName);
    EXPECT_EQ(made->textReportFileName, fresh->textReportFileName);
    EXPECT_EQ(made->stations.stationCount(), 0);
    EXPECT_EQ(made->stations.maxStations(), fresh->stations.maxStations());
    for (float total : made->stations.totals().totals)
        EXPECT_EQ(total, 0.0F);
    EXPECT_EQ(made->counters.linesRead, fresh->counters.linesRead);
    EXPECT_EQ(made->counters.dupeLines, fresh->counters.dupeLines);
    EXPECT_EQ(made->counters.systemStarts, fresh->counters.systemStarts);
    EXPECT_EQ(made->counters.localConnects, fresh->counters.localConnects);
    EXPECT_EQ(made->counters.userConnects, fresh->counters.userConnects);
    EXPECT_EQ(made->counters.timerRoutines, fresh->counters.timerRoutines);
    EXPECT_EQ(made->counters.maxLogLines, fresh->counters.maxLogLines);
    EXPECT_EQ(made->counters.maxReportRecords, fresh->counters.maxReportRecords);
    EXPECT_EQ(made->log.record.text.size(), 0U);
    EXPECT_EQ(made->log.recordTextReplaced, fresh->log.recordTextReplaced);
    EXPECT_EQ(made->log.replacementText, fresh->log.replacementText);
    EXPECT_EQ(made->log.endOfInput, fresh->log.endOfInput);
    EXPECT_EQ(made->callSign, fresh->callSign);
    EXPECT_EQ(made->readerMode, fresh->readerMode);
    EXPECT_EQ(made->previousLine(), fresh->previousLine());
    EXPECT_EQ(made->recordText(), fresh->recordText());
    made->~RunState();
}

} // namespace
} // namespace logtally
