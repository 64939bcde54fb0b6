// The log reader and the whole log pass on arbitrary bytes, the log on channel 1 of the fake
// file system.
//
// The reader is checked against an independent cut of the bytes into lines (1Ah ends the
// file, NUL bytes are dropped, a CR or an LF ends a line and takes the other one with it when
// it comes right after): every line is counted, a line equal to the one
// before is a duplicate, every other one becomes the record with its fields cut from it.
//
// The pass over the same bytes must end at the end of input (or with a full station table, or
// the printer's failure when up/downloads are listed on a failing printer) having counted every
// line, with column totals that are the sums of the stations' counts, each station connected
// at least once, and every connection counted by its kind except one cut off by the end of the
// log. Its table then has to survive the report data file unchanged.
#include "fuzz/fuzz_check.h"
#include "fuzz/station_checks.h"

#include "logtally/log/log_analysis.h"
#include "logtally/log/log_reader.h"
#include "logtally/textio/forms/text.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace logtally;
using logtally::testing::FakeIo;

const std::string LOG_NAME = "BBS.LOG";

std::vector<std::string> expectedLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::string kept;
    for (const char c : bytes)
        if (c != '\0')
            kept += c;
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < kept.size()) {
        std::string line;
        for (; i < kept.size(); ++i) {
            if (kept[i] == '\r' || kept[i] == '\n')
                break;
            if (line.size() < MAX_TEXT_LENGTH)
                line += kept[i];
        }
        if (i < kept.size()) {
            const char partner = kept[i] == '\r' ? '\n' : '\r';
            ++i; // the CR or LF
            if (i < kept.size() && kept[i] == partner)
                ++i;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void openLog(FakeIo& fake, std::string_view bytes) {
    fake.files.files[LOG_NAME] = std::string(bytes);
    openForReading(fake.io, LOG_CHANNEL, LOG_NAME);
}

void checkReader(std::string_view bytes, const std::vector<std::string>& lines) {
    FakeIo fake;
    openLog(fake, bytes);
    LogReaderState reader;
    RunCounters counters;
    std::size_t next = 0;
    std::string previous;
    float dupes = 0;
    for (;;) {
        // The lines the reader is to pass over as repeats, then the one it is to accept.
        while (next < lines.size() && lines[next] == previous) {
            ++next;
            ++dupes;
        }
        readRecord(reader, counters, fake.io);
        if (next == lines.size()) {
            FUZZ_CHECK(reader.endOfInput);
            break;
        }
        FUZZ_CHECK(!reader.endOfInput);
        const std::string_view line = lines[next];
        FUZZ_CHECK(reader.record.text == line);
        FUZZ_CHECK(reader.record.recordType() == line.substr(0, 1));
        FUZZ_CHECK(reader.record.dayText() == midText(line, 6, 2));
        FUZZ_CHECK(reader.record.hourText() == midText(line, 8, 2));
        FUZZ_CHECK(reader.record.minuteText() == midText(line, 10, 2));
        FUZZ_CHECK(reader.record.code() == midText(line, 12, 2));
        previous = lines[next++];
    }
    FUZZ_CHECK(counters.linesRead == static_cast<float>(lines.size()));
    FUZZ_CHECK(counters.dupeLines == dupes);
    // Further reads at the end change nothing.
    readRecord(reader, counters, fake.io);
    FUZZ_CHECK(reader.endOfInput);
    FUZZ_CHECK(counters.linesRead == static_cast<float>(lines.size()));
}

constexpr CounterColumn COUNT_COLUMNS[] = {
    CounterColumn::CONN, CounterColumn::REJ_DL, CounterColumn::ST,     CounterColumn::SP,
    CounterColumn::SB,   CounterColumn::FWD_UL, CounterColumn::KILLED, CounterColumn::KT,
};

void checkTotals(const StationTable& table) {
    for (const CounterColumn column : COUNT_COLUMNS) {
        float sum = 0;
        for (const StationRow& row : table.rows())
            sum += row[column];
        FUZZ_CHECK(table.totals()[column] == sum);
    }
    // Connect times may be fractions, added up in another order in the totals.
    for (const CounterColumn column : {CounterColumn::HRS, CounterColumn::MNS}) {
        double sum = 0;
        double magnitude = 0;
        for (const StationRow& row : table.rows()) {
            sum += static_cast<double>(row[column]);
            magnitude += std::fabs(static_cast<double>(row[column]));
        }
        FUZZ_CHECK(std::fabs(static_cast<double>(table.totals()[column]) - sum) <=
                   1.0E-5 * magnitude + 1.0E-3);
    }
    for (const StationRow& row : table.rows())
        FUZZ_CHECK(row[CounterColumn::CONN] >= 1.0F);
}

void checkPass(std::uint8_t choices, std::string_view bytes,
               const std::vector<std::string>& lines) {
    FakeIo fake;
    openLog(fake, bytes);
    LogReaderState reader;
    RunCounters counters;
    StationTable stations;
    std::string callSign;
    const LogPass pass{reader, counters, stations, callSign, (choices & 1U) != 0};
    const bool failingPrinter = (choices & 2U) != 0;
    if (failingPrinter)
        *fake.printer.failSendWith = err::OUT_OF_PAPER;
    try {
        analyseLog(pass, fake.io);
    } catch (const RunError& e) {
        FUZZ_CHECK(e.errorNumber == err::TABLE_FULL ||
                   (e.errorNumber == err::OUT_OF_PAPER && failingPrinter && pass.listUpDownloads));
        fuzz::checkTable(stations);
        return;
    }
    FUZZ_CHECK(reader.endOfInput);
    FUZZ_CHECK(isChannelOpen(fake.io, LOG_CHANNEL));
    FUZZ_CHECK(counters.linesRead == static_cast<float>(lines.size()));
    if (!pass.listUpDownloads)
        FUZZ_CHECK(fake.printed().empty());

    const StationTable& table = stations;
    fuzz::checkTable(table);
    checkTotals(table);
    const float counted = counters.localConnects + counters.userConnects + counters.timerRoutines;
    const float opened = table.totals()[CounterColumn::CONN];
    FUZZ_CHECK(opened == counted || opened == counted + 1.0F);

    closeChannel(fake.io, LOG_CHANNEL);
    fuzz::checkNormaliseTime(stations);
    fuzz::checkRoundTrip(stations);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input{data, size};
    const std::uint8_t choices = input.takeByte();
    const std::string_view bytes = input.rest();
    const std::vector<std::string> lines = expectedLines(bytes);
    checkReader(bytes, lines);
    checkPass(choices, bytes, lines);
    return 0;
}
