// The current log record and its fixed-column fields. Fields are cut from the line with the
// substring rules, so a short line gives short or empty fields, never padded ones.
#pragma once

#include "logtally/textio/text.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

namespace logtally {

// A text field of at most N bytes held in place. Every log line is cut into these, so a
// field is a byte or two copied, never a string operation; it reads as a string_view and
// compares exactly, like any other text.
template <std::size_t N> class FieldText {
public:
    FieldText() = default;
    FieldText(std::string_view value) { assign(value); } // NOLINT: a field is a text

    void assign(std::string_view value) {
        assert(value.size() <= N && "a field is cut to its width before it is stored");
        size_ = static_cast<std::uint8_t>(value.size());
        for (std::size_t i = 0; i < value.size(); ++i)
            bytes_[i] = value[i];
    }
    // The field at its full width: N bytes, copied without a loop.
    void assignFull(const char* from) {
        std::memcpy(bytes_.data(), from, N);
        size_ = static_cast<std::uint8_t>(N);
    }
    FieldText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }

    std::string_view view() const { return {bytes_.data(), size_}; }
    operator std::string_view() const { return view(); } // NOLINT: a field is a text
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool operator==(std::string_view other) const { return view() == other; }
    bool operator==(const FieldText& other) const { return view() == other.view(); }

private:
    std::array<char, N> bytes_{};
    std::uint8_t size_ = 0;
};

// The text of a log line, held in place at its largest size, MAX_TEXT_LENGTH bytes: a line is
// copied in without an allocation and, when the caller can offer a whole block of bytes to
// read, as one block of fixed size whatever the line's length.
class LineText {
public:
    static constexpr std::size_t BLOCK_SIZE = 64;

    LineText() = default;
    LineText(std::string_view value) { assign(value); } // NOLINT: a line is a text
    // Only the bytes of the line are copied: the rest of the block is never read.
    LineText(const LineText& other) { assign(other.view()); }
    LineText& operator=(const LineText& other) {
        if (this != &other)
            assign(other.view());
        return *this;
    }

    void assign(std::string_view value) {
        assert(value.size() <= MAX_TEXT_LENGTH &&
               "a line is cut to the text limit before it is stored");
        std::memcpy(bytes_.data(), value.data(), value.size());
        size_ = value.size();
    }
    // A line of at most BLOCK_SIZE bytes at from, where BLOCK_SIZE bytes may be read.
    void assignFromBlock(const char* from, std::size_t size) {
        assert(size <= BLOCK_SIZE);
        std::memcpy(bytes_.data(), from, BLOCK_SIZE);
        size_ = size;
    }
    LineText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }

    std::string_view view() const { return {bytes_.data(), size_}; }
    operator std::string_view() const { return view(); } // NOLINT: a line is a text
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool operator==(std::string_view other) const { return view() == other; }
    bool operator==(const LineText& other) const { return view() == other.view(); }
    friend std::ostream& operator<<(std::ostream& out, const LineText& text) {
        return out << text.view();
    }

private:
    std::array<char, MAX_TEXT_LENGTH> bytes_;
    std::size_t size_ = 0;
};

struct LogRecord {
    LineText text;           // the whole line without its line end
    FieldText<1> recordType; // column 1
    FieldText<2> dayText;    // columns 6-7
    FieldText<2> hourText;   // columns 8-9
    FieldText<2> minuteText; // columns 10-11
    FieldText<2> code;       // columns 12-13
};

} // namespace logtally
