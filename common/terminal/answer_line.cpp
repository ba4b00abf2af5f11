#include "common/terminal/answer_line.h"

#include <algorithm>
#include <charconv>

#include "common/terminal/terminal.h"

namespace zelk {

namespace {

constexpr char SaveCursor[] = "\0337";     // ESC 7
constexpr char RestoreCursor[] = "\0338";  // ESC 8
constexpr char EraseBelow[] = "\x1b[J";    // ED: from the cursor to the end of the screen

// Room for the bytes of one change: the longest answer rewritten whole with blanks over as much
// again, three bytes a glyph, and the moves between rows of a very narrow terminal.
constexpr std::size_t WayRoom = 4096;

void appendNumber(std::string& out, int n) {
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendNumberSequence(std::string& out, int n, char final) {
    out += "\x1b[";
    appendNumber(out, n);
    out += final;
}

void drawCharacter(AnswerLine& line, int position, unsigned char byte, std::string& out) {
    moveTo(line, position, out);
    const SentGlyph& glyph = line.glyphs[byte];
    out.append(glyph.bytes, glyph.size);
    ++line.column;  // at the row's end the break stays pending
}

// Sends what a step made and tells the screen where the cursor is now.
void send(const AnswerLine& line, const std::string& bytes) {
    writeTerminalBytes(bytes);
    setCursorColumn(line.column);
}

// CSI n @ (insert n blanks) or CSI n P (delete n characters); n = 1 is left out.
void appendCountSequence(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) appendNumber(out, n);
    out += final;
}

// The terminal cursor as the answer line follows it.
struct Place {
    int row;
    int column;
    int lowestRow;
};

Place placeOf(const AnswerLine& line) {
    return {line.row, line.column, line.lowestRow};
}

void putPlace(AnswerLine& line, const Place& place) {
    line.row = place.row;
    line.column = place.column;
    line.lowestRow = place.lowestRow;
}

// The rewrite, which serves every change: the characters from the first to the last
// difference are written, blanks over what has gone, and the cursor is placed.
void rewrite(AnswerLine& line, std::string_view text, std::size_t cursor, std::string& out) {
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
    moveTo(line, line.start + static_cast<int>(cursor), out);
}

// The rows have become `columns` wide: back to the start of the prompt's line, everything from
// the first place that the answer took in the old rows or takes in the new ones erased, and the
// answer written out whole, for the new rows.
void drawAgain(AnswerLine& line, int columns, std::string_view text, std::size_t cursor,
               std::string& out) {
    const int oldColumns = line.columns;
    out += '\r';
    if (line.row > 0) appendNumberSequence(out, line.row, 'A');
    // The answer's first place in the old rows and in the new ones: the erase begins at the
    // earlier of the two.
    int row = line.start / oldColumns;
    int column = line.start % oldColumns;
    const int newRow = line.start / columns;
    const int newColumn = line.start % columns;
    if (newRow < row || (newRow == row && newColumn < column)) {
        row = newRow;
        column = newColumn;
    }
    // A place past the end of the new rows is gone from the terminal: from the next row on.
    if (column >= columns) {
        ++row;
        column = 0;
    }
    for (int r = 0; r < row; ++r) out += '\n';
    if (column > 0) appendNumberSequence(out, column, 'C');
    out += EraseBelow;
    line.columns = columns;
    line.row = row;
    line.column = column;
    line.lowestRow = std::max(line.lowestRow, row);
    for (std::size_t i = 0; i < text.size(); ++i) {
        drawCharacter(line, line.start + static_cast<int>(i), static_cast<unsigned char>(text[i]),
                      out);
    }
    moveTo(line, line.start + static_cast<int>(cursor), out);
}

// Characters inserted (count > 0) or deleted (count < 0) at index `at`.
struct Shift {
    std::size_t at = 0;
    int count = 0;
};

// True when `text` is `was` with characters inserted or deleted in one place before its end
// (at the end nothing moves, and rewriting is the shortest).
bool findShift(std::string_view was, std::string_view text, Shift& shift) {
    if (was.size() == text.size()) return false;
    const bool inserted = text.size() > was.size();
    const std::string_view longer = inserted ? text : was;
    const std::string_view shorter = inserted ? was : text;
    std::size_t first = 0;
    while (first < shorter.size() && text[first] == was[first]) ++first;
    if (first == shorter.size()) return false;
    const std::size_t count = longer.size() - shorter.size();
    if (longer.substr(first + count) != shorter.substr(first)) return false;
    shift.at = first;
    shift.count = inserted ? static_cast<int>(count) : -static_cast<int>(count);
    return true;
}

// On a terminal wider than 80 columns: blanks the `count` cells from column 81 on, where an
// insert has pushed the last characters of a full row.
void blankPastRowEnd(AnswerLine& line, int count, std::string& out) {
    if (line.column < line.columns) {
        appendNumberSequence(out, line.columns - line.column, 'C');
    }
    if (count == 1) {
        out += ' ';
        line.column = line.columns + 1;
    } else {
        out += "\x1b[K";  // erase to the end of the terminal's line; nothing else is there
        line.column = line.columns;
    }
}

// Moves the rest of the answer on the terminal, row by row (see the header), then places the
// cursor: with ESC 8 when `save` and the cursor's place could be saved on the way with no
// new line made after it, else by relative moves. Only on a terminal of 80 columns or more.
void moveRest(AnswerLine& line, std::string_view text, std::size_t cursor, const Shift& shift,
              bool save, std::string& out) {
    const int columns = line.columns;
    const int count = shift.count > 0 ? shift.count : -shift.count;
    const int first = line.start + static_cast<int>(shift.at);
    const int oldEnd = line.start + static_cast<int>(line.shown.size());
    const int newEnd = line.start + static_cast<int>(text.size());
    const int end = std::max(oldEnd, newEnd);
    const int target = line.start + static_cast<int>(cursor);
    const auto glyphAt = [&](int position) {
        return static_cast<unsigned char>(position < newEnd ? text[position - line.start] : ' ');
    };
    bool saved = false;
    int savedRow = 0;
    int savedColumn = 0;
    int lowestAtSave = 0;
    const auto saveHere = [&] {
        if (!save || saved || line.column >= columns) return;
        if (line.row * columns + line.column != target) return;
        out += SaveCursor;
        saved = true;
        savedRow = line.row;
        savedColumn = line.column;
        lowestAtSave = line.lowestRow;
    };
    for (int rowStart = first; rowStart < end; rowStart = (rowStart / columns + 1) * columns) {
        const int rowEnd = (rowStart / columns + 1) * columns;
        moveTo(line, rowStart, out);
        saveHere();
        if (rowStart % columns + count >= columns || (shift.count > 0 && oldEnd <= rowStart)) {
            // Nothing of the row's rest is kept (or nothing is there): written over, blanks
            // where the answer has gone.
            for (int p = rowStart; p < std::min(rowEnd, end); ++p) {
                drawCharacter(line, p, glyphAt(p), out);
            }
        } else if (shift.count > 0) {
            appendCountSequence(out, count, '@');
            for (int p = rowStart; p < rowStart + count; ++p)
                drawCharacter(line, p, glyphAt(p), out);
            saveHere();
            const int pushed = std::min(oldEnd, rowEnd) - (rowEnd - count);
            if (pushed > 0 && line.width > columns) blankPastRowEnd(line, pushed, out);
        } else {
            appendCountSequence(out, count, 'P');
            // The row's last columns: what comes up from the next row.
            for (int p = rowEnd - count; p < std::min(rowEnd, newEnd); ++p) {
                drawCharacter(line, p, glyphAt(p), out);
            }
        }
        saveHere();
    }
    if (saved && line.lowestRow == lowestAtSave) {
        out += RestoreCursor;
        line.row = savedRow;
        line.column = savedColumn;
        return;
    }
    moveTo(line, target, out);
}

}  // namespace

AnswerLine answerLineAt(int column, std::string& out, int columns) {
    AnswerLine line;
    line.columns = columns;
    column = std::clamp(column, 0, columns);
    line.start = column;
    line.column = column;
    if (column == columns) moveTo(line, column, out);  // the prompt filled its line
    return line;
}

void moveTo(AnswerLine& line, int position, std::string& out) {
    const int row = position / line.columns;
    const int column = position % line.columns;
    if (row == line.row && column == line.column) return;
    if (row == line.row && line.column < line.columns) {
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
    line.lowestRow = std::max(line.lowestRow, row);
}

void redraw(AnswerLine& line, std::string_view text, std::size_t cursor, std::string& out) {
    const int columns = rowColumnsFor(line.width);
    Shift shift;
    if (columns != line.columns) {
        drawAgain(line, columns, text, cursor, out);
    } else if (line.width < ScreenColumns || !findShift(line.shown, text, shift)) {
        rewrite(line, text, cursor, out);
    } else {
        // Each way is worked out from the same place; the shortest is sent.
        const Place from = placeOf(line);
        std::string& best = line.ways[0];
        best.clear();
        rewrite(line, text, cursor, best);
        Place bestPlace = placeOf(line);
        for (const bool save : {false, true}) {
            putPlace(line, from);
            std::string& bytes = line.ways[1];
            bytes.clear();
            moveRest(line, text, cursor, shift, save, bytes);
            if (bytes.size() < best.size()) {
                best.swap(bytes);
                bestPlace = placeOf(line);
            }
        }
        putPlace(line, bestPlace);
        out += best;
    }
    line.shown.assign(text);
}

void placeAfterAnswer(AnswerLine& line, std::string& out) {
    const int columns = line.columns;
    const int end = line.start + static_cast<int>(line.shown.size());
    if (end > 0 && end % columns == 0 && line.row == end / columns && line.column == 0) {
        return;  // already at the start of the next line; that line was made for the cursor
    }
    if (end > 0 && end % columns == 0) {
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
    if (end == 0 || end % line.columns != 0) {
        out += "\r\n";
        ++line.row;
        line.column = 0;
    }
}

AnswerLine startAnswerLine(std::size_t longest) {
    std::string bytes;
    const int width = terminalColumns();
    AnswerLine line = answerLineAt(cursorColumn(), bytes, rowColumnsFor(width));
    line.width = width;
    line.glyphs = outputCodeset().sent.data();
    line.shown.reserve(longest);
    for (std::string& way : line.ways) way.reserve(WayRoom);
    send(line, bytes);
    return line;
}

void showAnswer(AnswerLine& line, std::string_view text, std::size_t cursor) {
    line.width = terminalColumns();
    std::string& bytes = line.ways[2];
    bytes.clear();
    redraw(line, text, cursor, bytes);
    send(line, bytes);
}

void showCursorAfterAnswer(AnswerLine& line) {
    std::string& bytes = line.ways[2];
    bytes.clear();
    placeAfterAnswer(line, bytes);
    send(line, bytes);
}

void showAnswerEnded(AnswerLine& line) {
    std::string& bytes = line.ways[2];
    bytes.clear();
    endAnswer(line, bytes);
    send(line, bytes);
}

}  // namespace zelk
