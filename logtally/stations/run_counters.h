// The run-wide counts. They sit beside the station table because both the log pass and the
// report merge count in them; the run state owns the one set of a run and never resets it.
#pragma once

namespace logtally {

struct RunCounters {
    float linesRead = 0; // log lines read (duplicates too), and station records merged
    float dupeLines = 0;
    float systemStarts = 0;
    float localConnects = 0;
    float userConnects = 0;
    float timerRoutines = 0;
};

} // namespace logtally
