// The line editor and the answer prompt on arbitrary keys, from any cursor position and after
// a prompt of any length. Every time the editor waits for a key the cursor is on the screen
// (row 1-25, column 1-81); an answer is at most 255 bytes and holds no control code; the
// editor raises nothing but the break request (a RunError would mean it moved the cursor off
// the screen); once Enter is typed the cursor is at the start of a row; and unless the screen
// scrolled, the cells from where editing began show the line returned.
#include "fuzz/fuzz_check.h"

#include "logtally/textio/io/devices.h"
#include "logtally/textio/console/keyboard_prompt.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/console/screen.h"
#include "logtally/textio/text_io.h"

#include <string>

namespace {

using namespace logtally;

// Types the script and checks the screen each time a key is asked for; break once it is used.
class CheckingKeys : public Keyboard {
public:
    CheckingKeys(const Screen& screen, std::string_view script) : screen_{screen}, keys_{script} {}
    int readKey() override {
        FUZZ_CHECK(screen_.cursorRow() >= 1 && screen_.cursorRow() <= SCREEN_ROWS);
        FUZZ_CHECK(screen_.cursorColumn() >= 1 && screen_.cursorColumn() <= SCREEN_COLUMNS + 1);
        if (position_ >= keys_.size())
            return KEY_BREAK;
        return static_cast<unsigned char>(keys_[position_++]);
    }
    void discardTypeAhead() override { position_ = keys_.size(); }
    bool usedUp() const { return position_ >= keys_.size(); }

private:
    const Screen& screen_;
    std::string_view keys_;
    std::size_t position_ = 0;
};

constexpr unsigned char SCROLL_MARK = 0xFE;

// Cells counted from 0 at row 1, column 1; column 81 is the first cell of the next row.
std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1));
}

void checkShown(const Screen& screen, std::size_t start, const std::string& line) {
    const std::size_t end = static_cast<std::size_t>(SCREEN_ROWS * SCREEN_COLUMNS);
    for (std::size_t i = 0; i < line.size() && start + i < end; ++i) {
        const std::size_t cell = start + i;
        const int row = static_cast<int>(cell / SCREEN_COLUMNS) + 1;
        const int column = static_cast<int>(cell % SCREEN_COLUMNS) + 1;
        FUZZ_CHECK(screen.cell(row, column).ch == static_cast<unsigned char>(line[i]));
    }
}

void checkLine(const std::string& line, std::size_t limit) {
    FUZZ_CHECK(line.size() <= limit);
    for (const char c : line)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input{data, size};
    const std::uint8_t mode = input.takeByte();
    const int row = input.takeByte() % SCREEN_ROWS + 1;
    const int column = input.takeByte() % SCREEN_COLUMNS + 1;
    const std::size_t promptLength = input.takeByte() % 200;

    TextIo io;
    CheckingKeys keys{io.screen, input.rest()};
    io.keyboard = &keys;
    io.screen.moveCursor(row, column);
    const std::string prompt(promptLength, 'P');

    try {
        if (mode % 2 == 0) {
            // The prompt may leave the cursor in column 81, just past a filled row.
            io.screen.putText(prompt);
            const bool marked = io.screen.cursorRow() > 1;
            if (marked)
                io.screen.cellAt(1, 1).ch = SCROLL_MARK;
            const std::size_t start = cellIndex(io.screen.cursorRow(), io.screen.cursorColumn());
            const std::string line = editLine(io);
            checkLine(line, MAX_ANSWER_LENGTH);
            FUZZ_CHECK(io.screen.cursorColumn() == 1);
            // Unless the screen scrolled, the line stands on it from where editing began.
            if (marked && io.screen.cell(1, 1).ch == SCROLL_MARK)
                checkShown(io.screen, start, line);
        } else {
            // Several questions in a row, as the dialogue asks them, until the keys run out.
            for (;;) {
                const std::string answer = askAnswer(io, prompt);
                checkLine(answer, MAX_ANSWER_LENGTH);
                FUZZ_CHECK(io.screen.cursorColumn() == 1);
            }
        }
    } catch (const BreakRequest&) {
        FUZZ_CHECK(keys.usedUp());
    }
    return 0;
}
