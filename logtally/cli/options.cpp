/*
 * Turns the program's arguments into a ParsedCommandLine, and holds the help and version texts.
 * parseCommandLine first lets getopt_long collect the options, then settles help and version, then
 * takes the remaining arguments as inputs and checks the combination as a whole. An error leaves
 * through usageError at the point where it is found, so the first one is the one reported.
 * getopt_long keeps its position in global variables, so two parses must not run at the same time.
 */
#include "logtally/cli/options.h"

#include "logtally/version.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace logtally::cli {
namespace {

// Long options without a short form take codes above every character.
enum LongOnly : int {
    // The codes after this one count up from 256. spelled takes any code below OPT_PRINTER for a
    // letter, so it must stay the smallest, and new long-only options belong after it.
    OPT_PRINTER = 256,
    OPT_MAX_LINES,
    OPT_MAX_RECORDS,
    OPT_MAX_STATIONS,
    OPT_CSV,
    OPT_JSON,
    OPT_HTML,
};

// The leading ':' makes getopt_long report a missing argument as ':' and say nothing itself.
constexpr const char* SHORT_OPTIONS = ":o:lmt:phV";

// The null flag pointers make getopt_long return the last column. Options with a short form return
// their letter, so "-o" and "--output" reach the same case, and whether they take an argument must
// agree with SHORT_OPTIONS. The row of zeros ends the table for getopt_long.
const struct option LONG_OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"list-transfers", no_argument, nullptr, 'l'},
    {"merge", no_argument, nullptr, 'm'},
    {"text", required_argument, nullptr, 't'},
    {"print", no_argument, nullptr, 'p'},
    {"printer", required_argument, nullptr, OPT_PRINTER},
    {"max-lines", required_argument, nullptr, OPT_MAX_LINES},
    {"max-records", required_argument, nullptr, OPT_MAX_RECORDS},
    {"max-stations", required_argument, nullptr, OPT_MAX_STATIONS},
    {"csv", required_argument, nullptr, OPT_CSV},
    {"json", required_argument, nullptr, OPT_JSON},
    {"html", required_argument, nullptr, OPT_HTML},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The null test skips the closing row, whose name can't be turned into a string.
const char* longNameOf(int code) {
    for (const auto& entry : LONG_OPTIONS)
        if (entry.name != nullptr && entry.val == code)
            return entry.name;
    return "";
}

// The option as it was written, for messages: "-o" or "--output".
std::string spelled(int code, const char* written) {
    // getopt_long accepts a shortened long option when it is unambiguous, so "--out" without its
    // argument is reported under the full name, "--output".
    if (written != nullptr && std::strncmp(written, "--", 2) == 0)
        return std::string("--") + longNameOf(code);
    if (code < OPT_PRINTER)
        return std::string("-") + static_cast<char>(code);
    return std::string("--") + longNameOf(code);
}

// A whole number from 1 to cap, in decimal digits only.
bool parseLimit(const char* text, std::uint32_t cap, std::uint32_t& value) {
    // Nine digits at most keep the sum below within 32 bits: 999999999 is the largest value it can
    // reach, so it can't wrap round to a small number that would pass the range test. Leading
    // zeros count towards the nine. Signs, blanks and an empty text are refused.
    const std::string_view digits(text);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::uint32_t n = 0;
    for (const char c : digits)
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n < 1 || n > cap)
        return false;
    // Written only after every test has passed, so a refused text leaves the caller's limit as it
    // was.
    value = n;
    return true;
}

// The exports by format, each named at most once (a repeated option takes its last name).
struct ExportNames {
    std::optional<std::string> csv, json, html;
};

// CSV, JSON, HTML: the order they are written in, whatever the order of the options.
std::vector<ExportRequest> exportRequests(const ExportNames& names) {
    // The fixed order also settles the order in which two exports are named in the standard output
    // message.
    std::vector<ExportRequest> requests;
    if (names.csv)
        requests.push_back({ExportFormat::CSV, *names.csv});
    if (names.json)
        requests.push_back({ExportFormat::JSON, *names.json});
    if (names.html)
        requests.push_back({ExportFormat::HTML, *names.html});
    return requests;
}

