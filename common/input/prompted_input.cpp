// Prompted input: the prompt, the answer line (edited on the terminal, or read as a plain
// line from a pipe or file), the conversion of the answer and the "Redo from start" loop.
#include "common/input/prompted_input.h"

#include <string>

#include "common/input/line_editor.h"
#include "common/program_end/program_end.h"
#include "common/terminal/answer_line.h"
#include "common/terminal/codeset.h"
#include "common/terminal/console_input.h"
#include "common/terminal/screen.h"
#include "common/terminal/terminal.h"
#include "common/values/answer_items.h"

namespace zelk {

namespace {

// Places of failure in this module (segment 1100).
constexpr FailurePlace AnswerPastEndOfInput{0x1100, 0x0010};  // plain line: input has ended
constexpr FailurePlace KeyPastEndOfInput{0x1100, 0x0020};     // terminal: it went away

// Reads one key for the answer being edited; ends the program when the terminal has gone away,
// acts on a termination signal or Ctrl-C, and draws the answer again when the terminal's size
// has changed.
Key nextKey(AnswerLine& shown, const LineEdit& line) {
    Key key;
    for (;;) {
        const ReadStatus status = readKey(key);
        if (status == ReadStatus::Byte) return key;
        if (status == ReadStatus::End)
            fail(ErrInputPastEnd, KeyPastEndOfInput, {"standard input", "the terminal went away"});
        if (status == ReadStatus::Resized) {
            showAnswer(shown, line.text, line.cursor);
            continue;
        }
        actOnPendingSignal();
    }
}

// The most bytes of a plain line that are kept: four (the longest UTF-8 character) for each
// of the MaxAnswerLength characters of an answer, and room for the CR before the LF.
constexpr std::size_t MaxPlainLineBytes = 4 * MaxAnswerLength + 4;

// Reads one plain line in the input's character set: LF ends it, a CR before the LF is
// dropped, a last line without LF counts; at most MaxAnswerLength characters are kept. A
// character without a code page 437 byte is left out; typed on a terminal, it beeps.
std::string readPlainLine() {
    std::string raw;
    unsigned char byte = 0;
    bool any = false;
    for (;;) {
        const ReadStatus status = readConsoleByte(byte, -1);
        if (status == ReadStatus::Interrupted) {
            actOnPendingSignal();
            continue;
        }
        if (status == ReadStatus::End) {
            if (!any)
                fail(ErrInputPastEnd, AnswerPastEndOfInput,
                     {"standard input", "it ended before the answer"});
            break;
        }
        if (status != ReadStatus::Byte) continue;
        any = true;
        if (byte == '\n') break;
        if (raw.size() < MaxPlainLineBytes) raw += static_cast<char>(byte);
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line;
    const std::size_t refused = appendCp437(inputCodeset(), raw, line);
    if (inputIsTerminal())
        for (std::size_t i = 0; i < refused; ++i) beep();
    if (line.size() > MaxAnswerLength) line.resize(MaxAnswerLength);
    return line;
}

// Edits one answer line on the raw terminal; Enter ends it, Ctrl-C interrupts.
std::string editAnswer() {
    AnswerLine shown = startAnswerLine(MaxAnswerLength);
    LineEdit line;
    line.text.reserve(MaxAnswerLength);
    for (;;) {
        const EditEffect effect = applyKey(line, nextKey(shown, line));
        if (effect == EditEffect::Refused) beep();
        if (effect == EditEffect::Interrupted) {
            showCursorAfterAnswer(shown);
            interruptProgram();
        }
        showAnswer(shown, line.text, line.cursor);
        if (effect == EditEffect::Finished) break;
    }
    showAnswerEnded(shown);
    flushOutput();
    return line.text;
}

// Reads one answer line in the way the console allows.
std::string readAnswer() {
    if (interactiveConsole()) return editAnswer();
    std::string answer = readPlainLine();
    if (!inputIsTerminal()) {
        printText(answer);  // a transcript reads like the screen
        printLine("");
    } else if (!outputIsTerminal()) {
        printLine("");
    }
    // Typed on a terminal that takes no escape sequences, the answer and its line end are on it
    // already: the terminal's own line mode has echoed them.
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

}  // namespace zelk
