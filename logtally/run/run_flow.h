// The spine of a run: banner, start questions, the input choice, log pass or report merge,
// time normalisation, output choice, reports and the report data file; failures go to the
// error trap, which ends the run or names where it goes on.
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/text_io.h"

namespace logtally {

// Returns the exit status (0 whichever way the run ends). BreakRequest passes through.
int runAnalyser(RunState& state, TextIo& io);

} // namespace logtally