const char* optionOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::CSV:
        return "--csv";
    case ExportFormat::JSON:
        return "--json";
    case ExportFormat::HTML:
        return "--html";
    }
    return "";
}

// Starts from a fresh result, so no options gathered before the error reach the caller.
ParsedCommandLine usageError(std::string message) {
    ParsedCommandLine parsed;
    parsed.action = CommandAction::USAGE_ERROR;
    parsed.error = std::move(message);
    return parsed;
}

} // namespace

// A problem found among the options is reported even when help was asked for, because the loop
// returns at once: "-h --max-lines=0" is a usage error. The checks on inputs and outputs come
// after help and version, so those two need no file names.
ParsedCommandLine parseCommandLine(int argc, char* argv[]) {
    ParsedCommandLine parsed;
    if (argc <= 1)
        return parsed; // the dialogue
    BatchOptions& options = parsed.options;
    // Kept apart from the file name, so that whether -o was given doesn't have to be read from the
    // name itself.
    bool outputGiven = false;
    ExportNames exportNames;
    bool help = false;
    bool version = false;

    // The messages are made here and returned in the result, so getopt_long must print none of its
    // own.
    opterr = 0;
    optind = 0; // GNU: start afresh, so the parser may run more than once in a process
    for (;;) {
        // GNU getopt_long moves the other arguments behind the options as it goes, so options may
        // follow file names unless POSIXLY_CORRECT is set. This reorders the caller's argv.
        const int code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (code == -1)
            break;
        const char* written = argv[optind - 1];
        switch (code) {
        case 'o':
            options.outputFile = optarg;
            outputGiven = true;
            break;
        case 'l':
            options.listTransfers = true;
            break;
        case 'm':
            options.merge = true;
            break;
        case 't':
            options.textReport = optarg;
            break;
        case 'p':
            options.print = true;
            break;
        case OPT_PRINTER:
            options.printer = optarg;
            break;
        case OPT_CSV:
            exportNames.csv = optarg;
            break;
        case OPT_JSON:
            exportNames.json = optarg;
            break;
        case OPT_HTML:
            exportNames.html = optarg;
            break;
        case OPT_MAX_LINES:
        case OPT_MAX_RECORDS:
        case OPT_MAX_STATIONS: {
            // The cap and the limit are chosen by the same code in two separate expressions, so a
            // new limit option must be added to both; otherwise it falls through to the stations.
            const std::uint32_t cap = code == OPT_MAX_LINES     ? CAP_MAX_LINES
                                      : code == OPT_MAX_RECORDS ? CAP_MAX_RECORDS
                                                                : CAP_MAX_STATIONS;
            // A reference into options.limits, so parseLimit stores the value in place.
            std::uint32_t& limit = code == OPT_MAX_LINES     ? options.limits.maxLines
                                   : code == OPT_MAX_RECORDS ? options.limits.maxRecords
                                                             : options.limits.maxStations;
            if (!parseLimit(optarg, cap, limit))
                return usageError(std::string("--") + longNameOf(code) +
                                  " takes a whole number from 1 to " + std::to_string(cap) +
                                  ", not '" + optarg + "'");
            break;
        }
        case 'h':
            help = true;
            break;
        case 'V':
            version = true;
            break;
        case ':':
            // For a missing argument, optopt holds the option's code, which for a long option is
            // the last column of its row.
            return usageError("option '" + spelled(optopt, written) + "' needs an argument");
        default: // '?'
            if (optopt == 0 || std::strncmp(written, "--", 2) == 0) {
                // An unknown long option, or a known one given an argument it does not take.
                const std::string_view text(written);
                // The value is left out of the message: "--bogus=1" is reported as "--bogus".
                // Without an '=' the position is npos, and substr then keeps the whole text.
                const auto equals = text.find('=');
                if (optopt != 0 && equals != std::string_view::npos)
                    return usageError("option '" + std::string(text.substr(0, equals)) +
                                      "' takes no argument");
                return usageError("unknown option '" + std::string(text.substr(0, equals)) + "'");
            }
            return usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        }
    }
    // Help is tested before version, so "-V -h" shows the help.
    if (help) {
        parsed.action = CommandAction::HELP;
        return parsed;
    }
    if (version) {
        parsed.action = CommandAction::VERSION;
        return parsed;
    }

    // What is left from optind on is the inputs, still in the order given, which is the order a
    // merge takes them in.
    for (int i = optind; i < argc; ++i)
        options.inputs.emplace_back(argv[i]);
    options.exports = exportRequests(exportNames);
    // Two exports on standard output would run into one another.
    const ExportRequest* onStandardOutput = nullptr;
    // "--html=- --csv=-" is refused as "not --csv and --html", since the requests are already in
    // their fixed order. The pointer to the first one stays valid because the list doesn't change
    // during the loop.
    for (const ExportRequest& request : options.exports) {
        if (request.fileName != STANDARD_OUTPUT_NAME)
            continue;
        if (onStandardOutput != nullptr)
            return usageError(std::string("only one export can go to standard output ('-'), not ") +
                              optionOf(onStandardOutput->format) + " and " +
                              optionOf(request.format));
        onStandardOutput = &request;
    }
    // A run that only exports leaves this false, and then outputFile is not among the names
    // checked for writing.
    options.reportDataFile = outputGiven;
    if (!outputGiven && options.exports.empty())
        return usageError("no report data file named: give -o FILE (or --csv, --json, --html)");
    // batchAnswers takes the first input without a test of its own and relies on this one.
    if (options.inputs.empty())
        return usageError(options.merge ? "--merge needs at least one report data file"
                                        : "no log file named");
    if (!options.merge && options.inputs.size() > 1)
        return usageError("only one log file can be read (without --merge), not " +
                          std::to_string(options.inputs.size()));
    // Only a merge can get here with more than one input. Reading standard input to its end leaves
    // nothing for a second "-".
    if (std::count(options.inputs.begin(), options.inputs.end(), "-") > 1)
        return usageError("standard input ('-') can be read only once");
    // Set only after the last check, so a result marked BATCH has at least one input and at least
    // one file to write.
    parsed.action = CommandAction::BATCH;
    return parsed;
}

