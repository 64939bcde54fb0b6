// The terminal keyboard's decoder: one key from the bytes a terminal sends.
#pragma once

#include <cstddef>

namespace logtally {

inline constexpr int KEY_IGNORED = -2; // F-keys, unknown sequences

struct DecodedKey {
    std::size_t used = 0;
    int code = KEY_IGNORED;
};

// Maps one key from the bytes of a terminal (escape sequences for arrows, Home, End, Insert,
// Delete...) to a line-editor code (key_codes.h); returns the number of bytes used, 0 when
// more are needed. At the end of the bytes (atEnd) a sequence broken off is dropped.
DecodedKey decodeTerminalKey(const unsigned char* bytes, std::size_t size, bool atEnd);

} // namespace logtally
