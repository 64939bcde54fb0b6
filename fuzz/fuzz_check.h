// What every fuzz target shares: a check that stops the run with a message when a property
// fails (an abort is what libFuzzer records as a crash and keeps the input of), whatever the
// build's NDEBUG says, and a reader that takes the fuzzer's bytes apart piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace logtally::fuzz {

[[noreturn]] inline void failCheck(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::logtally::fuzz::failCheck(#condition, __FILE__, __LINE__);                           \
    } while (false)

// The input as a sequence of small choices followed by a rest of bytes. Choices taken beyond
// the end are 0, so every input is a valid run.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_{reinterpret_cast<const char*>(data), size} {}

    std::uint8_t takeByte() {
        if (position_ >= bytes_.size())
            return 0;
        return static_cast<std::uint8_t>(bytes_[position_++]);
    }
    std::string_view rest() const { return bytes_.substr(position_); }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

} // namespace logtally::fuzz
