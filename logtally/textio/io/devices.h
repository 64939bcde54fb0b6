// The edges of the analyser: the display that shows the Screen, the keyboard, the file system
// and the printer port. Each is a small interface with one POSIX implementation and fakes for
// the tests. Implementations raise RunError with the program's error number (errno and device
// conditions are translated at this edge) and record the device name of device failures.
#pragma once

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

// Key codes as the line editor knows them (0Dh Enter, 08h Backspace, 1Dh Left, ...).
// KEY_BREAK stands for Ctrl+C and for the end of scripted input.
inline constexpr int KEY_BREAK = -1;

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

// The printer LPT1: opened at the first byte sent in the run.
class PrinterPort {
public:
    virtual ~PrinterPort() = default;
    virtual void open() = 0;                                   // 68 when it cannot be opened
    virtual void send(const char* data, std::size_t size) = 0; // 24, 25, 27, 57, 68
    virtual void close() noexcept = 0;
    // After send() failed: how many of its bytes the printer had taken before the failure.
    virtual std::size_t acceptedBeforeFailure() const noexcept { return 0; }
};

} // namespace logtally
