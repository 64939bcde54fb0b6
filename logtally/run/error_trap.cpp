#include "logtally/run/error_trap.h"

#include "logtally/textio/console/keyboard_prompt.h"
#include "logtally/textio/forms/number_form.h"
#include "logtally/textio/forms/text.h"

#include <string_view>

namespace logtally {
namespace {

// The channels the trap closes: the input (or the data file being written) and the text report.
constexpr int TRAP_CHANNELS[] = {1, 2};

void writeLine(TextIo& io, std::string_view text) {
    writeItem(io, OutputTarget::console(), text);
    endLine(io, OutputTarget::console());
}

// The failures the trap names in words; nullptr for those it reports by number.
const char* namedMessage(std::int16_t number) {
    switch (number) {
    case err::OUT_OF_PAPER:
        return " PRINTER NOT AVAILABLE";
    case err::BAD_FILE_NUMBER:
        return " BAD FILE NUMBER ";
    case err::FILE_NOT_FOUND:
        return " FILE NOT FOUND ";
    case err::BAD_FILE_MODE:
        return " BAD FILE MODE ";
    case err::FILE_ALREADY_OPEN:
        return " FILE ALREADY OPEN ";
    case err::DEVICE_IO_ERROR:
        return " DEVICE IN/OUT ERROR ";
    case err::DEVICE_UNAVAILABLE:
        return " DEVICE UNAVAILABLE ";
    default:
        return nullptr;
    }
}

void writeCause(TextIo& io, std::int16_t number) {
    if (number == err::TABLE_FULL) {
        writeLine(io, "YOU HAVE OVER 500 STATIONS TO REPORT. TRY EDITING THE STATUS REPORT INPUT");
        writeLine(io, "TO CUT DOWN ON GARBAGE LINES OR EXTRA USERS YOU MAY NOT NEED. ELSE SPLIT");
        writeLine(io,
                  "THE REPORT UP INTO SECTIONS. IF USING LOG INPUT, NEXT TIME USE A SMALLER LOG!");
        return;
    }
    if (const char* message = namedMessage(number)) {
        writeLine(io, message);
        return;
    }
    const OutputTarget console = OutputTarget::console();
    writeItem(io, console, " CAUSE NOT KNOWN, ERROR NUMBER IS ");
    writeItem(io, console, formatInteger(number));
    endLine(io, console);
    writeItem(io, console, " DEVICE NAME IS ");
    writeItem(io, console, io.lastDeviceName);
    endLine(io, console);
}

// Input channels are closed. A channel still being written when a failure arrives holds an
// unfinished file (its own write may be what failed), so it is dropped and an earlier file of
// that name stays as it was.
void closeTrapChannels(TextIo& io) {
    for (int channel : TRAP_CHANNELS) {
        switch (io.channels[static_cast<std::size_t>(channel)].mode) {
        case ChannelMode::OUTPUT:
            discardChannel(io, channel);
            break;
        case ChannelMode::INPUT:
            closeChannel(io, channel);
            break;
        case ChannelMode::CLOSED:
            break;
        }
    }
}

} // namespace

ResumePoint handleFailure(RunState& state, TextIo& io, const RunError& failure) {
    // The device a failure names is the run's last device failure from now on: a later failure
    // that names none (a data file ending inside a record) still shows it.
    if (!failure.deviceName.empty())
        io.lastDeviceName = failure.deviceName;
    // A failure's own text (the time-out, too many records) becomes the current line's text:
    // it stands in for the record until the log reader takes the next line, so a later failure
    // before that shows it too.
    if (!failure.text.empty())
        state.log.replaceRecordText(failure.text);
    const OutputTarget console = OutputTarget::console();
    io.screen.soundBell();
    endLine(io, console);
    writeItem(io, console, "Last record inputed -->");
    writeItem(io, console, state.previousLine());
    writeItem(io, console, "<--");
    endLine(io, console);
    writeLine(io, "THE FOLLOWING RECORD HAS AN ERROR IN IT......");
    writeItem(io, console, state.callSign);
    writeItem(io, console, state.recordText());
    endLine(io, console);
    writeLine(io, "CAUTION - If records have been read in from a defective file");
    writeLine(io, "          calculations could be incorrect.");

    if (failure.errorNumber == err::DEVICE_TIMEOUT) {
        // The printer may just need switching on: straight back to the output question, with
        // the channels as they are.
        writeLine(io, " LPT1: OUT OF PAPER OR NOT TURNED ON ");
        endLine(io, console);
        return ResumePoint::OUTPUT_CHOICE;
    }
    writeCause(io, failure.errorNumber);

    const std::string answer =
        askAnswer(io, "AN ERROR HAS OCCURRED. DO YOU WISH TO CONTINUE? (Y/N)");
    closeTrapChannels(io);
    if (toUpperCase(answer) == "N")
        return ResumePoint::END_RUN;
    io.screen.clearScreen();
    return ResumePoint::INPUT_CHOICE;
}

} // namespace logtally
