// Reading from input channels: data-file items, whole log lines and the end-of-file test,
// with the inline fast path that the log pass takes for nearly every line.
#pragma once

#include "logtally/textio/forms/text.h"
#include "logtally/textio/text_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace logtally {

bool atEndOfFile(TextIo& io, int channel);
std::string readTextItem(TextIo& io, int channel);
float readNumberItem(TextIo& io, int channel);
void readWholeLine(TextIo& io, int channel, std::string& line); // reuses line's storage
// The two bytes that end a line: CR LF, a lone CR, a lone LF and LF CR each end one line
// (or one unquoted item), the pairs taken left to right. Two bytes are one pair exactly
// when they are CR and LF in either order, which is when they differ in these bits.
inline constexpr char LINE_END_CR = '\r';
inline constexpr char LINE_END_LF = '\n';
inline constexpr char LINE_END_PAIR_BITS = LINE_END_CR ^ LINE_END_LF;

inline bool isLineEndPair(char first, char second) {
    return (first ^ second) == LINE_END_PAIR_BITS;
}

// The first CR or LF of the size bytes at from, or null; INPUT_READ_AHEAD bytes from from may
// be read whatever size is. A log line is shorter than the block, so it is found without a
// loop.
inline const char* findLineEnd(const char* from, std::size_t size) {
#if defined(__SSE2__)
    static_assert(INPUT_READ_AHEAD == 64, "the block is four 16-byte words");
    const __m128i cr = _mm_set1_epi8(LINE_END_CR);
    const __m128i lf = _mm_set1_epi8(LINE_END_LF);
    const auto maskOf = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    std::uint64_t found = 0;
    for (unsigned word = 0; word < 4; ++word)
        found |= static_cast<std::uint64_t>(maskOf(from + 16 * word)) << (16 * word);
    if (size < INPUT_READ_AHEAD)
        found &= (std::uint64_t{1} << size) - 1;
    if (found != 0)
        return from + __builtin_ctzll(found);
    // A long line: on 16 bytes at a time, the last word allowed to reach into the read-ahead.
    for (std::size_t offset = INPUT_READ_AHEAD; offset < size; offset += 16) {
        unsigned mask = maskOf(from + offset);
        if (size - offset < 16)
            mask &= (1U << (size - offset)) - 1;
        if (mask != 0)
            return from + offset + static_cast<unsigned>(__builtin_ctz(mask));
    }
    return nullptr;
#else
    for (const char* at = from; at != from + size; ++at)
        if (*at == LINE_END_CR || *at == LINE_END_LF)
            return at;
    return nullptr;
#endif
}

// The common case of readWholeLine without a copy: when the next line lies whole in the
// channel's buffer together with the byte after its line end, not cut to the text limit, it
// is consumed and line views it until the next read of the channel. Otherwise nothing is
// consumed and false is returned; atEndOfFile and readWholeLine then take the line the general
// way. Inline: the log pass calls it for every line.
inline bool takeBufferedLine(TextIo& io, int channel, std::string_view& line) {
    if (channel < 1 || channel > MAX_CHANNEL)
        return false;
    Channel& ch = io.channels[static_cast<std::size_t>(channel)];
    if (ch.mode != ChannelMode::INPUT || ch.position >= ch.filled)
        return false;
    const char* const from = ch.buffer.data() + ch.position;
    const std::size_t left = ch.filled - ch.position;
    const char* const end = findLineEnd(from, left);
    if (end == nullptr)
        return false;
    const auto length = static_cast<std::size_t>(end - from);
    // A line end at the buffer's end may yet be paired by the first byte of the next chunk:
    // that goes the general way, as does a line past the text limit.
    if (length + 1 >= left || length > MAX_TEXT_LENGTH)
        return false;
    line = std::string_view(from, length);
    ch.position += length + 1 + static_cast<std::size_t>(isLineEndPair(end[0], end[1]));
    return true;
}

} // namespace logtally
