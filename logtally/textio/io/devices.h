// The edges of the analyser: the display that shows the Screen, the keyboard, the file system
// and the printer port. Each is a small interface with one POSIX implementation and fakes for
// the tests. Implementations raise RunError with the program's error number (errno and device
// conditions are translated at this edge), a device failure naming its device in it.
#pragma once

#include "logtally/textio/io/key_codes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace logtally {

class Screen;

// Shows the Screen model. update() is called after console output during long work and may
// skip frames (at most about 30 a second); flush() shows the latest state at once (before a
// key is awaited and at the end).
class Display {
public:
    virtual ~Display() = default;
    virtual void update(Screen& screen) = 0;
    virtual void flush(Screen& screen) = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual int readKey() = 0;
    virtual void discardTypeAhead() = 0; // the keyboard buffer is emptied on break
};

// Answers that stand for typed ones (batch mode): each question asked gets the next answer
// as it is, without the line editor and without showing anything.
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    virtual std::string answer(std::string_view question) = 0;
};

// A file opened for reading. read() returns the number of bytes stored, 0 at the end.
class InputFile {
public:
    virtual ~InputFile() = default;
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// A file being written. Nothing is visible under the target name until commit(); discard()
// drops what was written and leaves an earlier file of that name as it was.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(const char* data, std::size_t size) = 0;
    virtual void commit() = 0;
    virtual void discard() noexcept = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<InputFile> openForReading(const std::string& name) = 0;
    virtual std::unique_ptr<OutputFile> openForWriting(const std::string& name) = 0;
    // Whether two names refer to the same file (an open channel holding it gives error 55).
    virtual bool isSameFile(const std::string& a, const std::string& b) = 0;
};

// The printer LPT1: opened at the first byte sent in the run. A job runs from the first byte
// to finishJob(); a printer command is one spooler job, started at its first byte and ended
// there, so the next byte starts a new job.
class PrinterPort {
public:
    virtual ~PrinterPort() = default;
    virtual void open() = 0;                                   // 24, 68 when it cannot be opened
    virtual void send(const char* data, std::size_t size) = 0; // 24, 25, 27, 57, 68
    // A printed report is written between these two, so that no other run's lines fall
    // inside it (a lock on a path printer: 24 when another run holds it too long).
    virtual void beginReport() {}
    virtual void endReport() noexcept {}
    // The job is complete: a printer command's input is closed and the command waited for
    // (25 when it fails, 24 when it does not end in time).
    virtual void finishJob() {}
    // The end of the run: a job still open is finished, its outcome no longer reported.
    virtual void close() noexcept = 0;
    // After a break: a job still open is ended without the usual wait for the command.
    virtual void closeAfterBreak() noexcept { close(); }
    // The file that stands for the printer, empty for a printer command: no channel may write
    // it, so nothing printed is ever overwritten.
    virtual std::string fileName() const { return {}; }
    // After send() failed: how many of its bytes the printer had taken before the failure.
    virtual std::size_t acceptedBeforeFailure() const noexcept { return 0; }
};

} // namespace logtally
