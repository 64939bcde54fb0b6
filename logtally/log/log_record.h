// The current log record and its fixed-column fields. Fields are cut from the line with the
// substring rules, so a short line gives short or empty fields, never padded ones.
#pragma once

#include "logtally/textio/forms/text.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

namespace logtally {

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

// The substring rule for a fixed-column field: up to width bytes from the column, fewer where
// the line ends first, none when it ends before the column. Without a branch: the log pass
// asks for a field or two of every line.
inline std::string_view lineField(std::string_view line, std::size_t column, std::size_t width) {
    const std::size_t from = column - 1;
    const std::size_t size = line.size();
    const std::size_t left = size > from ? size - from : 0;
    return {line.data() + from, left < width ? left : width};
}

// The fields of a log line that the pass looks at in every line, for a line wherever it lies.
inline std::string_view recordTypeOf(std::string_view line) {
    return lineField(line, 1, 1); // column 1
}
inline std::string_view codeOf(std::string_view line) {
    return lineField(line, 12, 2); // columns 12-13
}

struct LogRecord {
    LineText text; // the whole line without its line end

    // The fixed-column fields, views of the text: nothing is cut or copied when a line is
    // read, and a field is always that of the line in hand.
    std::string_view recordType() const { return recordTypeOf(text.view()); }
    std::string_view dayText() const { return lineField(text.view(), 6, 2); }     // columns 6-7
    std::string_view hourText() const { return lineField(text.view(), 8, 2); }    // columns 8-9
    std::string_view minuteText() const { return lineField(text.view(), 10, 2); } // columns 10-11
    std::string_view code() const { return codeOf(text.view()); }
};

} // namespace logtally
