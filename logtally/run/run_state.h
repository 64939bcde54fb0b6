// The one record of run-wide state: file names, the up/downloads flag, the station table, the
// run counters and the reader states. It lives from program start to program end and is never
// cleared, not even when the error trap resumes the dialogue.
#pragma once

#include "logtally/log/log_record.h"
#include "logtally/stations/station_table.h"

#include <string>
#include <string_view>

namespace logtally {

struct RunCounters {
    float linesRead = 0;
    float dupeLines = 0;
    float systemStarts = 0;
    float localConnects = 0;
    float userConnects = 0;
    float timerRoutines = 0;
};

enum class OutputChoice { PRINTOUT, FILE, BOTH, NEITHER };
enum class ResumePoint { INPUT_CHOICE, OUTPUT_CHOICE, END_RUN };
enum class ReaderMode { SEEKING_START, IN_RECORDS };

struct RunState {
    std::string outputFileName;
    bool listUpDownloads = false;
    std::string inputFileName;
    std::string textReportFileName;
    StationTable stations;
    RunCounters counters;

    // Log reader and classification. The record holds the line accepted last, which is also
    // the line the next one is tested against for a repeat: one copy of each line serves both.
    // A failure that has a text of its own to show (the time-out, too many records), and a
    // line taken after the end of input, stand in for the record's text when the trap shows
    // it, without becoming the line before; the next line read ends the stand-in.
    LogRecord record;
    bool recordTextReplaced = false;
    std::string replacementText;
    bool endOfInput = false;
    std::string callSign; // the current call sign, also the name of a report record

    // Report reader.
    ReaderMode readerMode = ReaderMode::SEEKING_START;

    // The line accepted last ("Last record inputed" of the trap).
    std::string_view previousLine() const { return record.text; }
    // The text of the record in hand, as the trap shows it.
    std::string_view recordText() const {
        return recordTextReplaced ? std::string_view(replacementText) : record.text.view();
    }
    void replaceRecordText(std::string_view text) {
        replacementText.assign(text);
        recordTextReplaced = true;
    }
};

} // namespace logtally
