// The spine of a run: banner, start questions, the input choice, log pass or report merge,
// time normalisation, output choice, reports and the report data file; failures go to the
// error trap, which ends the run or names where it goes on.
#pragma once

#include "logtally/exports/export_files.h"
#include "logtally/run/run_state.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <vector>

namespace logtally {

// Where a failure of the run goes: the dialogue's error trap (handleFailure), or, in batch
// mode, a report of its own. It returns where the run goes on, or END_RUN.
class FailureHandler {
public:
    virtual ~FailureHandler() = default;
    virtual ResumePoint handle(RunState& state, TextIo& io, const RunError& failure) = 0;
};

// What a batch run writes beyond the dialogue's files: its exports, after the reports and
// before the report data file, and whether it writes a data file at all (not without -o).
struct RunOutputs {
    std::vector<ExportRequest> exports;
    ExportSource source; // where the table came from, as the exports name it
    bool reportDataFile = true;
};

// Returns the exit status (0 whichever way the run ends). BreakRequest passes through.
// Failures go to failures, or to the error trap when it is null. Without outputs the run
// writes what the dialogue writes.
int runAnalyser(RunState& state, TextIo& io, FailureHandler* failures = nullptr,
                const RunOutputs* outputs = nullptr);

} // namespace logtally
