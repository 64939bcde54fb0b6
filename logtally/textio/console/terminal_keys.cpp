// Keys from the bytes of a terminal: escape sequences for arrows, Home, End, Insert, Delete and
// their Control forms become the console's key codes; function keys and anything unknown are
// dropped whole.
#include "logtally/textio/console/terminal_keys.h"

#include "logtally/textio/io/key_codes.h"

namespace logtally {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr std::size_t MAX_SEQUENCE = 32; // longer "sequences" are junk and dropped whole

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4).
bool withControl(int modifier) {
    return modifier > 1 && ((modifier - 1) & 4) != 0;
}

int finalKey(unsigned char final, int first, int modifier) {
    const bool control = withControl(modifier);
    switch (final) {
    case 'C':
        return control ? KEY_WORD_RIGHT : KEY_RIGHT;
    case 'D':
        return control ? KEY_WORD_LEFT : KEY_LEFT;
    case 'c': // rxvt Ctrl+Right, Ctrl+Left
        return KEY_WORD_RIGHT;
    case 'd':
        return KEY_WORD_LEFT;
    case 'H':
        return KEY_HOME;
    case 'F':
        return control ? KEY_ERASE_TO_END : KEY_END;
    case '~':
    case '^': // rxvt: the same numbers with Ctrl held
        switch (first) {
        case 1:
        case 7:
            return KEY_HOME;
        case 4:
        case 8:
            return control || final == '^' ? KEY_ERASE_TO_END : KEY_END;
        case 2:
            return KEY_INSERT;
        case 3:
            return KEY_DELETE;
        default:
            return KEY_IGNORED;
        }
    default:
        return KEY_IGNORED;
    }
}

DecodedKey decodeCsi(const unsigned char* bytes, std::size_t size, bool atEnd) {
    std::size_t i = 2;
    // The Linux console's F1-F5: ESC [ [ letter.
    if (i < size && bytes[i] == '[') {
        if (i + 1 < size)
            return {i + 2, KEY_IGNORED};
        return atEnd ? DecodedKey{size, KEY_IGNORED} : DecodedKey{0, KEY_IGNORED};
    }
    int numbers[2] = {1, 1};
    int index = 0;
    bool plain = true; // only digits and semicolons: a sequence we may know
    bool digits = false;
    int value = 0;
    for (; i < size && i < MAX_SEQUENCE; ++i) {
        const unsigned char b = bytes[i];
        if (b >= '0' && b <= '9') {
            value = value < 1000 ? value * 10 + (b - '0') : value;
            digits = true;
        } else if (b == ';') {
            if (index < 2 && digits)
                numbers[index] = value;
            ++index;
            value = 0;
            digits = false;
        } else if (b >= 0x20 && b <= 0x3F) {
            plain = false;
        } else {
            break;
        }
    }
    if (i >= MAX_SEQUENCE)
        return {i, KEY_IGNORED};
    if (i == size)
        return atEnd ? DecodedKey{size, KEY_IGNORED} : DecodedKey{0, KEY_IGNORED};
    const unsigned char final = bytes[i];
    if (final < 0x40 || final > 0x7E)
        return {i, KEY_IGNORED}; // broken off: the byte that broke it is a key of its own
    if (index < 2 && digits)
        numbers[index] = value;
    if (!plain || index > 1)
        return {i + 1, KEY_IGNORED};
    return {i + 1, finalKey(final, numbers[0], numbers[1])};
}

} // namespace

DecodedKey decodeTerminalKey(const unsigned char* bytes, std::size_t size, bool atEnd) {
    if (size == 0)
        return {0, KEY_IGNORED};
    const unsigned char first = bytes[0];
    if (first != ESC) {
        if (first == 0x7F || first == 0x08)
            return {1, KEY_BACKSPACE};
        return {1, first};
    }
    if (size == 1)
        return atEnd ? DecodedKey{1, KEY_ERASE_LINE} : DecodedKey{0, KEY_IGNORED};
    const unsigned char second = bytes[1];
    if (second == '[')
        return decodeCsi(bytes, size, atEnd);
    if (second == 'O') {
        if (size < 3)
            return atEnd ? DecodedKey{size, KEY_IGNORED} : DecodedKey{0, KEY_IGNORED};
        return {3, finalKey(bytes[2], 1, 1)};
    }
    if (second == ESC)
        return {1, KEY_ERASE_LINE}; // Escape typed twice: the second one is decoded afresh
    return {2, KEY_IGNORED};        // Alt with a key
}

} // namespace logtally
