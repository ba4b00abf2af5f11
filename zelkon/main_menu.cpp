// Title screen and main menu of zelkon.
//
// The title screen is shown once; the main menu is the hub that the cell editor and player
// deletion return to. Every text below is code page 437, placed on the 80-column screen by
// its leading spaces.
#include <string>
#include <string_view>

#include "common/input/checked_values.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// Code page 437 block characters of the title box.
constexpr char FullBlock = static_cast<char>(219);
constexpr char UpperHalfBlock = static_cast<char>(223);
constexpr char LowerHalfBlock = static_cast<char>(220);

constexpr std::size_t BoxInnerWidth = 43;
constexpr std::string_view BoxIndent = "              ";  // 14 spaces

// One line of the title box: the indent, the frame, 43 inner characters, the frame.
std::string boxLine(std::string_view inner) {
    std::string line(BoxIndent);
    line += FullBlock;
    line += inner;
    line += FullBlock;
    return line;
}

// The box's 43 inner characters: `left` spaces, the text, spaces up to the width.
std::string innerText(std::size_t left, std::string_view text) {
    std::string inner(left, ' ');
    inner += text;
    inner.resize(BoxInnerWidth, ' ');
    return inner;
}

// `text` centred in the inner characters (an odd space goes to the right).
std::string centredInner(std::string_view text) {
    return innerText((BoxInnerWidth - text.size()) / 2, text);
}

}  // namespace

void showTitleScreen() {
    const std::string blank(BoxInnerWidth, ' ');
    const std::string topEdge(BoxInnerWidth, UpperHalfBlock);
    const std::string bottomEdge(BoxInnerWidth, LowerHalfBlock);

    clearScreen();
    setColour(Colour::BrightWhite);
    printLine("");
    printLine(boxLine(topEdge));
    printLine(boxLine(blank));
    printLine(boxLine(blank));
    printLine(boxLine(innerText(13, "ZELK TAVOX TOOLS!")));
    printLine(boxLine(blank));
    printLine(boxLine(innerText(16, "VERSION 3.0")));
    printLine(boxLine(blank));
    printLine(boxLine(blank));
    printLine(boxLine(innerText(8, "FOR USE WITH 500 & 1000 CELLS")));
    printLine(boxLine(blank));
    printLine(boxLine(centredInner("CELL AND PLAYER MAINTENANCE")));
    printLine(boxLine(blank));
    printLine(boxLine(bottomEdge));
    printLine("");
    printLine("");
    printLine("");
    setColour(Colour::LightRed);
    // The answer is only a pause: whatever was typed is ignored.
    promptedInput("                  PRESS <ENTER> TO CONTINUE!", PromptStyle::WithQuestionMark);
}

namespace {

void drawMainMenu() {
    clearScreen();
    for (int i = 0; i < 5; ++i) printLine("");
    setColour(Colour::LightRed);
    printLine("                             ZELK TAVOX TOOLS!");
    setColour(Colour::BrightWhite);
    printLine("                             -----------------");
    printLine("");
    printLine("");
    setColour(Colour::LightCyan);
    printLine("                           1. ZELK CELL EDITOR");
    printLine("                           2. PLAYER EDITOR");
    printLine("                           3. EXIT");
}

}  // namespace

void runMainMenu(FileRun& run) {
    for (;;) {
        drawMainMenu();
        const std::string answer =
            promptedInput("                           ==>", PromptStyle::Plain);
        // The numeric value is judged first, so "3.0", "03" and "1.0" pass the range test
        // and, not being exactly "3" or "1", lead to player deletion.
        const double value = numericValueOrFail(answer);
        if (value > 3) continue;
        if (value < 1) continue;
        if (answer == "3") {
            clearScreen();
            endProgram();
        }
        if (answer == "1") {
            runCellEditor(run);
        } else {
            runPlayerDeletion(run);
        }
    }
}

}  // namespace zelk
