// The answer line on the screen while it is edited. The pure part works out which characters
// to write again and how to move the cursor, as the bytes for the terminal; the screen part
// sends them and keeps the screen's cursor column in step.
//
// Positions are counted from column 1 of the line the answer starts on: the character at
// position p stands in row p / 80 (relative to that line), column p % 80; on a terminal
// narrower than 80 columns, rows of its width take the place of the 80 columns. The cursor moves
// by relative moves only (CR, BS, CUU, line feeds, CUF, CUB), so the answer can be edited at
// the bottom line and on any terminal size. When the width of the rows changes (the terminal was
// made narrower or wider during the answer), the answer is drawn again from its first row: the
// cursor goes back to the start of the prompt's line, everything from the first place the answer
// took in the old rows or takes in the new ones is erased (ED, CSI J), and the answer is written
// out whole. That counts on the terminal keeping its rows as they were, cut or widened (xterm,
// the Linux console, libvterm); one that wraps its rows again on a resize moves the cursor's row
// as well, and the redraw may start on another row there.
//
// When the terminal is known to be at least 80 columns wide, characters inserted or deleted
// before the end move the rest of the answer on the terminal itself, row by row: CSI n @
// (insert blanks) or CSI n P (delete characters) on each row, and the characters that cross
// a row end written at the start of the next row (insert) or the end of the row before
// (delete). ESC 7 and ESC 8 (save and restore the cursor) bring the cursor back when no new
// line was made on the way (a line feed at the bottom line scrolls the screen, and a saved
// position does not follow). Both sequences are sent only with the cursor placed explicitly
// in a column, never while the terminal waits to wrap after column 80: terminals disagree
// there. On a wider terminal an insert pushes each full row's last characters past column
// 80; they are blanked there (a blank, or EL for more than one). What is shorter wins: when
// rewriting the rest costs no more, the rest is rewritten as on a terminal of unknown width
// (and as on a narrower terminal, always).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/terminal/codeset.h"
#include "common/terminal/screen.h"

namespace zelk {

struct AnswerLine {
    int start = 0;      // position of the answer's first character (the prompt's end column)
    int row = 0;        // the terminal cursor's row, relative to the answer's first line
    int column = 0;     // its column 0..79, or 80 with the line break pending (on a
                        // wider terminal: at column 81), 81 after a blank written there
    int lowestRow = 0;  // the lowest row the cursor has been on: the rows up to it exist
    int width = 0;      // the terminal's columns; 0 when unknown: changes are rewritten
    int columns = ScreenColumns;  // the columns of a row: rowColumnsFor(width) when drawn
    std::string shown;            // the answer as it stands on the screen
    // How each byte is sent: the glyphs of the output's character set.
    const SentGlyph* glyphs = utf8Codeset().sent.data();
    // Room for the ways of drawing a change and for what is sent, kept from key to key so that
    // a key allocates nothing.
    std::string ways[3];
};

// ---- pure: each appends the terminal bytes to `out` and follows the cursor in `line` ----

// An empty answer after a prompt that has left the cursor in `column` (0..columns), in rows
// of `columns` columns; at the row's end the cursor is first taken to the next line.
AnswerLine answerLineAt(int column, std::string& out, int columns = ScreenColumns);
// Moves the cursor to `position`. Going down uses line feeds, so that a new line is made (and
// the screen scrolled) when the answer grows past the bottom line.
void moveTo(AnswerLine& line, int position, std::string& out);
// Brings the screen from `line.shown` to `text`: only the characters from the first to the
// last difference are written (to the end when the length changed and the tail moved), blanks
// over what has gone; then the cursor goes to `cursor` (an index into `text`). Characters
// inserted or deleted in one place before the end are moved on the terminal instead when
// `line.width` allows it and that is shorter (above). When `line.width` gives rows of another
// width than `line.columns`, the answer is drawn again from its first row in the new rows.
void redraw(AnswerLine& line, std::string_view text, std::size_t cursor, std::string& out);
// Leaves the cursor behind the answer's last character, where printing it would have left it.
void placeAfterAnswer(AnswerLine& line, std::string& out);
// Enter: the cursor goes to the start of the line after the answer.
void endAnswer(AnswerLine& line, std::string& out);

// ---- on the screen: the same steps, sent, with the screen told the cursor column ----

// The answer line after the prompt just printed, with room kept for `longest` characters.
AnswerLine startAnswerLine(std::size_t longest);
void showAnswer(AnswerLine& line, std::string_view text, std::size_t cursor);
void showCursorAfterAnswer(AnswerLine& line);
void showAnswerEnded(AnswerLine& line);

}  // namespace zelk
