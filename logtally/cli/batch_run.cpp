#include "logtally/cli/batch_run.h"

#include "logtally/cli/batch_answers.h"
#include "logtally/cli/failure_line.h"
#include "logtally/run/run_flow.h"
#include "logtally/run/run_state.h"
#include "logtally/textio/io/posix_devices.h"
#include "logtally/textio/io/printer_ports.h"
#include "logtally/textio/io/temporary_files.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace logtally::cli {

static_assert(CAP_MAX_STATIONS <= static_cast<std::uint32_t>(MAX_STATION_LIMIT),
              "a station table can be made with every limit an option allows");
static_assert(CAP_MAX_LINES < (1U << 24) && CAP_MAX_RECORDS < (1U << 24),
              "linesRead, a single-precision count, holds every whole number up to the limits");

namespace {

constexpr std::string_view STANDARD_INPUT = "-";
constexpr std::string_view PRINTER_NAME = "LPT1";

// ---- Signals. A break ends the run at once with status 130: the files being written are
// only temporary files until they are complete, so removing those leaves nothing
// half-written, and every file finished before stays. SIGTERM, SIGHUP and SIGQUIT do the same
// and then end the program by the signal.

// A printer command gets what was printed so far, and does not outlive the program.
extern "C" void onBatchBreak(int) {
    removeLiveTemporaryFiles();
    endLivePrinterCommand();
    _exit(EXIT_BREAK);
}

extern "C" void onBatchFatalSignal(int number) {
    removeLiveTemporaryFiles();
    endLivePrinterCommand();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number); // delivered with the default action once this handler returns
}

void installBatchSignals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onBatchBreak;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = onBatchFatalSignal;
    for (const int number : {SIGTERM, SIGHUP, SIGQUIT})
        sigaction(number, &action, nullptr);
    // A printer FIFO whose reader has gone away must fail a write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

// ---- Devices.

// "-" as an input is standard input; every other name is the file of that name.
class BatchFileSystem : public FileSystem {
public:
    explicit BatchFileSystem(std::unique_ptr<FileSystem> files) : files_(std::move(files)) {}
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        if (name == STANDARD_INPUT)
            return openStandardInput();
        return files_->openForReading(name);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name) override {
        return files_->openForWriting(name);
    }
    bool isSameFile(const std::string& a, const std::string& b) override {
        return files_->isSameFile(a, b);
    }

private:
    std::unique_ptr<FileSystem> files_;
};

// Every question takes its answer from the options, so nothing ever reads a key.
class NoKeyboard : public Keyboard {
public:
    int readKey() override { throw AnswersOutOfStep("a key was asked for in batch mode"); }
    void discardTypeAhead() override {}
};

// The one place where the printer of a batch run is chosen.
std::unique_ptr<PrinterPort> batchPrinter(const BatchOptions& options) {
    return makePrinterPort(
        choosePrinterTarget(options.printer ? options.printer->c_str() : nullptr),
        PrinterMode::BATCH);
}

// ---- Failures.

bool isPrinterName(std::string_view device) {
    while (!device.empty() && device.back() == ' ')
        device.remove_suffix(1);
    return device == PRINTER_NAME;
}

// Only the printer raises these numbers; for the others the device it names tells.
bool isPrinterFailure(const RunError& failure, const TextIo& io) {
    switch (failure.errorNumber) {
    case err::DEVICE_TIMEOUT:
    case err::DEVICE_FAULT:
    case err::OUT_OF_PAPER:
    case err::DEVICE_UNAVAILABLE:
        return true;
    default:
        return isPrinterName(failure.deviceName) ||
               (failure.deviceName.empty() && isPrinterName(io.lastDeviceName));
    }
}

void writeStandardError(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// Channels still being written are dropped, so nothing half-written replaces an earlier file
// of that name; input channels are closed.
void dropOpenChannels(TextIo& io) noexcept {
    for (int channel = 1; channel <= MAX_CHANNEL; ++channel) {
        switch (io.channels[static_cast<std::size_t>(channel)].mode) {
        case ChannelMode::OUTPUT:
            discardChannel(io, channel);
            break;
        case ChannelMode::INPUT:
            try {
                closeChannel(io, channel);
            } catch (const RunError&) {
                discardChannel(io, channel); // an input loses nothing when its close fails
            }
            break;
        case ChannelMode::CLOSED:
            break;
        }
    }
}

// Batch mode's error trap: the failure's line on standard error, the files being written
// dropped, and the run ended; the continue question is never asked, and a printer that is
// not ready ends the run like any other failure.
class BatchFailureReport : public FailureHandler {
public:
    explicit BatchFailureReport(const BatchOptions& options) : options_(options) {}

    ResumePoint handle(RunState&, TextIo& io, const RunError& failure) override {
        report(failure,
               isPrinterFailure(failure, io) ? std::string(PRINTER_NAME) : io.lastFileName);
        dropOpenChannels(io);
        return ResumePoint::END_RUN;
    }

    void report(const RunError& failure, const std::string& name) {
        if (failed_)
            return; // the first failure ends the run; what follows is its consequence
        failed_ = true;
        writeStandardError(failureLine(failure, name, options_.limits, options_.merge));
    }

    bool failed() const { return failed_; }

private:
    const BatchOptions& options_;
    bool failed_ = false;
};

// Every file the options name for writing, checked before any input is read.
// The printer's file is refused here too, so that a run aimed at it fails before it has
// written anything, not after the reports.
bool outputsCanBeWritten(const BatchOptions& options, const TextIo& io,
                         BatchFailureReport& failures) {
    std::vector<std::string> outputs;
    if (options.textReport)
        outputs.push_back(*options.textReport);
    for (const ExportRequest& request : options.exports)
        if (request.fileName != STANDARD_OUTPUT_NAME)
            outputs.push_back(request.fileName);
    if (options.reportDataFile)
        outputs.push_back(options.outputFile);
    for (const std::string& name : outputs) {
        try {
            checkOutputCanBeWritten(name);
            refuseThePrintersFile(io, name);
        } catch (const RunError& failure) {
            failures.report(failure, name);
            return false;
        }
    }
    return true;
}

} // namespace

int runBatch(const BatchOptions& options) {
    installBatchSignals();
    BatchFailureReport failures(options);

    // Default-initialised: every member has its initialiser, and the record's line storage
    // (32 KiB, of which a run touches the first bytes) is not written through first.
    auto state = std::make_unique_for_overwrite<RunState>();
    state->stations = StationTable(static_cast<int>(options.limits.maxStations));
    state->counters.maxLogLines = static_cast<float>(options.limits.maxLines);
    state->counters.maxReportRecords = static_cast<float>(options.limits.maxRecords);
    auto io = std::make_unique<TextIo>();
    ScriptedAnswers answers(batchAnswers(options));
    NoKeyboard keyboard;
    io->answers = &answers;
    io->keyboard = &keyboard;
    io->display = nullptr; // nothing is drawn
    io->consoleSilent = true;
    BatchFileSystem files(makePosixFileSystem());
    io->files = &files;
    io->printer.port = batchPrinter(options);
    if (!outputsCanBeWritten(options, *io, failures))
        return EXIT_FAILED;

    RunOutputs outputs;
    outputs.exports = options.exports;
    outputs.source = {options.merge ? ExportSourceKind::MERGED : ExportSourceKind::LOG,
                      options.inputs};
    outputs.reportDataFile = options.reportDataFile;
    try {
        runAnalyser(*state, *io, &failures, &outputs);
    } catch (const RunError& failure) {
        // Closing the printer at the very end can still fail (a printer command's status).
        failures.report(failure, isPrinterFailure(failure, *io) ? std::string(PRINTER_NAME)
                                                                : io->lastFileName);
        dropOpenChannels(*io);
    } catch (const AnswersOutOfStep& fault) {
        dropOpenChannels(*io);
        writeStandardError(std::string("logtally: ") + fault.what() + "\n");
        return EXIT_FAILED;
    } catch (const BreakRequest&) {
        dropOpenChannels(*io);
        try {
            closeAll(*io);
        } catch (const RunError&) {
            // Nothing is left to commit.
        }
        return EXIT_BREAK;
    }
    return failures.failed() ? EXIT_FAILED : EXIT_DONE;
}

int runCommandLine(int argc, char* argv[]) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    switch (parsed.action) {
    case CommandAction::HELP:
    case CommandAction::VERSION: {
        const std::string text =
            parsed.action == CommandAction::HELP ? helpText(defaultPrinterTarget()) : versionText();
        const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        if (!written) {
            writeStandardError("logtally: standard output: write error\n");
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    }
    case CommandAction::USAGE_ERROR:
        writeStandardError("logtally: " + parsed.error + "\n" + TRY_HELP + "\n");
        return EXIT_USAGE;
    case CommandAction::BATCH:
        return runBatch(parsed.options);
    case CommandAction::DIALOGUE:
        break;
    }
    return EXIT_USAGE; // main() runs the dialogue itself and never asks for it here
}

} // namespace logtally::cli
