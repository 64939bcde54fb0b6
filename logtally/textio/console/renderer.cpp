// The renderer: a pure function from the frame a terminal shows to the next one. It writes
// only the cells that changed, moves the cursor with CUP only where the next changed cell is
// not where the terminal's cursor already stands, and sends SGR only when the colours change.
// Every cell byte goes out as the UTF-8 of its code page 437 character, so no byte of screen
// content ever reaches the terminal as a control code or the start of an escape sequence.
#include "logtally/textio/console/terminal.h"

#include <array>
#include <cstdint>

namespace logtally {
namespace {

// Code page 437 as Unicode code points. 0 shows as a blank, 1-31 and 127 as the symbols the
// PC's character generator draws for them, 255 as the no-break space.
constexpr std::array<char16_t, 256> CP437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

struct Utf8Char {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
};

constexpr Utf8Char encode(char16_t point) {
    Utf8Char out;
    const auto p = static_cast<unsigned>(point);
    if (p < 0x80) {
        out.bytes[0] = static_cast<char>(p);
        out.size = 1;
    } else if (p < 0x800) {
        out.bytes[0] = static_cast<char>(0xC0 | (p >> 6));
        out.bytes[1] = static_cast<char>(0x80 | (p & 0x3F));
        out.size = 2;
    } else {
        out.bytes[0] = static_cast<char>(0xE0 | (p >> 12));
        out.bytes[1] = static_cast<char>(0x80 | ((p >> 6) & 0x3F));
        out.bytes[2] = static_cast<char>(0x80 | (p & 0x3F));
        out.size = 3;
    }
    return out;
}

constexpr std::array<Utf8Char, 256> makeUtf8Table() {
    std::array<Utf8Char, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = encode(CP437[i]);
    return table;
}

constexpr std::array<Utf8Char, 256> CP437_UTF8 = makeUtf8Table();

// The attributes a terminal cell is drawn with; `known` is false when the terminal's current
// SGR state is not known (at the start of a frame).
struct Rendition {
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool known = false;
};

void appendNumber(std::string& out, int value) {
    char digits[12];
    int count = 0;
    auto v = static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (count > 0)
        out.push_back(digits[--count]);
}

void appendCursorMove(std::string& out, int row, int column) {
    out += "\x1b[";
    appendNumber(out, row);
    out.push_back(';');
    appendNumber(out, column);
    out.push_back('H');
}

// The PC palette numbers its colours blue-green-red (1 blue, 4 red, 6 brown), the terminal's
// red-green-blue (1 red, 4 blue, 3 yellow): the same eight hues in another order.
constexpr int TERMINAL_HUE[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foregroundSgr(int colour) {
    return colour < 8 ? 30 + TERMINAL_HUE[colour] : 90 + TERMINAL_HUE[colour - 8];
}
int backgroundSgr(int colour) {
    return 40 + TERMINAL_HUE[colour & 7];
}

void appendRendition(std::string& out, Rendition& current, const Cell& cell) {
    const bool all = !current.known;
    if (!all && current.foreground == cell.foreground && current.background == cell.background &&
        current.blink == cell.blink)
        return;
    out += "\x1b[";
    bool first = true;
    auto parameter = [&](int value) {
        if (!first)
            out.push_back(';');
        appendNumber(out, value);
        first = false;
    };
    if (all)
        parameter(0);
    if (all ? cell.blink : current.blink != cell.blink)
        parameter(cell.blink ? 5 : 25);
    if (all || current.foreground != cell.foreground)
        parameter(foregroundSgr(cell.foreground));
    if (all || current.background != cell.background)
        parameter(backgroundSgr(cell.background));
    out.push_back('m');
    current = {cell.foreground, cell.background, cell.blink, true};
}

// Shared by the difference and the full redraw: `shown` null means that nothing of what the
// terminal shows is known, so every cell that fits is drawn.
std::string render(const Screen* shown, const Screen& next, int rows, int columns) {
    std::string out;
    const int lastRow = rows < SCREEN_ROWS ? rows : SCREEN_ROWS;
    const int lastColumn = columns < SCREEN_COLUMNS ? columns : SCREEN_COLUMNS;
    if (lastRow < 1 || lastColumn < 1)
        return out;

    if (shown == nullptr)
        out += "\x1b[0m\x1b[H\x1b[2J";
    Rendition rendition;
    // Where the terminal's cursor stands now; row 0 when not known. After the last column of
    // the terminal its cursor waits for a wrap, so the next cell always needs a move.
    int cursorRow = 0;
    int cursorColumn = 0;
    bool drew = false;
    for (int row = 1; row <= lastRow; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            const Cell& cell = next.cell(row, column);
            if (shown != nullptr && shown->cell(row, column) == cell)
                continue;
            if (!drew) {
                out += "\x1b[?25l";
                drew = true;
            }
            if (cursorRow != row || cursorColumn != column)
                appendCursorMove(out, row, column);
            appendRendition(out, rendition, cell);
            const Utf8Char& ch = CP437_UTF8[cell.ch];
            out.append(ch.bytes.data(), ch.size);
            cursorRow = column < columns ? row : 0;
            cursorColumn = column + 1;
        }
    }
    if (rendition.known)
        out += "\x1b[0m";

    int targetRow = next.cursorRow();
    int targetColumn = next.cursorColumn() > SCREEN_COLUMNS ? SCREEN_COLUMNS : next.cursorColumn();
    if (targetRow > lastRow)
        targetRow = lastRow;
    if (targetColumn > lastColumn)
        targetColumn = lastColumn;
    const bool cursorMoved = shown == nullptr || shown->cursorRow() != next.cursorRow() ||
                             shown->cursorColumn() != next.cursorColumn();
    if (drew || cursorMoved) {
        if (cursorRow != targetRow || cursorColumn != targetColumn)
            appendCursorMove(out, targetRow, targetColumn);
    }
    if (drew || shown == nullptr)
        out += "\x1b[?25h";
    return out;
}

} // namespace

std::string_view cp437Utf8(unsigned char c) {
    const Utf8Char& ch = CP437_UTF8[c];
    return {ch.bytes.data(), ch.size};
}

std::string renderDiff(const Screen& shown, const Screen& next, int rows, int columns) {
    return render(&shown, next, rows, columns);
}

std::string renderFull(const Screen& next, int rows, int columns) {
    return render(nullptr, next, rows, columns);
}

} // namespace logtally
