/*
 * Feeds keys to a LineEdit and checks the text, the cursor and the insert flag it ends up with,
 * with no terminal involved. In the table test a short string is turned into Key values, which
 * applyKey takes one after another. The other tests look at the EditEffect that each call returns,
 * and at what happens when the line is full. Those steps share one line, so each depends on the
 * state the previous ones left.
 */
#include "common/input/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

Key character(char c) {
    // The cast keeps a byte above 127 from turning negative where char is signed.
    return Key{KeyCode::Character, static_cast<unsigned char>(c)};
}
Key key(KeyCode code) {
    return Key{code, 0};
}

// Keys in a compact form: letters and digits type themselves, the rest name keys.
std::vector<Key> keys(std::string_view typed) {
    std::vector<Key> out;
    for (char c : typed) {
        switch (c) {
            case '<':
                out.push_back(key(KeyCode::Left));
                break;
            case '>':
                out.push_back(key(KeyCode::Right));
                break;
            case '[':
                out.push_back(key(KeyCode::WordLeft));
                break;
            case ']':
                out.push_back(key(KeyCode::WordRight));
                break;
            case '^':
                out.push_back(key(KeyCode::Home));
                break;
            case '$':
                out.push_back(key(KeyCode::End));
                break;
            case '#':
                out.push_back(key(KeyCode::Backspace));
                break;
            case '~':
                out.push_back(key(KeyCode::Delete));
                break;
            case '!':
                out.push_back(key(KeyCode::EraseLine));
                break;
            case '%':
                out.push_back(key(KeyCode::EraseToEnd));
                break;
            case '|':
                out.push_back(key(KeyCode::Tab));
                break;
            case '@':
                out.push_back(key(KeyCode::InsertToggle));
                break;
            case '=':
                out.push_back(key(KeyCode::Ignored));
                break;
            case '?':
                out.push_back(key(KeyCode::Refused));
                break;
            default:
                // Space and comma come through here too, so rows can type whole words; a character
                // with a case above can't be typed as itself.
                out.push_back(character(c));
                break;
        }
    }
    return out;
}

// Each row's cursor counts from 0 and may equal the text's length. Tab stops are 8 apart: in
// "ab|c" the tab runs from 2 to 8 with six spaces, and c leaves the cursor at 9. In
// "abcdefghij^>>>|" it runs from 3 to 8 over d to h, so i and j stay and the length is still 10.
TEST(LineEditor, KeyTable) {
    const struct {
        const char* keys;
        const char* text;
        std::size_t cursor;
        bool insert;
    } rows[] = {
        {"abc", "abc", 3, false},
        {"abc<<X", "aXc", 2, false},    // overwrite first
        {"abc^@XY", "XYabc", 2, true},  // insert
        {"abc^@>X", "aXc", 2, false},   // Right switches insert off
        {"abc@#X", "abX", 3, true},     // Backspace keeps insert mode
        {"abc#", "ab", 2, false},
        {"abc^#", "bc", 0, false},  // at the start: the character under the cursor
        {"#", "", 0, false},
        {"abc<~", "ab", 2, false},
        {"abc~", "abc", 3, false},
        {"abc<<<<<", "abc", 0, false},  // not beyond the start
        {"abc>>", "abc", 3, false},     // nor the end
        {"abc^$", "abc", 3, false},
        {"abc@!", "", 0, false},
        {"abcdef^>>%", "ab", 2, false},
        {"ab|c", "ab      c", 9, false},
        {"abcdefgh|", "abcdefgh        ", 16, false},
        {"abcdefghij^>>>|", "abc     ij", 8, false},  // overwrite mode writes over
        {"one two[X", "one Xwo", 5, false},
        {"one two[[X", "Xne two", 1, false},
        {"one two^]X", "one Xwo", 5, false},
        {"one, two^]]", "one, two", 8, false},
        {"ab=c", "abc", 3, false},
        {"ab?", "ab", 2, false},
        {"abc<@@X", "abX", 3, false},  // Ins twice: back to overwrite
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        // A new line for each row: it starts empty and in overwrite mode, which "abc<<X" relies on
        // to replace b.
        LineEdit line;
        for (Key k : keys(row.keys)) applyKey(line, k);
        EXPECT_EQ(line.text, row.text);
        EXPECT_EQ(line.cursor, row.cursor);
        EXPECT_EQ(line.insert, row.insert);
    }
}

TEST(LineEditor, Effects) {
    LineEdit line;
    EXPECT_EQ(applyKey(line, key(KeyCode::Refused)), EditEffect::Refused);
    EXPECT_EQ(applyKey(line, key(KeyCode::Left)), EditEffect::None);
    EXPECT_EQ(applyKey(line, character('a')), EditEffect::Changed);
    EXPECT_EQ(applyKey(line, key(KeyCode::Enter)), EditEffect::Finished);
    EXPECT_EQ(applyKey(line, key(KeyCode::Interrupt)), EditEffect::Interrupted);
    // Only the character changed the text: the refused key, Enter and Interrupt left it alone.
    EXPECT_EQ(line.text, "a");
}

TEST(LineEditor, TheLongestAnswerIs255Characters) {
    LineEdit line;
    // ASSERT stops at the first failure, since the checks below need a line of exactly 255.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(typeCharacter(line, 'x'), EditEffect::Changed);
    EXPECT_EQ(typeCharacter(line, 'y'), EditEffect::Refused);
    EXPECT_EQ(line.text, std::string(255, 'x'));
    // Overwriting does not grow the line; inserting would.
    moveHome(line);
    EXPECT_EQ(typeCharacter(line, 'y'), EditEffect::Changed);
    toggleInsert(line);
    // The cursor is at 1 after the y; inserting here would make 256 characters.
    EXPECT_EQ(typeCharacter(line, 'z'), EditEffect::Refused);
    EXPECT_EQ(line.text.size(), 255u);
    // Tab writes what fits and refuses the rest.
    LineEdit tabbed;
    tabbed.text = std::string(250, 'x');
    tabbed.cursor = 250;
    // The next stop after 250 is 256, six spaces on. Five fit and bring the line to 255; the sixth
    // doesn't, so the effect is Refused even though the text has grown.
    EXPECT_EQ(tab(tabbed), EditEffect::Refused);
    EXPECT_EQ(tabbed.text.size(), 255u);
}

}  // namespace
}  // namespace zelk
