#include "logtally/textio/console/keyboard_prompt.h"

#include "logtally/textio/run_error.h"

namespace logtally {
namespace {

constexpr std::size_t TAB_STEP = 8;
constexpr std::string_view KEY_LABEL_LINE =
    "F1      F2      F3      F4      F5      F6      F7      F8      F9      F10";

bool isWordCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isItemSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// One line typed on the console. The line is kept as text with a cursor index; its
// characters stand on the screen from the cell where editing began, running on over as many
// rows as they need. Every change redraws the cells from the first one it touched, so the
// screen always shows the line as it is.
class LineEditor {
public:
    explicit LineEditor(TextIo& io) : io_(io), screen_(io.screen) {
        // A prompt that filled its row leaves the cursor beyond the last column; the typed
        // line begins on the next row.
        if (screen_.cursorColumn() > SCREEN_COLUMNS)
            screen_.newLine();
        startRow_ = screen_.cursorRow();
        startColumn_ = screen_.cursorColumn();
        line_.reserve(MAX_ANSWER_LENGTH);
    }

    std::string run() {
        for (;;) {
            if (io_.display != nullptr)
                io_.display->flush(screen_);
            const int key = io_.keyboard->readKey();
            if (key == KEY_ENTER) {
                goBelowLine();
                return line_;
            }
            if (key == KEY_CTRL_C || key == KEY_BREAK) {
                io_.keyboard->discardTypeAhead();
                goBelowLine();
                screen_.putText("*Break*");
                screen_.newLine();
                if (io_.display != nullptr)
                    io_.display->flush(screen_);
                BreakRequest request;
                request.shown = true;
                throw request;
            }
            apply(key);
            placeCursor();
        }
    }

private:
    void apply(int key) {
        const std::size_t oldSize = line_.size();
        switch (key) {
        case KEY_BACKSPACE:
            if (cursor_ > 0) {
                --cursor_;
                line_.erase(cursor_, 1);
            } else if (!line_.empty()) {
                line_.erase(0, 1);
            }
            redraw(cursor_, oldSize);
            break;
        case KEY_DELETE:
            if (cursor_ < line_.size()) {
                line_.erase(cursor_, 1);
                redraw(cursor_, oldSize);
            }
            break;
        case KEY_LEFT:
            insert_ = false;
            if (cursor_ > 0)
                --cursor_;
            break;
        case KEY_RIGHT:
            insert_ = false;
            if (cursor_ < line_.size()) {
                ++cursor_;
            } else if (line_.size() < MAX_ANSWER_LENGTH) {
                line_.push_back(' ');
                ++cursor_;
                redraw(oldSize, oldSize);
            } else {
                screen_.soundBell();
            }
            break;
        case KEY_HOME:
            insert_ = false;
            cursor_ = 0;
            break;
        case KEY_END:
            insert_ = false;
            cursor_ = line_.size();
            break;
        case KEY_WORD_LEFT:
            insert_ = false;
            while (cursor_ > 0 && !isWordCharacter(byteAt(cursor_ - 1)))
                --cursor_;
            while (cursor_ > 0 && isWordCharacter(byteAt(cursor_ - 1)))
                --cursor_;
            break;
        case KEY_WORD_RIGHT:
            insert_ = false;
            while (cursor_ < line_.size() && isWordCharacter(byteAt(cursor_)))
                ++cursor_;
            while (cursor_ < line_.size() && !isWordCharacter(byteAt(cursor_)))
                ++cursor_;
            break;
        case KEY_ERASE_TO_END:
            insert_ = false;
            line_.resize(cursor_);
            redraw(cursor_, oldSize);
            break;
        case KEY_ERASE_LINE:
            insert_ = false;
            line_.clear();
            cursor_ = 0;
            redraw(0, oldSize);
            break;
        case KEY_TAB: {
            const std::size_t blanks = TAB_STEP - cursor_ % TAB_STEP;
            for (std::size_t i = 0; i < blanks; ++i)
                if (!type(' '))
                    break;
            break;
        }
        case KEY_INSERT:
            insert_ = !insert_;
            break;
        case KEY_LINE_FEED:
            insert_ = false;
            break;
        case KEY_LABELS:
            screen_.keyLabelsShown = !screen_.keyLabelsShown;
            drawKeyLabels();
            break;
        default:
            if (key >= 0x20 && key <= 0xFF)
                type(static_cast<unsigned char>(key));
            else if (key >= 0 && key < 0x20)
                screen_.soundBell();
            break;
        }
    }

