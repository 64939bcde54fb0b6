// The one record of run-wide state: file names, the up/downloads flag, the station table, the
// run counters and the reader states. It lives from program start to program end and is never
// cleared, not even when the error trap resumes the dialogue.
#pragma once

#include "logtally/log/log_record.h"
#include "logtally/stations/station_table.h"

#include <string>

namespace logtally {

struct RunCounters {
    float linesRead = 0;
    float dupeLines = 0;
    float systemStarts = 0;
    float localConnects = 0;
    float userConnects = 0;
    float timerRoutines = 0;
};

enum class OutputChoice { PRINTOUT, FILE, BOTH, NEITHER };
enum class ResumePoint { INPUT_CHOICE, OUTPUT_CHOICE, END_RUN };
enum class ReaderMode { SEEKING_START, IN_RECORDS };

struct RunState {
    std::string outputFileName;
    bool listUpDownloads = false;
    std::string inputFileName;
    std::string textReportFileName;
    StationTable stations;
    RunCounters counters;

    // Log reader and classification.
    LogRecord record;
    std::string previousLine;
    bool endOfInput = false;
    std::string callSign; // the current call sign, also the name of a report record

    // Report reader.
    ReaderMode readerMode = ReaderMode::SEEKING_START;
};

} // namespace logtally
