#include "logtally/textio/io/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace logtally {
namespace {

// A slot is filled and emptied only while the signals are held, so a handler never sees a
// name half copied; the atomic flag orders the name before the flag for any other reader.
// The flags lie together, apart from the names: a look at every flag (at every exit) then
// touches one page of memory rather than one for each name.
struct Slots {
    std::atomic<bool> live[MAX_LIVE_TEMPORARY_FILES]{};
    char name[MAX_LIVE_TEMPORARY_FILES][MAX_TEMPORARY_NAME]{};
};

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is read in a signal handler");

// Initialised when compiling: nothing is written to the table at start.
constinit Slots slots;

std::terminate_handler previousTerminate = nullptr;

// An exception that nothing caught ends the program without unwinding, so no file being
// written gets the chance to remove its temporary name.
[[noreturn]] void removeThenTerminate() noexcept {
    removeLiveTemporaryFiles();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

// The table is emptied however the program ends: at exit, on std::terminate, and (by the
// fatal-signal handlers) on a signal.
void registerAtExit() noexcept {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    std::atexit(removeLiveTemporaryFiles);
    previousTerminate = std::set_terminate(removeThenTerminate);
}

} // namespace

SignalHold::SignalHold() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalHold::~SignalHold() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int rememberLiveTemporaryFile(const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    if (length >= MAX_TEMPORARY_NAME) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (std::size_t i = 0; i < MAX_LIVE_TEMPORARY_FILES; ++i) {
        if (slots.live[i].load(std::memory_order_acquire))
            continue;
        std::memcpy(slots.name[i], name, length + 1);
        slots.live[i].store(true, std::memory_order_release);
        registerAtExit();
        return static_cast<int>(i);
    }
    errno = EMFILE;
    return -1;
}

int createLiveTemporaryFile(char* nameTemplate, int* slot) noexcept {
    if (std::strlen(nameTemplate) >= MAX_TEMPORARY_NAME) {
        errno = ENAMETOOLONG;
        return -1;
    }
    SignalHold hold;
    const int fd = ::mkostemp(nameTemplate, O_CLOEXEC);
    if (fd < 0)
        return -1;
    *slot = rememberLiveTemporaryFile(nameTemplate);
    if (*slot < 0) {
        const int e = errno;
        ::unlink(nameTemplate);
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

void forgetLiveTemporaryFile(int slot) noexcept {
    if (slot < 0 || static_cast<std::size_t>(slot) >= MAX_LIVE_TEMPORARY_FILES)
        return;
    slots.live[static_cast<std::size_t>(slot)].store(false, std::memory_order_release);
}

// Only unlink and the lock-free flag: both may be used in a signal handler.
void removeLiveTemporaryFiles() noexcept {
    const int savedErrno = errno;
    for (std::size_t i = 0; i < MAX_LIVE_TEMPORARY_FILES; ++i) {
        if (!slots.live[i].load(std::memory_order_acquire))
            continue;
        ::unlink(slots.name[i]);
        slots.live[i].store(false, std::memory_order_release);
    }
    errno = savedErrno;
}

} // namespace logtally
