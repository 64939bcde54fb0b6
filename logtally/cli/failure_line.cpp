/*
 * Builds the single line that tells a failure on standard error. failureLine puts the program's
 * name, the given name and the error number around the words that failureWords picks. failureWords
 * goes from the most specific source to the most general: the limits, the trap's messages, the
 * failure's own words, the system's message, and last the fixed words for the number. The first
 * source that has something to say wins, so the order of the tests decides the text.
 */
#include "logtally/cli/failure_line.h"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace logtally::cli {
namespace {

// The trap's message for the numbers it names, without its outer blanks.
const char* trapMessage(std::int16_t number) {
    // The null pointer for other numbers is what sends failureWords on to its next source.
    switch (number) {
    case err::DEVICE_TIMEOUT:
        return "OUT OF PAPER OR NOT TURNED ON";
    case err::OUT_OF_PAPER:
        return "PRINTER NOT AVAILABLE";
    case err::BAD_FILE_NUMBER:
        return "BAD FILE NUMBER";
    case err::FILE_NOT_FOUND:
        return "FILE NOT FOUND";
    case err::BAD_FILE_MODE:
        return "BAD FILE MODE";
    case err::FILE_ALREADY_OPEN:
        return "FILE ALREADY OPEN";
    case err::DEVICE_IO_ERROR:
        return "DEVICE IN/OUT ERROR";
    case err::DEVICE_UNAVAILABLE:
        return "DEVICE UNAVAILABLE";
    default:
        return nullptr;
    }
}

// Words for the numbers the trap reports only by number, when neither the failure nor the
// system brings any.
const char* numberWords(std::int16_t number) {
    switch (number) {
    case err::ILLEGAL_ARGUMENT:
        return "illegal function call";
    case err::OVERFLOW:
        return "overflow";
    case err::TYPE_MISMATCH:
        return "type mismatch";
    case err::OUT_OF_STRING_SPACE:
        return "out of memory";
    case err::DEVICE_FAULT:
        return "device fault";
    case err::DISK_FULL:
        return "disk full";
    case err::INPUT_PAST_END:
        return "input past end of file";
    case err::BAD_FILE_NAME:
        return "bad file name";
    case err::TOO_MANY_FILES:
        return "too many files";
    case err::PERMISSION_DENIED:
        return "permission denied";
    case err::DISK_NOT_READY:
        return "disk not ready";
    case err::DISK_MEDIA_ERROR:
        return "disk-media error";
    case err::PATH_FILE_ACCESS:
        return "path/file access error";
    case err::PATH_NOT_FOUND:
        return "path not found";
    default:
        return "error";
    }
}

// The system's message in the C locale, whatever locale the environment names.
std::string systemMessage(int e) {
    // Made on the first call and kept for the life of the process, so later failures don't build a
    // new locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // newlocale returns a zero locale when it fails; strerror then still gives a message, though
    // in the program's current locale.
    if (cLocale != locale_t{})
        return strerror_l(e, cLocale);
    return std::strerror(e);
}

} // namespace

// The limits are tested first because their words need the number in force: with maxStations
// 20000, TABLE_FULL gives "more than 20000 stations". The merging flag matters only for NO_NUMBER,
// which stands for two different limits.
std::string failureWords(const RunError& failure, const RunLimits& limits, bool merging) {
    const std::int16_t number = failure.errorNumber;
    if (number == err::NO_NUMBER)
        return merging ? "more than " + std::to_string(limits.maxRecords) + " records merged"
                       : "more than " + std::to_string(limits.maxLines) + " log lines";
    if (number == err::TABLE_FULL)
        return "more than " + std::to_string(limits.maxStations) + " stations";
    if (const char* message = trapMessage(number))
        return message;
    // A failure may carry both its own words and a system error; its own words say more, so they
    // are tried first.
    if (!failure.words.empty())
        return failure.words;
    if (failure.systemError != 0)
        return systemMessage(failure.systemError);
    return numberWords(number);
}

std::string failureLine(const RunError& failure, std::string_view name, const RunLimits& limits,
                        bool merging) {
    std::string line = "logtally: ";
    line.append(name);
    line += ": ";
    line += failureWords(failure, limits, merging);
    if (failure.errorNumber != err::NO_NUMBER)
        line += " (error " + std::to_string(failure.errorNumber) + ")";
    line += '\n';
    return line;
}

} // namespace logtally::cli
