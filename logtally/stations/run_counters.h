// The run-wide counts. They sit beside the station table because both the log pass and the
// report merge count in them; the run state owns the one set of a run and never resets it.
#pragma once

namespace logtally {

// The limits of the dialogue: log lines a run reads, station records a merge takes.
inline constexpr float MAX_LOG_LINES = 100000;
inline constexpr float MAX_REPORT_RECORDS = 10000;

struct RunCounters {
    float linesRead = 0; // log lines read (duplicates too), and station records merged
    float dupeLines = 0;
    float systemStarts = 0;
    float localConnects = 0;
    float userConnects = 0;
    float timerRoutines = 0;

    // The limits linesRead is held to. The dialogue keeps these; a batch run may set others.
    float maxLogLines = MAX_LOG_LINES;
    float maxReportRecords = MAX_REPORT_RECORDS;
};

} // namespace logtally
