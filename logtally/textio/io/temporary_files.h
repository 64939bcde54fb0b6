// The temporary files that exist right now under a name of their own, kept in a fixed table
// that a signal handler may read: whatever ends the run, the files being written beside their
// targets can be removed, so no half-written ".logtally-" file is left in the user's
// directory. Files written without a name (O_TMPFILE) need no entry until they are linked in.
#pragma once

#include <csignal>
#include <cstddef>

namespace logtally {

// Names are kept up to this many bytes with their NUL; a longer name gets no entry.
inline constexpr std::size_t MAX_TEMPORARY_NAME = 4096;
inline constexpr std::size_t MAX_LIVE_TEMPORARY_FILES = 16;

// Creates a temporary file from the template (ending in "XXXXXX", replaced in place as
// mkstemp does) and enters its name in the table, with the fatal signals held back between the
// two, so that no signal finds the file made and not yet entered. Returns the descriptor (close
// on exec) and stores the slot in *slot, or returns -1 with errno set (EMFILE when the table is
// full, ENAMETOOLONG for a name too long for it).
int createLiveTemporaryFile(char* nameTemplate, int* slot) noexcept;

// Enters a temporary name, e.g. one about to be linked in for the final rename. Returns the
// slot, or -1 with errno set as above. Hold the signals (SignalHold) across making the file
// and entering it.
int rememberLiveTemporaryFile(const char* name) noexcept;

// Drops the entry without touching the file (after it was renamed over its target or
// removed).
void forgetLiveTemporaryFile(int slot) noexcept;

// Removes every file named in the table and empties it. Async-signal-safe: a fatal-signal
// handler calls it before the program dies by the signal; it is also run at exit.
void removeLiveTemporaryFiles() noexcept;

// Holds back every signal that can be held while a temporary file is created, renamed over
// its target or removed together with its table entry; they are delivered when the hold ends.
// The file and its entry thus change together as far as any handler can see.
class SignalHold {
public:
    SignalHold() noexcept;
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_{};
};

} // namespace logtally
