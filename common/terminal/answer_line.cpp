#include "common/terminal/answer_line.h"

#include <algorithm>

#include "common/terminal/glyphs.h"
#include "common/terminal/screen.h"

namespace zelk {

namespace {

void appendNumberSequence(std::string& out, int n, char final) {
    out += "\x1b[";
    out += std::to_string(n);
    out += final;
}

void drawCharacter(AnswerLine& line, int position, unsigned char byte, std::string& out) {
    moveTo(line, position, out);
    appendGlyph(out, byte);
    ++line.column;  // 80 after the last column: the break stays pending
}

// Sends what a step made and tells the screen where the cursor is now.
void send(const AnswerLine& line, const std::string& bytes) {
    writeTerminalBytes(bytes);
    setCursorColumn(line.column);
}

}  // namespace

AnswerLine answerLineAt(int column, std::string& out) {
    AnswerLine line;
    line.start = column;
    line.column = column;
    if (column == ScreenColumns) moveTo(line, column, out);  // the prompt filled its line
    return line;
}

void moveTo(AnswerLine& line, int position, std::string& out) {
    const int row = position / ScreenColumns;
    const int column = position % ScreenColumns;
    if (row == line.row && column == line.column) return;
    if (row == line.row && line.column < ScreenColumns) {
        if (column < line.column) {
            if (line.column - column == 1) {
                out += '\b';
            } else {
                appendNumberSequence(out, line.column - column, 'D');
            }
        } else {
            appendNumberSequence(out, column - line.column, 'C');
        }
    } else {
        out += '\r';
        if (row < line.row) appendNumberSequence(out, line.row - row, 'A');
        for (int r = line.row; r < row; ++r) out += '\n';
        if (column > 0) appendNumberSequence(out, column, 'C');
    }
    line.row = row;
    line.column = column;
}

void redraw(AnswerLine& line, std::string_view text, std::size_t cursor, std::string& out) {
    const std::string& was = line.shown;
    std::size_t first = 0;
    while (first < text.size() && first < was.size() && text[first] == was[first]) ++first;
    std::size_t last = text.size();
    if (text.size() == was.size()) {
        while (last > first && text[last - 1] == was[last - 1]) --last;
    }
    for (std::size_t i = first; i < last; ++i) {
        drawCharacter(line, line.start + static_cast<int>(i), static_cast<unsigned char>(text[i]),
                      out);
    }
    for (std::size_t i = std::max(first, text.size()); i < was.size(); ++i) {
        drawCharacter(line, line.start + static_cast<int>(i), ' ', out);
    }
    line.shown = text;
    moveTo(line, line.start + static_cast<int>(cursor), out);
}

void placeAfterAnswer(AnswerLine& line, std::string& out) {
    const int end = line.start + static_cast<int>(line.shown.size());
    if (end > 0 && end % ScreenColumns == 0 && line.row == end / ScreenColumns &&
        line.column == 0) {
        return;  // already at the start of the next line; that line was made for the cursor
    }
    if (end > 0 && end % ScreenColumns == 0) {
        // Back onto the last character's line, written again so that the break is pending.
        const unsigned char last =
            static_cast<unsigned char>(line.shown.empty() ? ' ' : line.shown.back());
        drawCharacter(line, end - 1, last, out);
        return;
    }
    moveTo(line, end, out);
}

void endAnswer(AnswerLine& line, std::string& out) {
    const int end = line.start + static_cast<int>(line.shown.size());
    moveTo(line, end, out);
    // A full last line has been ended by the line feed of that move.
    if (end == 0 || end % ScreenColumns != 0) {
        out += "\r\n";
        ++line.row;
        line.column = 0;
    }
}

AnswerLine startAnswerLine() {
    std::string bytes;
    AnswerLine line = answerLineAt(cursorColumn(), bytes);
    send(line, bytes);
    return line;
}

void showAnswer(AnswerLine& line, std::string_view text, std::size_t cursor) {
    std::string bytes;
    redraw(line, text, cursor, bytes);
    send(line, bytes);
}

void showCursorAfterAnswer(AnswerLine& line) {
    std::string bytes;
    placeAfterAnswer(line, bytes);
    send(line, bytes);
}

void showAnswerEnded(AnswerLine& line) {
    std::string bytes;
    endAnswer(line, bytes);
    send(line, bytes);
}

}  // namespace zelk
