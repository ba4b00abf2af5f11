// Edit operations of the answer line. Each takes the line and says what it did; none of
// them draws. Keys that move or erase switch insert mode off; typing, Backspace, Del and
// Tab keep it.
#include "common/input/line_editor.h"

namespace zelk {

namespace {

// Letters and digits make words; code page 437 letters (128 and up) count as letters.
bool isWordByte(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 128;
}

bool wordAt(const LineEdit& line, std::size_t i) {
    return isWordByte(static_cast<unsigned char>(line.text[i]));
}

// Insert mode goes off even when the cursor stays put, so None speaks only of text and cursor. The
// target is not checked here: callers must pass 0 to text.size().
EditEffect moveTo(LineEdit& line, std::size_t cursor) {
    line.insert = false;
    if (cursor == line.cursor) return EditEffect::None;
    line.cursor = cursor;
    return EditEffect::Changed;
}

}  // namespace

EditEffect typeCharacter(LineEdit& line, unsigned char byte) {
    const char c = static_cast<char>(byte);
    // Overwriting keeps the length, so a full line still takes typing before its end. With "abc"
    // and cursor 1, X gives "aXc" here but "aXbc" in insert mode; the cursor becomes 2 either way.
    if (!line.insert && line.cursor < line.text.size()) {
        line.text[line.cursor++] = c;
        return EditEffect::Changed;
    }
    if (line.text.size() >= MaxAnswerLength) return EditEffect::Refused;
    line.text.insert(line.cursor++, 1, c);
    return EditEffect::Changed;
}

EditEffect backspace(LineEdit& line) {
    if (line.cursor > 0) {
        // The cursor steps back first, so the byte to its left goes: "abc" with cursor 2 becomes
        // "ac" with cursor 1.
        line.text.erase(--line.cursor, 1);
        return EditEffect::Changed;
    }
    return deleteCharacter(line);  // at the start: the character under the cursor
}

EditEffect deleteCharacter(LineEdit& line) {
    if (line.cursor >= line.text.size()) return EditEffect::None;
    line.text.erase(line.cursor, 1);
    return EditEffect::Changed;
}

EditEffect moveLeft(LineEdit& line) {
    // The test for 0 keeps the unsigned cursor from wrapping round to a huge value.
    return moveTo(line, line.cursor > 0 ? line.cursor - 1 : 0);
}

EditEffect moveRight(LineEdit& line) {
    return moveTo(line, line.cursor < line.text.size() ? line.cursor + 1 : line.cursor);
}

EditEffect moveWordLeft(LineEdit& line) {
    // Skips the gap to the left, then the word, stopping on its first byte: in "go north", 8 leads
    // to 3, then 3 to 0.
    std::size_t i = line.cursor;
    while (i > 0 && !wordAt(line, i - 1)) --i;
    while (i > 0 && wordAt(line, i - 1)) --i;
    return moveTo(line, i);
}

EditEffect moveWordRight(LineEdit& line) {
    // Leaves the current word first, then the gap after it: in "go north", 0 leads to 3, then 3 to
    // the end, 8.
    std::size_t i = line.cursor;
    const std::size_t size = line.text.size();
    while (i < size && wordAt(line, i)) ++i;
    while (i < size && !wordAt(line, i)) ++i;
    return moveTo(line, i);
}

EditEffect moveHome(LineEdit& line) {
    return moveTo(line, 0);
}

EditEffect moveEnd(LineEdit& line) {
    return moveTo(line, line.text.size());
}

EditEffect eraseLine(LineEdit& line) {
    line.insert = false;
    if (line.text.empty()) return EditEffect::None;
    line.text.clear();
    line.cursor = 0;
    return EditEffect::Changed;
}

EditEffect eraseToEnd(LineEdit& line) {
    line.insert = false;
    if (line.cursor >= line.text.size()) return EditEffect::None;
    // The cursor needs no change: it now equals the text's size, so the next character typed is
    // appended.
    line.text.erase(line.cursor);
    return EditEffect::Changed;
}

EditEffect tab(LineEdit& line) {
    // One to eight spaces reach the next multiple of 8: cursor 5 gives 3, cursor 8 gives 8.
    const std::size_t spaces = 8 - line.cursor % 8;
    EditEffect effect = EditEffect::None;
    for (std::size_t i = 0; i < spaces; ++i) {
        // Spaces go through typeCharacter, so without insert mode they replace existing
        // characters. Those placed before a refusal stay in the line.
        if (typeCharacter(line, ' ') == EditEffect::Refused) return EditEffect::Refused;
        effect = EditEffect::Changed;
    }
    return effect;
}

EditEffect toggleInsert(LineEdit& line) {
    line.insert = !line.insert;
    // Text and cursor are as before, hence None although the mode has flipped.
    return EditEffect::None;
}

EditEffect applyKey(LineEdit& line, Key key) {
    switch (key.code) {
        case KeyCode::Character:
            return typeCharacter(line, key.byte);
        case KeyCode::Enter:
            line.insert = false;
            return EditEffect::Finished;
        case KeyCode::Backspace:
            return backspace(line);
        case KeyCode::Delete:
            return deleteCharacter(line);
        case KeyCode::Left:
            return moveLeft(line);
        case KeyCode::Right:
            return moveRight(line);
        case KeyCode::WordLeft:
            return moveWordLeft(line);
        case KeyCode::WordRight:
            return moveWordRight(line);
        case KeyCode::Home:
            return moveHome(line);
        case KeyCode::End:
            return moveEnd(line);
        case KeyCode::EraseLine:
            return eraseLine(line);
        case KeyCode::EraseToEnd:
            return eraseToEnd(line);
        case KeyCode::Tab:
            return tab(line);
        case KeyCode::InsertToggle:
            return toggleInsert(line);
        case KeyCode::Interrupt:
            return EditEffect::Interrupted;
        case KeyCode::Ignored:
            return EditEffect::None;
        case KeyCode::Refused:
            return EditEffect::Refused;
    }
    // Reached only by a code that matches no case above; the line is left untouched.
    return EditEffect::Refused;
}

}  // namespace zelk
