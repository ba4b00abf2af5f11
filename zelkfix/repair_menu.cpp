// The repair menu of zelkfix and the quit line shared by the repairs.
//
// The menu judges its answer by exact text only: "5", "4", "3", "2", "1", in that order.
// Nothing is trimmed or upper-cased here beyond what prompted input itself does, so " 5 "
// quits (prompted input drops the blanks) while "05", "5.0" and "QUIT" draw the menu again.
#include <string>

#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkfix/zelkfix.h"

namespace zelk {

namespace {

// Draws the menu and returns the operator's answer as prompted input gave it.
std::string askRepairChoice() {
    clearScreen();
    setColour(Colour::Yellow);
    printLine("                       ZELK FIX FOR VERSION 3.0");
    printLine("                       -------------------------");
    setColour(Colour::LightRed);
    printLine("");
    printLine("                        1. FIX 500 CELL ZELK ");
    printLine("                        2. FIX 1000 CELL ZELK");
    printLine("                        3. FIX BAD NEWS OR MAIL FILE");
    printLine("                        4. RENUMBER CELLS (500 OR 1000)");
    printLine("                        5. QUIT");
    setColour(Colour::BrightWhite);  // also for the typed answer and the repair that follows
    printLine("");
    std::string answer =
        promptedInput("                        WHICH", PromptStyle::WithQuestionMark);
    printLine("");
    return answer;
}

}  // namespace

void runRepairMenu(FileRun& run) {
    for (;;) {
        const std::string answer = askRepairChoice();
        if (answer == "5") quitRepair();
        if (answer == "4") renumberCells(run);
        if (answer == "3") resetNewsAndMail(run);
        if (answer == "2") clearOccupants(run, LargeGameSize);
        if (answer == "1") clearOccupants(run, SmallGameSize);
    }
}

void quitRepair() {
    printLine("                      YOU QUIT THE PROGRAM!");
    endProgram();
}

}  // namespace zelk
