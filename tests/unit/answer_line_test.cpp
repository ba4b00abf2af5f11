#include "common/terminal/answer_line.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <memory>
#include <string>

namespace zelk {
namespace {

// The answer line as it stands after `before` was drawn after a prompt that ended in
// column `start`, with the cursor at `cursor`.
AnswerLine drawn(int start, std::string_view before, std::size_t cursor) {
    std::string ignored;
    AnswerLine line = answerLineAt(start, ignored);
    redraw(line, before, cursor, ignored);
    return line;
}

struct RedrawCase {
    const char* what;
    int start;
    const char* before;
    std::size_t beforeCursor;
    const char* text;
    std::size_t cursor;
    std::string bytes;  // what goes to the terminal
    int row;            // where the cursor is left, relative to the answer's first line
    int column;
};

TEST(AnswerLine, RedrawWritesOnlyWhatChangedAndPlacesTheCursor) {
    const RedrawCase cases[] = {
        {"first character", 10, "", 0, "A", 1, "A", 0, 11},
        {"overwrite in the middle", 10, "ABC", 3, "AXC", 2, "\x1b[2DX", 0, 12},
        {"overwrite, cursor back at the end", 10, "ABC", 3, "AXC", 3, "\x1b[2DX\x1b[1C", 0, 13},
        {"backspace at the end", 10, "ABC", 3, "AB", 2, "\b \b", 0, 12},
        {"delete in the middle moves the tail", 10, "ABC", 1, "AC", 1, "C \x1b[2D", 0, 11},
        {"cursor move only", 10, "ABC", 3, "ABC", 0, "\x1b[3D", 0, 10},
        {"nothing changed", 10, "ABC", 3, "ABC", 3, "", 0, 13},
        {"typing past column 80", 78, "", 0, "ABC", 3, "AB\r\nC", 1, 1},
        {"home from the second line", 78, "ABC", 3, "ABC", 0, "\r\x1b[1A\x1b[78C", 0, 78},
        {"erase of a wrapped answer", 78, "ABC", 3, "", 0,
         "\r\x1b[1A\x1b[78C  \r\n \r\x1b[1A\x1b[78C", 0, 78},
    };
    for (const RedrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerLine line = drawn(c.start, c.before, c.beforeCursor);
        std::string bytes;
        redraw(line, c.text, c.cursor, bytes);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(line.row, c.row);
        EXPECT_EQ(line.column, c.column);
        EXPECT_EQ(line.shown, c.text);
    }
}

TEST(AnswerLine, APromptThatFilledItsLineStartsTheAnswerOnTheNext) {
    std::string bytes;
    const AnswerLine line = answerLineAt(80, bytes);
    EXPECT_EQ(bytes, "\r\n");
    EXPECT_EQ(line.row, 1);
    EXPECT_EQ(line.column, 0);
}

TEST(AnswerLine, CursorAfterTheAnswerIsWherePrintingWouldLeaveIt) {
    // Inside a line: just behind the last character.
    AnswerLine inside = drawn(10, "ABC", 0);
    std::string bytes;
    placeAfterAnswer(inside, bytes);
    EXPECT_EQ(bytes, "\x1b[3C");
    EXPECT_EQ(inside.column, 13);

    // Ending in column 80: the last character written again, the line break pending.
    AnswerLine full = drawn(78, "AB", 0);
    bytes.clear();
    placeAfterAnswer(full, bytes);
    EXPECT_EQ(bytes, "\x1b[1CB");
    EXPECT_EQ(full.row, 0);
    EXPECT_EQ(full.column, 80);

    // Ending in column 80 with the cursor already on the line made after it: it stays.
    AnswerLine after = drawn(78, "AB", 2);
    bytes.clear();
    placeAfterAnswer(after, bytes);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(after.row, 1);
    EXPECT_EQ(after.column, 0);
}

TEST(AnswerLine, EnterGoesToTheStartOfTheLineAfterTheAnswer) {
    AnswerLine line = drawn(10, "ABC", 1);
    std::string bytes;
    endAnswer(line, bytes);
    EXPECT_EQ(bytes, "\x1b[2C\r\n");
    EXPECT_EQ(line.row, 1);
    EXPECT_EQ(line.column, 0);

    // A full last line has been ended by the move behind it.
    AnswerLine full = drawn(78, "AB", 2);
    bytes.clear();
    endAnswer(full, bytes);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(full.row, 1);
    EXPECT_EQ(full.column, 0);
}

// ---- characters inserted and deleted before the end, on a terminal of known width ----

AnswerLine drawnOn(int width, int start, std::string_view before, std::size_t cursor) {
    AnswerLine line = drawn(start, before, before.size());
    line.width = width;
    std::string ignored;
    redraw(line, before, cursor, ignored);
    return line;
}

struct ShiftCase {
    const char* what;
    int width;
    int start;
    std::string before;
    std::size_t beforeCursor;
    std::string text;
    std::size_t cursor;
    std::string bytes;
};

TEST(AnswerLine, InsertAndDeleteMoveTheRestOnTheTerminal) {
    const std::string Save = "\0337";     // ESC 7
    const std::string Restore = "\0338";  // ESC 8
    const std::string a40(40, 'a');
    std::string letters;
    for (int i = 0; i < 75; ++i) letters += static_cast<char>('a' + i % 26);
    const ShiftCase cases[] = {
        {"insert in one row", 80, 10, "ABCDEF", 2, "ABXCDEF", 3, "\x1b[@X"},
        {"delete in one row", 80, 10, "ABCDEF", 2, "ABDEF", 2, "\x1b[P"},
        {"backspace in one row", 80, 10, "ABCDEF", 3, "ABDEF", 2, "\b\x1b[P"},
        {"a tab's spaces inserted at once", 80, 10, "ABCDEFGHIJKL", 2, "AB      CDEFGHIJKL", 8,
         "\x1b[6@      "},
        {"insert carried over a row end", 80, 78, "ABCD", 0, "XABCD", 1,
         "\x1b[@X" + Save + "\r\n\x1b[@B" + Restore},
        {"delete carried back over a row end", 80, 70, "ABCDEFGHIJKLMN", 0, "BCDEFGHIJKLMN", 0,
         Save + "\x1b[P\x1b[9CK\r\n\x1b[P" + Restore},
        {"on a wider terminal the pushed character is blanked past column 80", 120, 40,
         a40 + "0123456789", 0, "X" + a40 + "0123456789", 1,
         "\x1b[@X" + Save + "\x1b[39C \r\n\x1b[@a" + Restore},
        {"insert that makes a new line: relative moves back (a saved place would not follow a "
         "scroll)",
         80, 0, letters, 1, "a        " + letters.substr(1), 9,
         "\x1b[8@        \r\nuvw\r\x1b[1A\x1b[9C"},
        {"a new line that is cheaper rewritten", 80, 70, "ABCDEFGH", 1, "A        BCDEFGH", 9,
         "        B\r\nCDEFGH\r\x1b[1A\x1b[79C"},
        {"insert near the end: rewritten", 80, 10, "ABCDEF", 5, "ABCDEXF", 6, "XF\b"},
        {"unknown width: rewritten", 0, 10, "ABCDEF", 2, "ABXCDEF", 3, "XCDEF\x1b[4D"},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerLine line = drawnOn(c.width, c.start, c.before, c.beforeCursor);
        std::string bytes;
        redraw(line, c.text, c.cursor, bytes);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(line.row * 80 + line.column, c.start + static_cast<int>(c.cursor));
        EXPECT_EQ(line.shown, c.text);
    }
}

// A terminal of `width` columns and 25 lines in libvterm: the prompt's columns, the answer
// drawn, then an edit; the screen must show the edited answer, wrapped at column 80 (at the
// terminal's width when it is narrower), with nothing past column 80 and the cursor at its
// place.
struct Screen {
    int width;
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt;
    VTermScreen* screen;

