// The error trap: the one place where every failure of a run is reported. It writes what was
// being read and what went wrong, asks whether to go on, closes channels 1 and 2, and names
// where the run goes on (or that it ends).
#pragma once

#include "logtally/run/run_state.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

namespace logtally {

// Writes the message block and, except for a printer time-out (error 24: straight back to
// OUTPUT_CHOICE, no question, channels untouched), asks whether to go on and closes channels
// 1 and 2; a channel still being written is discarded, so it never replaces an earlier file.
// Returns END_RUN for the answer "N" (screen kept), else INPUT_CHOICE on a cleared screen.
ResumePoint handleFailure(RunState& state, TextIo& io, const RunError& failure);

} // namespace logtally
