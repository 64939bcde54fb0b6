// Reading from input channels: data-file items, whole log lines and the end-of-file test,
// with the inline fast path that the log pass takes for nearly every line.
#pragma once

#include "logtally/textio/forms/text.h"
#include "logtally/textio/text_io.h"

#include <bit>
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

// Line-end bytes as bits from the lowest, one for each byte looked at: all of them, and the
// CR bytes apart.
struct LineEndMasks {
    std::uint64_t any = 0;
    std::uint64_t cr = 0;

    // The line ends at which a pair of two bytes begins, as far as the masks reach.
    std::uint64_t pairStarts() const {
        const std::uint64_t lf = any & ~cr;
        return (cr & lf >> 1) | (lf & cr >> 1);
    }
};

// The masks of the first 16 * WORDS bytes at from: the whole read-ahead block unless fewer are
// asked for.
template <unsigned WORDS = INPUT_READ_AHEAD / 16>
inline LineEndMasks lineEndMasks(const char* from) {
    static_assert(INPUT_READ_AHEAD == 64, "one bit of a word for each byte of the block");
    static_assert(WORDS >= 1 && 16 * WORDS <= INPUT_READ_AHEAD, "bytes the block may read");
    LineEndMasks masks;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(LINE_END_CR);
    const __m128i lf = _mm_set1_epi8(LINE_END_LF);
    for (unsigned word = 0; word < WORDS; ++word) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * word));
        const __m128i crHits = _mm_cmpeq_epi8(bytes, cr);
        const __m128i hits = _mm_or_si128(crHits, _mm_cmpeq_epi8(bytes, lf));
        const unsigned shift = 16 * word;
        masks.any |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                     << shift;
        masks.cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(crHits)))
                    << shift;
    }
#else
    for (unsigned i = 0; i < 16 * WORDS; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (from[i] == LINE_END_CR)
            masks.cr |= bit;
        if (from[i] == LINE_END_CR || from[i] == LINE_END_LF)
            masks.any |= bit;
    }
#endif
    return masks;
}

// The CR and LF bytes among the INPUT_READ_AHEAD bytes at from, as bits from the lowest (the
// CR mask, not asked for, is never worked out).
inline std::uint64_t lineEndBits(const char* from) {
    return lineEndMasks(from).any;
}

// The first CR or LF of the size bytes at from, or null; INPUT_READ_AHEAD bytes from from may
// be read whatever size is. A log line is shorter than the block, so it is found without a
// loop.
inline const char* findLineEnd(const char* from, std::size_t size) {
    std::uint64_t found = lineEndBits(from);
    if (size < INPUT_READ_AHEAD)
        found &= (std::uint64_t{1} << size) - 1;
    if (found != 0)
        return from + std::countr_zero(found);
    // A long line: a block at a time, the last allowed to reach into the read-ahead.
    for (std::size_t offset = INPUT_READ_AHEAD; offset < size; offset += INPUT_READ_AHEAD) {
        found = lineEndBits(from + offset);
        if (size - offset < INPUT_READ_AHEAD)
            found &= (std::uint64_t{1} << (size - offset)) - 1;
        if (found != 0)
            return from + offset + std::countr_zero(found);
    }
    return nullptr;
}

// The lines that lie whole in an input channel's buffer, taken one after another. The read
// position is held here, where the compiler can keep it in a register, and goes back to the
// channel only with handBack: a loop that copies each line into a record of chars (which may
// alias anything) would otherwise store and load it again for every line. Nothing else may
// read the channel until the position is handed back.
class BufferedLines {
public:
    // Nothing to take unless the channel is open for input.
    BufferedLines(TextIo& io, int channel) {
        if (channel < 1 || channel > MAX_CHANNEL)
            return;
        Channel& ch = io.channels[static_cast<std::size_t>(channel)];
        if (ch.mode != ChannelMode::INPUT)
            return;
        channel_ = &ch;
        base_ = ch.buffer.data();
        at_ = base_ + ch.position;
        end_ = base_ + ch.filled;
    }

    // When the next line lies whole in the buffer together with the byte after its line end,
    // not cut to the text limit, it is consumed and line views it until the buffer is read
    // again. Otherwise nothing is consumed and false is returned; atEndOfFile and readWholeLine
    // then take the line the general way, once the position is handed back.
    bool take(std::string_view& line) {
        if (at_ >= end_)
            return false;
        const auto left = static_cast<std::size_t>(end_ - at_);
        // The read-ahead after the buffered bytes holds line ends (see refill), so a line end
        // is found within the first look whenever the buffer ends within it: then the bits need no
        // cut to the bytes left, as a line end at or past the buffer's end fails the test below.
        const LineEndMasks ends = lineEndMasks<FIRST_LOOK_WORDS>(at_);
        // The last byte of the first look is left out: the byte after it, which may pair with
        // it, is not in the masks.
        const std::uint64_t found = ends.any & FIRST_LOOK_ENDS;
        std::size_t length = 0;
        std::size_t endSize = 1;
        if (found != 0) {
            length = static_cast<std::size_t>(std::countr_zero(found));
            endSize += static_cast<std::size_t>(ends.pairStarts() >> length & 1U);
        } else {
            const char* lineEnd = findLineEnd(at_, left);
            if (lineEnd == nullptr || static_cast<std::size_t>(lineEnd - at_) > MAX_TEXT_LENGTH)
                return false;
            length = static_cast<std::size_t>(lineEnd - at_);
            endSize += static_cast<std::size_t>(isLineEndPair(lineEnd[0], lineEnd[1]));
        }
        // A line end at the buffer's end may yet be paired by the first byte of the next
        // chunk: that goes the general way, as does a line past the text limit.
        if (length + 1 >= left)
            return false;
        line = std::string_view(at_, length);
        at_ += length + endSize;
        return true;
    }

    void handBack() const {
        if (channel_ != nullptr)
            channel_->position = static_cast<std::size_t>(at_ - base_);
    }

private:
    // A log line is seldom longer than 47 bytes: the first look takes in 48, and a longer
    // line is searched again from its start.
    static constexpr unsigned FIRST_LOOK_WORDS = 3;
    static constexpr std::uint64_t FIRST_LOOK_ENDS =
        (std::uint64_t{1} << (16 * FIRST_LOOK_WORDS - 1)) - 1;

    Channel* channel_ = nullptr;
    const char* base_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
};

// One line the way of BufferedLines, for a reader that goes back to the channel after each.
inline bool takeBufferedLine(TextIo& io, int channel, std::string_view& line) {
    BufferedLines lines(io, channel);
    const bool taken = lines.take(line);
    lines.handBack();
    return taken;
}

} // namespace logtally
