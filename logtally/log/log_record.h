// The current log record and its fixed-column fields. Fields are cut from the line with the
// substring rules, so a short line gives short or empty fields, never padded ones.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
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

struct LogRecord {
    std::string text;        // the whole line without its line end
    FieldText<1> recordType; // column 1
    FieldText<2> dayText;    // columns 6-7
    FieldText<2> hourText;   // columns 8-9
    FieldText<2> minuteText; // columns 10-11
    FieldText<2> code;       // columns 12-13
};

} // namespace logtally
