#include "common/terminal/answer_line.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelk
