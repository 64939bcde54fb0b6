// logtally: per-station statistics from a packet-radio BBS log, on an 80x25 console.
// main() only wires the real devices to the run flow; with arguments, the command line takes
// over (logtally/cli).

#include "logtally/cli/batch_run.h"
#include "logtally/run/run_flow.h"
#include "logtally/run/run_state.h"
#include "logtally/textio/console/terminal.h"
#include "logtally/textio/io/posix_devices.h"
#include "logtally/textio/io/printer_ports.h"
#include "logtally/textio/io/process.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int BREAK_STATUS = 130;

// A break that came during work, not at a question, is shown where the work left the
// cursor: on a line of its own, as the line editor shows it.
void showBreak(logtally::TextIo& io) {
    if (io.screen.cursorColumn() > 1)
        io.screen.newLine();
    io.screen.putText("*Break*");
    io.screen.newLine();
}

// After a break nothing half-written may replace an earlier file: channels still being
// written are dropped, the rest (input, printer) closed. A printer job is submitted as far as
// it got, and a printer command that does not end soon is ended.
void closeAfterBreak(logtally::TextIo& io) {
    logtally::closePrinterAfterBreak(io);
    for (int channel = 1; channel <= logtally::MAX_CHANNEL; ++channel)
        if (io.channels[static_cast<std::size_t>(channel)].mode == logtally::ChannelMode::OUTPUT)
            logtally::discardChannel(io, channel);
    try {
        logtally::closeAll(io);
    } catch (const logtally::RunError&) {
        // Nothing is left to commit; a failing close of an input file loses nothing.
    } catch (const logtally::BreakRequest&) {
        // A second break while the printer is closed: the program is ending already.
    }
}

} // namespace

int main(int argc, char* argv[]) {
    logtally::reserveStandardDescriptors();
    // Any argument makes it a batch run (or help, version, a usage error): no dialogue.
    if (argc > 1)
        return logtally::cli::runCommandLine(argc, argv);

    // A printer FIFO whose reader has gone away must fail a write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    logtally::installSignalHandlers();

    // Default-initialised: every member has its initialiser, and the record's line storage
    // (32 KiB, of which a run touches the first bytes) is not written through first.
    auto state = std::make_unique_for_overwrite<logtally::RunState>();
    auto io = std::make_unique<logtally::TextIo>();
    logtally::ConsoleSession console;
    io->display = &console.display();
    io->keyboard = &console.keyboard();
    auto files = logtally::makePosixFileSystem();
    io->files = files.get();
    io->printer.port = logtally::makePrinterPort(logtally::choosePrinterTarget(nullptr),
                                                 logtally::PrinterMode::DIALOGUE);
    console.attach(io->screen);

    int status = 0;
    try {
        status = logtally::runAnalyser(*state, *io);
    } catch (const logtally::BreakRequest& request) {
        if (!request.shown)
            showBreak(*io);
        io->keyboard->discardTypeAhead();
        closeAfterBreak(*io);
        status = BREAK_STATUS;
    }
    if (!console.finish(io->screen)) {
        // The screen is the scripted run's only output: a run whose output is lost failed.
        std::fprintf(stderr, "logtally: standard output: %s\n", std::strerror(errno));
        if (status == 0)
            status = 1;
    }
    return status;
}
