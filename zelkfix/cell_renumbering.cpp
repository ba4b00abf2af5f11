// Cell renumbering: record r of the cell file gets the cell number r. Its own screen chooses
// how many records: "1" is the 1000-cell game here, "2" the 500-cell game (the reverse of
// the repair menu, each screen's wording matching its own numbering).
#include <cstdint>
#include <string>

#include "common/files/cell_file.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkfix/zelkfix.h"

namespace zelk {

namespace {

// Draws the renumbering screen and returns the operator's answer.
std::string askRenumberChoice() {
    clearScreen();
    setColour(Colour::Yellow);
    printLine("                       CELL RENUMBERING PROGRAM");
    printLine("                       -------------------------");
    setColour(Colour::LightBlue);
    printLine("                       (RUN IF PATHS SEEM WRONG)");
    printLine("");
    setColour(Colour::LightMagenta);
    printLine("           YOU ALSO MAY RUN THIS PROGRAM FROM BATCH BY TYPING:");
    setColour(Colour::BrightWhite);
    printLine("                RENUMBER 1000 (FOR 1000 CELL VERSION)");
    printLine("                RENUMBER 500  (FOR 500 CELL VERSION )");
    setColour(Colour::LightRed);
    printLine("");
    printLine("");
    printLine("                          RENUMBER WHICH? ");
    printLine("");
    setColour(Colour::BrightWhite);
    printLine("                        1. 1000 CELL GAME VERSION");
    printLine("                        2.  500 CELL GAME VERSION");
    printLine("                        3.  QUIT");
    printLine("");
    return promptedInput("                          => ", PromptStyle::WithQuestionMark);
}

// The number of records to renumber, 1000 or 500; quits on "3". Any other answer draws the
// screen again and changes nothing.
int chooseRenumberCount() {
    for (;;) {
        const std::string answer = askRenumberChoice();
        if (answer == "1") return LargeGameSize;
        if (answer == "2") return SmallGameSize;
        if (answer == "3") {
            printLine("");
            printLine("");
            printLine("                          SEE YOU LATER!");
            endProgram();
        }
    }
}

// Record r gets the cell number r; the pass writes it back even when it was right already.
void giveOwnNumber(CellRecord& record, int recordNumber) {
    record.cellNumber = static_cast<std::int16_t>(recordNumber);
}

}  // namespace

void renumberCells(FileRun& run) {
    const int count = chooseRenumberCount();

    // Bright white stays in force from the choice screen.
    printLine("");
    printLine("");
    printLine("                        ( WORKING! BE PATIENT!)");
    rewriteCellRecords(run, count, giveOwnNumber);
    printLine("");
    printLine("");
    printLine("                           COMPLETE!!!!");
    printLine("                    CELLS HAVE BEEN RENUMBERED!");
    endProgram();
}

}  // namespace zelk