    explicit Screen(int columns)
        : width(columns), vt(vterm_new(25, columns), vterm_free), screen(nullptr) {
        vterm_set_utf8(vt.get(), 1);
        screen = vterm_obtain_screen(vt.get());
        vterm_screen_reset(screen, 1);
    }
    void play(const std::string& bytes) { vterm_input_write(vt.get(), bytes.data(), bytes.size()); }
    void resize(int columns) {
        width = columns;
        vterm_set_size(vt.get(), 25, columns);
    }
    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < width; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            out += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
        }
        return out;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &pos);
        return pos;
    }
};

// The screen must show `text` after a prompt of `start` columns that stands on line `top`,
// in rows of `columns`, the cursor at index `cursor`; `made` is the lowest row the answer has
// used (the screen has scrolled for it at the bottom).
void expectShown(const Screen& screen, int columns, int top, int start, int made,
                 const std::string& text, std::size_t cursor, const std::string& bytes) {
    const int first = top - std::max(0, top + made - 24);
    const std::string all = std::string(start, '>') + text;
    const auto rowWidth = static_cast<std::size_t>(columns);
    for (int r = 0; r <= made; ++r) {
        std::string expected = all.substr(std::min(all.size(), rowWidth * r), rowWidth);
        expected.resize(static_cast<std::size_t>(screen.width), ' ');
        ASSERT_EQ(screen.row(first + r), expected)
            << "row " << r << " after " << testing::PrintToString(bytes);
    }
    const VTermPos at = screen.cursor();
    const int position = start + static_cast<int>(cursor);
    ASSERT_EQ(at.row, first + position / columns) << testing::PrintToString(bytes);
    ASSERT_EQ(at.col, position % columns) << testing::PrintToString(bytes);
}

// The rows of an answer on a terminal `width` columns wide.
int rowsOf(int width) {
    return std::min(width, 80);
}

