// logtally: per-station statistics from a packet-radio BBS log, on an 80x25 console.
// main() only wires the real devices to the run flow; with arguments, the command line takes
// over (logtally/cli).

#include "logtally/cli/batch_run.h"
#include "logtally/run/run_flow.h"
#include "logtally/run/run_state.h"
#include "logtally/textio/console/terminal.h"
#include "logtally/textio/io/posix_devices.h"
#include "logtally/textio/io/printer_ports.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <csignal>
#include <memory>

namespace {

constexpr int BREAK_STATUS = 130;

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
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // Any argument makes it a batch run (or help, version, a usage error): no dialogue.
    if (argc > 1)
        return logtally::cli::runCommandLine(argc, argv);

    // A printer FIFO whose reader has gone away must fail a write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    auto state = std::make_unique<logtally::RunState>();
    auto io = std::make_unique<logtally::TextIo>();
    logtally::ConsoleSession console;
    io->display = &console.display();
    io->keyboard = &console.keyboard();
    auto files = logtally::makePosixFileSystem();
    io->files = files.get();
    io->printer.port = logtally::makePrinterPort(logtally::choosePrinterTarget(nullptr),
                                                 logtally::PrinterMode::DIALOGUE);

    int status = 0;
    try {
        status = logtally::runAnalyser(*state, *io);
    } catch (const logtally::BreakRequest&) {
        closeAfterBreak(*io);
        status = BREAK_STATUS;
    }
    console.finish(io->screen);
    return status;
}
