// The one record of run-wide state: file names, the up/downloads flag, the station table, the
// run counters and the reader states. It lives from program start to program end and is never
// cleared, not even when the error trap resumes the dialogue. Each part of it is a type of the
// lowest folder that works on it; the log pass and the merge are handed the slices they use.
#pragma once

#include "logtally/log/log_analysis.h"
#include "logtally/log/log_reader.h"
#include "logtally/stations/report_data_file.h"
#include "logtally/stations/run_counters.h"
#include "logtally/stations/station_table.h"

#include <string>
#include <string_view>

namespace logtally {

enum class OutputChoice { PRINTOUT, FILE, BOTH, NEITHER };
enum class ResumePoint { INPUT_CHOICE, OUTPUT_CHOICE, END_RUN };

struct RunState {
    std::string outputFileName;
    bool listUpDownloads = false;
    std::string inputFileName;
    std::string textReportFileName;
    StationTable stations;
    RunCounters counters;

    LogReaderState log;   // the log reader and the classification's record
    std::string callSign; // the current call sign, also the name of a report record
    ReaderMode readerMode = ReaderMode::SEEKING_START;

    LogPass logPass() { return {log, counters, stations, callSign, listUpDownloads}; }
    ReportMerge reportMerge() { return {stations, counters, readerMode, callSign, inputFileName}; }

    // The line accepted last ("Last record inputed" of the trap).
    std::string_view previousLine() const { return log.previousLine(); }
    // The text of the record in hand, as the trap shows it.
    std::string_view recordText() const { return log.recordText(); }
};

} // namespace logtally
