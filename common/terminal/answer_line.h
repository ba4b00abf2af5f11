// The answer line on the screen while it is edited. The pure part works out which characters
// to write again and how to move the cursor, as the bytes for the terminal; the screen part
// sends them and keeps the screen's cursor column in step.
//
// Positions are counted from column 1 of the line the answer starts on: the character at
// position p stands in row p / 80 (relative to that line), column p % 80. The cursor moves
// by relative moves only (CR, BS, CUU, line feeds, CUF, CUB), so the answer can be edited at
// the bottom line and on any terminal size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

struct AnswerLine {
    int start = 0;      // position of the answer's first character (the prompt's end column)
    int row = 0;        // the terminal cursor's row, relative to the answer's first line
    int column = 0;     // its column 0..79, or 80 with the line break pending
    std::string shown;  // the answer as it stands on the screen
};

// ---- pure: each appends the terminal bytes to `out` and follows the cursor in `line` ----

// An empty answer after a prompt that has left the cursor in `column` (0..80); at 80 the
// cursor is first taken to the next line.
AnswerLine answerLineAt(int column, std::string& out);
// Moves the cursor to `position`. Going down uses line feeds, so that a new line is made (and
// the screen scrolled) when the answer grows past the bottom line.
void moveTo(AnswerLine& line, int position, std::string& out);
// Brings the screen from `line.shown` to `text`: only the characters from the first to the
// last difference are written (to the end when the length changed and the tail moved), blanks
// over what has gone; then the cursor goes to `cursor` (an index into `text`).
void redraw(AnswerLine& line, std::string_view text, std::size_t cursor, std::string& out);
// Leaves the cursor behind the answer's last character, where printing it would have left it.
void placeAfterAnswer(AnswerLine& line, std::string& out);
// Enter: the cursor goes to the start of the line after the answer.
void endAnswer(AnswerLine& line, std::string& out);

// ---- on the screen: the same steps, sent, with the screen told the cursor column ----

AnswerLine startAnswerLine();
void showAnswer(AnswerLine& line, std::string_view text, std::size_t cursor);
void showCursorAfterAnswer(AnswerLine& line);
void showAnswerEnded(AnswerLine& line);

}  // namespace zelk
