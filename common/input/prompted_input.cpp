// Prompted input: the prompt, the answer line (edited on the terminal, or read as a plain
// line from a pipe or file), the conversion of the answer and the "Redo from start" loop.
#include "common/input/prompted_input.h"

#include <algorithm>
#include <string>

#include "common/input/line_editor.h"
#include "common/program_end/program_end.h"
#include "common/terminal/glyphs.h"
#include "common/terminal/keys.h"
#include "common/terminal/screen.h"
#include "common/terminal/terminal.h"
#include "common/values/answer_items.h"

namespace zelk {

namespace {

// Places of failure in this module (segment 1100).
constexpr FailurePlace AnswerPastEndOfInput{0x1100, 0x0010};  // plain line: input has ended
constexpr FailurePlace KeyPastEndOfInput{0x1100, 0x0020};     // terminal: it went away

// How long the rest of an escape sequence may take to arrive before a lone Esc counts.
constexpr int EscapeWaitMs = 40;

// ---------------------------------------------------------------------------------------
// Reading

// Reads one byte for an answer; ends the program when the input has ended, acts on
// signals and stops. Returns false on timeout.
bool nextByte(unsigned char& byte, int timeoutMs, FailurePlace endPlace) {
    for (;;) {
        flushOutput();
        switch (readByte(byte, timeoutMs)) {
            case ReadStatus::Byte:
                return true;
            case ReadStatus::Timeout:
                return false;
            case ReadStatus::End:
                fail(ErrInputPastEnd, endPlace);
            case ReadStatus::Interrupted:
                actOnPendingSignal();
                if (actOnPendingStop()) reassertColour();
                break;
        }
    }
}

// Reads one key from the raw terminal.
Key readKey() {
    KeyReader reader;
    unsigned char byte = 0;
    nextByte(byte, -1, KeyPastEndOfInput);
    KeyStep step = feedKey(reader, byte);
    while (!step.done) {
        step = nextByte(byte, EscapeWaitMs, KeyPastEndOfInput) ? feedKey(reader, byte)
                                                               : endKey(reader);
    }
    // A byte that ended a sequence without belonging to it is the next key.
    giveBack(step.rest);
    return step.key;
}

// Reads one plain line: LF ends it, a CR before the LF is dropped, a last line without LF
// counts; at most MaxAnswerLength characters are kept.
std::string readPlainLine() {
    std::string raw;
    unsigned char byte = 0;
    bool any = false;
    for (;;) {
        flushOutput();
        const ReadStatus status = readByte(byte, -1);
        if (status == ReadStatus::Interrupted) {
            actOnPendingSignal();
            actOnPendingStop();
            continue;
        }
        if (status == ReadStatus::End) {
            if (!any) fail(ErrInputPastEnd, AnswerPastEndOfInput);
            break;
        }
        if (status != ReadStatus::Byte) continue;
        any = true;
        if (byte == '\n') break;
        if (raw.size() < 4 * MaxAnswerLength + 4) raw += static_cast<char>(byte);
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = cp437FromUtf8(raw);
    if (line.size() > MaxAnswerLength) line.resize(MaxAnswerLength);
    return line;
}

// ---------------------------------------------------------------------------------------
// The answer on the screen
//
// Positions are counted from column 1 of the line the answer starts on: the character at
// position p stands in row p / 80 (relative to that line), column p % 80. The display
// knows where the terminal's cursor is and moves it with relative moves only (CR, CUU,
// line feeds, CUF, CUB), so it works at the bottom line and on any terminal size.

struct AnswerDisplay {
    int start = 0;      // position of the answer's first character (the prompt's end column)
    int row = 0;        // the terminal cursor's row, relative to the answer's first line
    int column = 0;     // its column 0..79, or 80 with the line break pending
    std::string shown;  // the answer as it stands on the screen
};

void appendNumberSequence(std::string& out, int n, char final) {
    out += "\x1b[";
    out += std::to_string(n);
    out += final;
}

// Moves the cursor to `position`. Going down uses line feeds so that a new line is made
// (and the screen scrolled) when the answer grows past the bottom line.
void moveTo(AnswerDisplay& d, int position) {
    const int row = position / ScreenColumns;
    const int column = position % ScreenColumns;
    if (row == d.row && column == d.column) return;
    std::string moves;
    if (row == d.row && d.column < ScreenColumns) {
        if (column < d.column) {
            if (d.column - column == 1) {
                moves += '\b';
            } else {
                appendNumberSequence(moves, d.column - column, 'D');
            }
        } else {
            appendNumberSequence(moves, column - d.column, 'C');
        }
    } else {
        moves += '\r';
        if (row < d.row) appendNumberSequence(moves, d.row - row, 'A');
        for (int r = d.row; r < row; ++r) moves += '\n';
        if (column > 0) appendNumberSequence(moves, column, 'C');
    }
    writeControl(moves);
    d.row = row;
    d.column = column;
}

void drawCharacter(AnswerDisplay& d, int position, unsigned char byte) {
    moveTo(d, position);
    writeGlyph(byte);
    ++d.column;  // 80 after the last column: the break stays pending
}

// Brings the screen from `d.shown` to `line`: only the characters from the first to the
// last difference are written (to the end when the length changed and the tail moved),
// blanks over what has gone, then the cursor is placed.
void redraw(AnswerDisplay& d, const LineEdit& line) {
    const std::string& now = line.text;
    std::size_t first = 0;
    while (first < now.size() && first < d.shown.size() && now[first] == d.shown[first]) ++first;
    std::size_t last = now.size();
    if (now.size() == d.shown.size()) {
        while (last > first && now[last - 1] == d.shown[last - 1]) --last;
    }
    for (std::size_t i = first; i < last; ++i) {
        drawCharacter(d, d.start + static_cast<int>(i), static_cast<unsigned char>(now[i]));
    }
    for (std::size_t i = std::max(first, now.size()); i < d.shown.size(); ++i) {
        drawCharacter(d, d.start + static_cast<int>(i), ' ');
    }
    d.shown = now;
    moveTo(d, d.start + static_cast<int>(line.cursor));
}

// Leaves the cursor behind the answer's last character, the way printing it would, and
// tells the screen the column.
void placeAfterAnswer(AnswerDisplay& d) {
    const int end = d.start + static_cast<int>(d.shown.size());
    if (end > 0 && end % ScreenColumns == 0 && d.row == end / ScreenColumns && d.column == 0) {
        // Already at the start of the next line; that line was made for the cursor.
        setCursorColumn(0);
        return;
    }
    if (end > 0 && end % ScreenColumns == 0) {
        // Go back onto the last character's line with the break pending.
        moveTo(d, end - 1);
        writeGlyph(static_cast<unsigned char>(d.shown.empty() ? ' ' : d.shown.back()));
        setCursorColumn(ScreenColumns);
        return;
    }
    moveTo(d, end);
    setCursorColumn(end % ScreenColumns);
}

// Edits one answer line on the raw terminal; Enter ends it, Ctrl-C interrupts.
std::string editAnswer() {
    AnswerDisplay d;
    d.start = cursorColumn();
    d.column = d.start;
    LineEdit line;
    if (d.start == ScreenColumns) moveTo(d, d.start);  // the prompt filled its line
    for (;;) {
        const Key key = readKey();
        const EditEffect effect = applyKey(line, key);
        if (effect == EditEffect::Refused) beep();
        if (effect == EditEffect::Interrupted) {
            placeAfterAnswer(d);
            interruptProgram();
        }
        redraw(d, line);
        if (effect == EditEffect::Finished) break;
    }
    // Enter ends the line on the screen.
    const int end = d.start + static_cast<int>(d.shown.size());
    if (end > 0 && end % ScreenColumns == 0) {
        moveTo(d, end);  // the line feed that ends the full line
    } else {
        moveTo(d, end);
        writeControl("\r\n");
    }
    setCursorColumn(0);
    flushOutput();
    return line.text;
}

// Reads one answer line in the way the console allows.
std::string readAnswer() {
    if (interactiveConsole()) return editAnswer();
    std::string answer = readPlainLine();
    if (!inputIsTerminal()) printText(answer);  // a transcript reads like the screen
    printLine("");
    return answer;
}

// The prompt and the "Redo from start" loop, for one item of `kind`.
AnswerItem promptForItem(std::string_view prompt, PromptStyle style, ItemKind kind) {
    for (;;) {
        printText(prompt);
        if (style == PromptStyle::WithQuestionMark) printText("? ");
        const std::string answer = readAnswer();
        AnswerItem item;
        const Conversion result = convertAnswer(answer, kind, item);
        if (result == Conversion::Ok) return item;
        if (result == Conversion::Overflow) {
            printLine("");
            printText("Overflow");
        }
        printLine("");
        printLine("Redo from start");
    }
}

}  // namespace

std::string promptedInput(std::string_view prompt, PromptStyle style) {
    return promptForItem(prompt, style, ItemKind::Text).text;
}

void promptedInputField(std::string_view prompt, PromptStyle style, std::span<char> field) {
    storeFixedText(field, promptForItem(prompt, style, ItemKind::Text).text);
}

double numericPromptedInput(std::string_view prompt, PromptStyle style, NumberKind kind) {
    if (kind == NumberKind::Integer16) {
        return promptForItem(prompt, style, ItemKind::Integer16).integer;
    }
    return promptForItem(prompt, style, ItemKind::Single).single;
}

void waitForAnyKey() {
    if (!interactiveConsole()) return;
    flushOutput();
    unsigned char byte = 0;
    for (;;) {
        const ReadStatus status = readByte(byte, -1);
        if (status == ReadStatus::Interrupted) {
            if (actOnPendingStop()) reassertColour();
            if (pendingTermination() != 0 || keyboardInterruptPending()) return;
            continue;
        }
        if (status != ReadStatus::Byte) return;  // the terminal has gone: nothing to wait for
        break;
    }
    // The rest of a key's sequence belongs to the same key; the keys typed after it do not,
    // so that a held key or a stream of keys cannot keep the program from ending.
    KeyReader reader;
    bool done = feedKey(reader, byte).done;
    while (!done && readByte(byte, EscapeWaitMs) == ReadStatus::Byte)
        done = feedKey(reader, byte).done;
}

}  // namespace zelk
