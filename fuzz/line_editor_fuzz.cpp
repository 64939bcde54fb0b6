// The line editor and the answer prompt on arbitrary keys, from any cursor position and after
// a prompt of any length. Every time the editor waits for a key the cursor is on the screen
// (row 1-25, column 1-81); an answer is at most 255 bytes and holds no control code; the
// editor raises nothing but the break request (a RunError would mean it moved the cursor off
// the screen); and once Enter is typed the cursor is at the start of a row.
#include "fuzz/fuzz_check.h"

#include "logtally/textio/devices.h"
#include "logtally/textio/keyboard_prompt.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/screen.h"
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
            const std::string line = editLine(io);
            checkLine(line, MAX_ANSWER_LENGTH);
            FUZZ_CHECK(io.screen.cursorColumn() == 1);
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
