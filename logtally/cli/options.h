// The command line of logtally: no arguments keep the dialogue; otherwise GNU-style options
// (getopt_long, "--" ends them) that stand for the dialogue's answers, for a batch run with
// no screen. Parsing only: what a batch run does with the options is in batch_run.h.
#pragma once

#include "logtally/exports/export_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace logtally::cli {

// The limits a run keeps, and the highest a batch run may ask for: lines and records are
// counted in single precision, which holds every whole number up to 2^24, and 16000000 keeps
// well below it.
inline constexpr std::uint32_t DEFAULT_MAX_LINES = 100000;
inline constexpr std::uint32_t DEFAULT_MAX_RECORDS = 10000;
inline constexpr std::uint32_t DEFAULT_MAX_STATIONS = 500;
inline constexpr std::uint32_t CAP_MAX_LINES = 16000000;
inline constexpr std::uint32_t CAP_MAX_RECORDS = 16000000;
inline constexpr std::uint32_t CAP_MAX_STATIONS = 1000000;

struct RunLimits {
    std::uint32_t maxLines = DEFAULT_MAX_LINES;
    std::uint32_t maxRecords = DEFAULT_MAX_RECORDS;
    std::uint32_t maxStations = DEFAULT_MAX_STATIONS;
};

// What a batch run is asked to do, one field for each option. A new option adds a field here,
// an entry in the option table (options.cpp) and, where it stands for an answer, a line in
// the answers of batch_answers.cpp.
struct BatchOptions {
    std::string outputFile;                // -o: "Please enter OUTPUT filename"
    bool reportDataFile = true;            // false: no -o, only exports are written
    bool listTransfers = false;            // -l: up/downloads listed on the printer
    bool merge = false;                    // -m: the operands are report data files
    std::vector<std::string> inputs;       // the log, or the report data files in order
    std::optional<std::string> textReport; // -t: the TEXT report's name
    bool print = false;                    // -p: the printed report
    std::optional<std::string> printer;    // --printer: the printer of this run
    RunLimits limits;
    // --csv, --json, --html, in the order they are written; "-" is standard output.
    std::vector<ExportRequest> exports;
};

enum class CommandAction { DIALOGUE, BATCH, HELP, VERSION, USAGE_ERROR };

struct ParsedCommandLine {
    CommandAction action = CommandAction::DIALOGUE;
    BatchOptions options;
    std::string error; // USAGE_ERROR: the one line that says what is wrong (no program name)
};

// argv as main() has it; argv[0] is the program. getopt_long may reorder argv's pointers.
ParsedCommandLine parseCommandLine(int argc, char* argv[]);

// The texts of --help (one screen) and --version, each line ended by LF.
std::string helpText(const std::string& defaultPrinter);
std::string versionText();

// The second line of every usage error.
inline constexpr const char* TRY_HELP = "Try 'logtally --help'";

} // namespace logtally::cli