// The defaults and ranges of the limits are plain text here, so a change to RunLimits or to the
// CAP_ constants must be repeated by hand. Only the default printer is filled in, from the
// caller's argument.
std::string helpText(const std::string& defaultPrinter) {
    return "Usage: logtally                       the dialogue on the console\n"
           "  or:  logtally [-o FILE] [OPTION]... LOG\n"
           "  or:  logtally [-o FILE] -m [OPTION]... REPORT...\n"
           "Tally a packet-radio BBS log, or merge report data files, without the dialogue:\n"
           "the options give its answers. LOG or REPORT '-' is standard input.\n"
           "\n"
           "  -o, --output=FILE       write the report data FILE (needed unless exporting)\n"
           "  -l, --list-transfers    list uploads and downloads on the printer\n"
           "  -m, --merge             merge the REPORT data files, in the order given\n"
           "  -t, --text=FILE         write the text report FILE\n"
           "  -p, --print             print the report\n"
           "      --csv=FILE          write the table as CSV to FILE ('-': standard output)\n"
           "      --json=FILE         write the table and the run's counts as JSON to FILE\n"
           "      --html=FILE         write a page with charts and the table to FILE\n"
           "      --printer=TARGET    printer path, or |COMMAND (default: $LOGTALLY_PRINTER,\n"
           "                          else " +
           defaultPrinter +
           ")\n"
           "      --max-lines=N       log lines a run reads (100000; 1 to 16000000)\n"
           "      --max-records=N     records a merge takes (10000; 1 to 16000000)\n"
           "      --max-stations=N    stations held (500; 1 to 1000000)\n"
           "  -h, --help              show this help and exit\n"
           "  -V, --version           show the version and exit\n"
           "\n"
           "Exit status: 0 every file named was written; 1 a failure, told on standard\n"
           "error; 2 a usage error; 130 a break (SIGINT).\n";
}

std::string versionText() {
    return std::string("logtally ") + LOGTALLY_VERSION +
           "\n"
           "Copyright (c) 2026 the logtally project; released under the MIT licence (see "
           "LICENSE).\n";
}

} // namespace logtally::cli
