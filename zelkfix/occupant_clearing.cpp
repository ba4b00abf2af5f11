// Occupant clearing: empties the three other-person fields of every cell of the game, for a
// player who does not disappear after a fight and can be fought over and over for points.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "common/files/cell_file.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/answer_items.h"
#include "common/values/conversions.h"
#include "zelkfix/zelkfix.h"

namespace zelk {

namespace {

// Blanks a field unless it holds only spaces. Zero bytes are not spaces: a field of a record
// that was never written counts as occupied and is blanked too.
void blankUnlessEmpty(std::array<char, 30>& field) {
    if (!trimRight(std::string_view(field.data(), field.size())).empty()) {
        storeFixedText(std::span<char>(field), "");
    }
}

void clearRecordOccupants(CellRecord& record, int) {
    blankUnlessEmpty(record.otherPerson1);
    blankUnlessEmpty(record.otherPerson2);
    blankUnlessEmpty(record.otherPerson3);
}

}  // namespace

void clearOccupants(FileRun& run, int gameSize) {
    // The colour stays bright white from the repair menu.
    clearScreen();
    printLine("THIS PROGRAM WILL FIX PROBLEMS WITH A USER NOT DISAPPEARING AFTER");
    printLine("A FIGHT.  IF A PLAYER CAN KEEP FIGHTING ANOTHER OVER AND OVER");
    printLine("DURING A GAME AND GAINING POINTS, RUN THIS PROGRAM.");
    const std::string answer =
        toUpper(promptedInput("RUN THIS PROGRAM (Y OR N)", PromptStyle::WithQuestionMark));
    if (answer != "Y") quitRepair();

    setColour(Colour::BrightWhite);
    printLine("");
    printLine("                      FIXING ZELK.DAT FILE ......");
    rewriteCellRecords(run, gameSize, clearRecordOccupants);

    setColour(Colour::LightMagenta);
    printLine("");
    printLine("");
    printLine("                      ZELK FIX IS COMPLETE!!!!");
    endProgram();
}

}  // namespace zelk
