// In-memory stand-ins for the analyser's devices, for tests: a file system of named byte
// strings, a printer that records what it was sent, a keyboard that types a script. Each can
// be told to fail with a chosen error number, the way the real devices fail.
#pragma once

#include "logtally/textio/io/devices.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace logtally::testing {

// The error number a call raises, or -1 when it raises none.
template <typename Call> std::int16_t errorOf(Call&& call) {
    try {
        call();
    } catch (const RunError& e) {
        return e.errorNumber;
    }
    return -1;
}

// The failure a call raises whole (its text and device name too), or none.
template <typename Call> std::optional<RunError> failureOf(Call&& call) {
    try {
        call();
    } catch (const RunError& e) {
        return e;
    }
    return std::nullopt;
}

class MemoryFileSystem : public FileSystem {
public:
    std::map<std::string, std::string> files;
    // Fail the next open of this name with that error (reading or writing).
    std::map<std::string, std::int16_t> openFailures;
    // Fail a write once this many bytes of the file have been written.
    std::optional<std::pair<std::size_t, std::int16_t>> writeFailure;
    int commits = 0;
    int discards = 0;
    // The size of every OutputFile::write, in order, over all files written.
    std::vector<std::size_t> writeSizes;

    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        failIfAsked(name);
        auto found = files.find(name);
        if (found == files.end())
            throw RunError(err::FILE_NOT_FOUND);
        return std::make_unique<Reader>(found->second);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name) override {
        failIfAsked(name);
        return std::make_unique<Writer>(*this, name);
    }
    bool isSameFile(const std::string& a, const std::string& b) override { return a == b; }

private:
    void failIfAsked(const std::string& name) {
        auto failure = openFailures.find(name);
        if (failure != openFailures.end()) {
            const auto number = failure->second;
            openFailures.erase(failure);
            throw RunError(number);
        }
    }

    struct Reader : InputFile {
        explicit Reader(std::string bytes) : data(std::move(bytes)) {}
        std::size_t read(char* buffer, std::size_t size) override {
            const std::size_t n = std::min(size, data.size() - position);
            data.copy(buffer, n, position);
            position += n;
            return n;
        }
        std::string data;
        std::size_t position = 0;
    };

    struct Writer : OutputFile {
        Writer(MemoryFileSystem& owner, std::string target) : fs(owner), name(std::move(target)) {}
        void write(const char* bytes, std::size_t size) override {
            if (fs.writeFailure && pending.size() + size > fs.writeFailure->first) {
                const auto number = fs.writeFailure->second;
                fs.writeFailure.reset();
                throw RunError(number);
            }
            pending.append(bytes, size);
            fs.writeSizes.push_back(size);
        }
        void commit() override {
            fs.files[name] = pending;
            ++fs.commits;
        }
        void discard() noexcept override { ++fs.discards; }
        MemoryFileSystem& fs;
        std::string name;
        std::string pending;
    };
};

class RecordingPrinter : public PrinterPort {
public:
    // Everything the printer received, shared so a test keeps it after TextIo owns the port.
    std::shared_ptr<std::string> received = std::make_shared<std::string>();
    std::shared_ptr<int> opens = std::make_shared<int>(0);
    // When set, open() or send() fail with this number (and keep failing until cleared).
    std::shared_ptr<std::int16_t> failOpenWith = std::make_shared<std::int16_t>(0);
    std::shared_ptr<std::int16_t> failSendWith = std::make_shared<std::int16_t>(0);
    // A failing send still delivers this many of its bytes first, as a spooler whose pipe
    // fills part way through does.
    std::shared_ptr<std::size_t> acceptBeforeFailing = std::make_shared<std::size_t>(0);
    std::shared_ptr<int> sends = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::size_t>> sizes =
        std::make_shared<std::vector<std::size_t>>(); // of every send, failed ones included
    std::shared_ptr<int> closes = std::make_shared<int>(0);
    std::shared_ptr<int> closesAfterBreak = std::make_shared<int>(0);
    // Every job the printer finished, as received, and what each report brought.
    std::shared_ptr<std::vector<std::string>> jobs = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<std::string>> reports =
        std::make_shared<std::vector<std::string>>();
    std::shared_ptr<bool> inReport = std::make_shared<bool>(false);
    // When set, finishJob() fails with this number once.
    std::shared_ptr<std::int16_t> failFinishWith = std::make_shared<std::int16_t>(0);
    // The printer's file, as a path printer has one.
    std::shared_ptr<std::string> file = std::make_shared<std::string>();

    void open() override {
        if (*failOpenWith != 0)
            throw RunError(*failOpenWith);
        ++*opens;
    }
    void send(const char* data, std::size_t size) override {
        ++*sends;
        sizes->push_back(size);
        if (*failSendWith != 0) {
            *accepted = std::min(size, *acceptBeforeFailing);
            received->append(data, *accepted);
            throw RunError(*failSendWith);
        }
        received->append(data, size);
    }
    void beginReport() override {
        *inReport = true;
        *reportStart = received->size();
    }
    void endReport() noexcept override {
        if (*inReport)
            reports->push_back(received->substr(*reportStart));
        *inReport = false;
    }
    void finishJob() override {
        jobs->push_back(received->substr(*jobStart));
        *jobStart = received->size();
        if (*failFinishWith != 0) {
            const auto number = *failFinishWith;
            *failFinishWith = 0;
            throw RunError(number);
        }
    }
    void close() noexcept override { ++*closes; }
    void closeAfterBreak() noexcept override { ++*closesAfterBreak; }
    std::string fileName() const override { return *file; }
    std::size_t acceptedBeforeFailure() const noexcept override { return *accepted; }

private:
    std::shared_ptr<std::size_t> accepted = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::size_t> reportStart = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::size_t> jobStart = std::make_shared<std::size_t>(0);
};

// Counts what the statement layer asks of the display.
class CountingDisplay : public Display {
public:
    int updates = 0;
    int flushes = 0;
    void update(Screen&) override { ++updates; }
    void flush(Screen&) override { ++flushes; }
};

class ScriptedKeys : public Keyboard {
public:
    explicit ScriptedKeys(std::string script = {}) : keys(std::move(script)) {}
    // Types the bytes of the script; "\r" is Enter. Once the script is used up: break.
    int readKey() override {
        if (position >= keys.size())
            return KEY_BREAK;
        return static_cast<unsigned char>(keys[position++]);
    }
    void discardTypeAhead() override { position = keys.size(); }
    std::string keys;
    std::size_t position = 0;
};

// A TextIo wired to the fakes above; the fakes stay owned here.
struct FakeIo {
    MemoryFileSystem files;
    ScriptedKeys keys;
    RecordingPrinter printer;
    TextIo io;
    FakeIo() {
        io.files = &files;
        io.keyboard = &keys;
        io.printer.port = std::make_unique<RecordingPrinter>(printer);
    }
    // Sends the line still held and forgets everything the printer received so far.
    void forgetPrinted() {
        flushPrinter(io);
        printer.received->clear();
    }
    // What the printer has received once the line still held is sent too.
    std::string printed() {
        flushPrinter(io);
        return *printer.received;
    }
};

} // namespace logtally::testing
