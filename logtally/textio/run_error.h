// The one failure type of the analyser and the error numbers it carries. A failure is thrown
// where it is found and caught only by the run flow, which hands it to the error trap.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace logtally {

struct RunError : std::exception {
    explicit RunError(std::int16_t number) : errorNumber{number} {}
    RunError(std::int16_t number, std::string device)
        : errorNumber{number}, deviceName{std::move(device)} {}
    const char* what() const noexcept override { return "logtally run error"; }

    std::int16_t errorNumber;
    // The device of a device failure as the trap names it ("LPT1", "LPT1    ", a disk name);
    // empty when the failure is not a device's.
    std::string deviceName;
    // A text the failure brings for the trap to show (the time-out line, "TOO MANY RECORDS").
    std::string text;
    // errno of a failure that came from a system call, 0 if none.
    int systemError = 0;
    // Words for batch mode's failure line where no table of error numbers gives them
    // (e.g. "printer command exited with status 3"); empty if none.
    std::string words;
};

// Break (Ctrl+C, or the end of scripted input while a question waits) is not a failure: the
// error trap never sees it. main() catches it, shows "*Break*" and exits with status 130.
struct BreakRequest : std::exception {
    const char* what() const noexcept override { return "break"; }
    bool shown = false; // "*Break*" is on the screen already (the line editor put it there)
};

namespace err {
inline constexpr std::int16_t NO_NUMBER = 0; // TIME OUT and TOO MANY RECORDS
inline constexpr std::int16_t ILLEGAL_ARGUMENT = 5;
inline constexpr std::int16_t OVERFLOW = 6;
inline constexpr std::int16_t TABLE_FULL = 9;
inline constexpr std::int16_t TYPE_MISMATCH = 13;
inline constexpr std::int16_t OUT_OF_STRING_SPACE = 14;
inline constexpr std::int16_t DEVICE_TIMEOUT = 24;
inline constexpr std::int16_t DEVICE_FAULT = 25;
inline constexpr std::int16_t OUT_OF_PAPER = 27;
inline constexpr std::int16_t BAD_FILE_NUMBER = 52;
inline constexpr std::int16_t FILE_NOT_FOUND = 53;
inline constexpr std::int16_t BAD_FILE_MODE = 54;
inline constexpr std::int16_t FILE_ALREADY_OPEN = 55;
inline constexpr std::int16_t DEVICE_IO_ERROR = 57;
inline constexpr std::int16_t DISK_FULL = 61;
inline constexpr std::int16_t INPUT_PAST_END = 62;
inline constexpr std::int16_t BAD_FILE_NAME = 64;
inline constexpr std::int16_t TOO_MANY_FILES = 67;
inline constexpr std::int16_t DEVICE_UNAVAILABLE = 68;
inline constexpr std::int16_t PERMISSION_DENIED = 70;
inline constexpr std::int16_t DISK_NOT_READY = 71;
inline constexpr std::int16_t DISK_MEDIA_ERROR = 72;
inline constexpr std::int16_t PATH_FILE_ACCESS = 75;
inline constexpr std::int16_t PATH_NOT_FOUND = 76;
} // namespace err

} // namespace logtally