    // The function-key label line on the bottom row, outside the scrolling area; switched off,
    // the row is blank again. The caller puts the cursor back on the line.
    void drawKeyLabels() {
        screen_.moveCursor(SCREEN_ROWS, 1);
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const auto index = static_cast<std::size_t>(column - 1);
            const bool label = screen_.keyLabelsShown && index < KEY_LABEL_LINE.size();
            screen_.putByte(label ? static_cast<unsigned char>(KEY_LABEL_LINE[index]) : ' ');
        }
    }

    unsigned char byteAt(std::size_t i) const { return static_cast<unsigned char>(line_[i]); }

    // A character typed at the cursor: it replaces the one under the cursor, or is inserted
    // in insert mode and at the end. False (and the bell) when the line is full.
    bool type(unsigned char c) {
        const std::size_t oldSize = line_.size();
        if (insert_ || cursor_ == line_.size()) {
            if (line_.size() >= MAX_ANSWER_LENGTH) {
                screen_.soundBell();
                return false;
            }
            line_.insert(cursor_, 1, static_cast<char>(c));
        } else {
            line_[cursor_] = static_cast<char>(c);
        }
        ++cursor_;
        redraw(cursor_ - 1, oldSize);
        return true;
    }

    void cellOf(std::size_t index, int& row, int& column) const {
        const int offset = startColumn_ - 1 + static_cast<int>(index);
        row = startRow_ + offset / SCREEN_COLUMNS;
        column = offset % SCREEN_COLUMNS + 1;
    }

    // Scrolls rows 1 to 24 while the cell of `index` would lie below row 24, as console
    // output does. A line begun on row 25 (outside the scrolling area) is not scrolled; what
    // would lie beyond that row is not shown.
    void bringIntoView(std::size_t index) {
        int row = 0;
        int column = 0;
        cellOf(index, row, column);
        while (startRow_ <= SCROLL_BOTTOM && row > SCROLL_BOTTOM) {
            screen_.moveCursor(SCROLL_BOTTOM, 1);
            screen_.newLine();
            --startRow_;
            --row;
        }
    }

    // Redraws the cells from `from` to the end of the line, and blanks those the line held
    // before it shrank (oldSize).
    void redraw(std::size_t from, std::size_t oldSize) {
        const std::size_t end = oldSize > line_.size() ? oldSize : line_.size();
        if (end > 0)
            bringIntoView(end - 1);
        for (std::size_t i = from; i < end; ++i) {
            int row = 0;
            int column = 0;
            cellOf(i, row, column);
            if (row < 1 || row > SCREEN_ROWS)
                continue;
            screen_.moveCursor(row, column);
            screen_.putByte(i < line_.size() ? byteAt(i) : static_cast<unsigned char>(' '));
        }
    }

    void placeCursor() {
        bringIntoView(cursor_);
        int row = 0;
        int column = 0;
        cellOf(cursor_, row, column);
        if (row > SCREEN_ROWS) {
            row = SCREEN_ROWS;
            column = SCREEN_COLUMNS;
        }
        screen_.moveCursor(row < 1 ? 1 : row, column);
    }

    // Column 1 of the row after the line's last row, scrolling as a line end does.
    void goBelowLine() {
        int row = 0;
        int column = 0;
        cellOf(line_.empty() ? 0 : line_.size() - 1, row, column);
        screen_.moveCursor(row > SCREEN_ROWS ? SCREEN_ROWS : (row < 1 ? 1 : row), 1);
        screen_.newLine();
    }

    TextIo& io_;
    Screen& screen_;
    std::string line_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    int startRow_ = 1;
    int startColumn_ = 1;
};

} // namespace

std::string editLine(TextIo& io) {
    return LineEditor(io).run();
}

bool takeAnswerItem(std::string_view line, std::string& answer) {
    std::size_t i = 0;
    while (i < line.size() && isItemSpace(line[i]))
        ++i;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) {
            answer.assign(line.substr(i + 1));
            i = line.size();
        } else {
            answer.assign(line.substr(i + 1, close - i - 1));
            i = close + 1;
        }
    } else {
        std::size_t end = line.find(',', i);
        if (end == std::string_view::npos)
            end = line.size();
        std::size_t last = end;
        while (last > i && line[last - 1] == ' ')
            --last;
        answer.assign(line.substr(i, last - i));
        i = end;
    }
    while (i < line.size() && isItemSpace(line[i]))
        ++i;
    return i == line.size();
}

std::string askAnswer(TextIo& io, std::string_view prompt) {
    if (io.answers != nullptr)
        return io.answers->answer(prompt);
    for (;;) {
        io.screen.putText(prompt);
        io.screen.putText("? ");
        const std::string line = editLine(io);
        std::string answer;
        if (takeAnswerItem(line, answer))
            return answer;
        io.screen.newLine();
        io.screen.putText("Redo from start");
        io.screen.newLine();
    }
}

} // namespace logtally