// Checks one edit from `before` (cursor at `beforeCursor`) to `text` (cursor at `cursor`),
// the prompt ending in column `start` of screen line `top`.
void expectEditShown(int width, int top, int start, const std::string& before,
                     std::size_t beforeCursor, const std::string& text, std::size_t cursor) {
    const int columns = rowsOf(width);
    Screen screen(width);
    std::string bytes = "\x1b[" + std::to_string(top + 1) + ";1H" + std::string(start, '>');
    AnswerLine line = answerLineAt(start, bytes, columns);
    line.width = width;
    redraw(line, before, before.size(), bytes);
    redraw(line, before, beforeCursor, bytes);
    screen.play(bytes);
    bytes.clear();
    redraw(line, text, cursor, bytes);
    screen.play(bytes);
    // The lowest row the answer has used, and how far the screen has scrolled for it.
    const int made = std::max({(start + static_cast<int>(before.size())) / columns,
                               (start + static_cast<int>(text.size()) - 1) / columns,
                               (start + static_cast<int>(cursor)) / columns});
    expectShown(screen, columns, top, start, made, text, cursor, bytes);
}

TEST(AnswerLine, EveryInsertAndDeleteShowsTheEditedAnswerInLibvterm) {
    std::string letters;
    for (int i = 0; i < 255; ++i) letters += static_cast<char>('a' + i % 26);
    for (const int width : {60, 70, 80, 81, 120}) {
        for (const int top : {3, 24}) {
            for (const int start : {0, 30, rowsOf(width) - 1}) {
                for (const std::size_t length :
                     {std::size_t{1}, std::size_t{49}, std::size_t{50}, std::size_t{51},
                      std::size_t{80}, std::size_t{129}, std::size_t{130}, std::size_t{131},
                      std::size_t{200}, std::size_t{250}, std::size_t{255}}) {
                    const std::string before = letters.substr(0, length);
                    for (std::size_t k = 0; k <= length; ++k) {
                        SCOPED_TRACE("width " + std::to_string(width) + ", line " +
                                     std::to_string(top) + ", start " + std::to_string(start) +
                                     ", length " + std::to_string(length) + ", at " +
                                     std::to_string(k));
                        std::string typed = before;
                        typed.insert(k, 1, 'X');
                        expectEditShown(width, top, start, before, k, typed, k + 1);
                        std::string tabbed = before;
                        tabbed.insert(k, 8, ' ');
                        expectEditShown(width, top, start, before, k, tabbed, k + 8);
                        if (k == length) continue;
                        std::string deleted = before;
                        deleted.erase(k, 1);
                        expectEditShown(width, top, start, before, k, deleted, k);      // Del
                        expectEditShown(width, top, start, before, k + 1, deleted, k);  // Backspace
                    }
                }
            }
        }
    }
}

// The terminal made narrower or wider while an answer stands: the answer is drawn again from its
// first row in rows of the new width, and an edit after that is shown as well.
TEST(AnswerLine, AWidthChangeDrawsTheAnswerAgainFromItsFirstRow) {
    std::string letters;
    for (int i = 0; i < 200; ++i) letters += static_cast<char>('a' + i % 26);
    const struct {
        int from;
        int to;
    } changes[] = {{80, 60}, {80, 70},  {60, 80},  {70, 60},
                   {60, 70}, {120, 60}, {60, 120}, {100, 90}};
    for (const auto& change : changes) {
        for (const int top : {3, 24}) {
            for (const int start : {0, 30, 59}) {
                for (const std::size_t length :
                     {std::size_t{0}, std::size_t{10}, std::size_t{100}, std::size_t{200}}) {
                    SCOPED_TRACE(std::to_string(change.from) + " to " + std::to_string(change.to) +
                                 " columns, line " + std::to_string(top) + ", start " +
                                 std::to_string(start) + ", length " + std::to_string(length));
                    const std::string text = letters.substr(0, length);
                    const std::size_t cursor = length / 2;
                    Screen screen(change.from);
                    std::string bytes =
                        "\x1b[" + std::to_string(top + 1) + ";1H" + std::string(start, '>');
                    AnswerLine line = answerLineAt(start, bytes, rowsOf(change.from));
                    line.width = change.from;
                    redraw(line, text, length, bytes);
                    redraw(line, text, cursor, bytes);
                    screen.play(bytes);
                    const int madeBefore = line.lowestRow;
                    // The terminal keeps its rows as they were, cut or widened (no reflow).
                    screen.resize(change.to);
                    line.width = change.to;
                    bytes.clear();
                    redraw(line, text, cursor, bytes);
                    screen.play(bytes);
                    const int columns = rowsOf(change.to);
                    // Rows the answer made before stay, above the bottom line's scroll.
                    const int made =
                        std::max({madeBefore, (start + static_cast<int>(length)) / columns,
                                  (start + static_cast<int>(cursor)) / columns});
                    expectShown(screen, columns, top, start, made, text, cursor, bytes);
                    // And an insert in the new rows.
                    std::string edited = text;
                    edited.insert(cursor, 1, 'X');
                    bytes.clear();
                    redraw(line, edited, cursor + 1, bytes);
                    screen.play(bytes);
                    const int madeAfter =
                        std::max({made, (start + static_cast<int>(edited.size()) - 1) / columns,
                                  (start + static_cast<int>(cursor) + 1) / columns});
                    expectShown(screen, columns, top, start, madeAfter, edited, cursor + 1, bytes);
                }
            }
        }
    }
}

}  // namespace
}  // namespace zelk
