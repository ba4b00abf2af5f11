// The way into the cell editor: caution screen, game-size screen and maintenance menu.
#include <string>

#include "common/input/checked_values.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// The screen's texts are kept word for word as operators know them, "ABSOLUTLY" included.
void showCautionScreen() {
    clearScreen();
    setColour(Colour::LightRed);
    printLine("");
    printLine("                              ZELK EDITOR");
    printLine("                              -----------");
    printLine("");
    printLine("");
    setColour(Colour::Yellow);
    printLine("                                CAUTION!!");
    setColour(Colour::LightCyan);
    printLine("");
    printLine("  THIS PROGRAM WILL ALLOW YOU TO VIEW OR ALTER THE PLAY AREA OF ZELK TAVOX.");
    printLine("  USE OF THIS PROGRAM CAN NEGATIVELY IMPACT ON THE GAME PLAY OF ZELK");
    printLine("  TAVOX!!.  I WOULD RECOMMEND NOT USING THIS UNLESS ABSOLUTLY NEEDED.  ALSO");
    printLine("  CAREFUL ADHERENCE TO THE INSTRUCTIONS THAT CAME WITH THE GAME IS NEEDED.");
    printLine("");
    printLine("");
    setColour(Colour::LightBlue);
    printLine("");
    promptedInput("                         <PRESS ENTER TO CONTINUE>", PromptStyle::Plain);
}

// Asks until the answer is exactly "1" (500 cells) or "2" (1000 cells). Answers whose
// value lies from 1 to 2 but that are neither (1.5, 01, 2.0, 1X) redraw the screen too, so
// the rest of the cell editor always has a size. Gives 500 or 1000.
float chooseGameSize() {
    for (;;) {
        clearScreen();
        printLine("");
        printLine("");
        printLine("");
        setColour(Colour::LightBlue);
        printLine("");
        printLine("");
        printLine("                           ZELK TAVOX VERSION");
        printLine("");
        setColour(Colour::BrightWhite);
        printLine("                          1. 500 CELL VERSION");
        printLine("                          2. 1000 CELL VERSION");
        const std::string answer =
            promptedInput("                          ==>", PromptStyle::WithQuestionMark);
        const double value = numericValueOrFail(answer);
        if (value > 2) continue;
        if (value < 1) continue;
        if (answer == "1") return 500;
        if (answer == "2") return 1000;
    }
}

enum class MenuChoice { View, Edit, Quit, Leave };

MenuChoice askMaintenanceMenu() {
    clearScreen();
    setColour(Colour::Yellow);  // stays in force on the cell view and field editing screens
    printLine("");
    printLine("");
    printLine("                            ZELK MAINTENANCE MENU");
    printLine("                            ---------------------");
    printLine("");
    printLine("                             1.  VIEW CELL BLOCK                     ");
    printLine("                             2.  EDIT CELL BLOCK");
    printLine("                             3.  QUIT PROGRAM");
    printLine("");
    const std::string answer =
        promptedInput("                                    => ", PromptStyle::Plain);
    if (answer == "2") return MenuChoice::Edit;
    if (answer == "1") return MenuChoice::View;
    if (answer == "3") return MenuChoice::Quit;
    return MenuChoice::Leave;
}

}  // namespace

void runCellEditor(FileRun& run) {
    showCautionScreen();
    const float gameSize = chooseGameSize();
    // The program's one cell file, open from the menu's choice until the way back to it.
    CellFile cells(run);
    for (;;) {
        CellEditorMode mode = CellEditorMode::View;
        switch (askMaintenanceMenu()) {
            case MenuChoice::Edit:
                mode = CellEditorMode::Edit;
                break;
            case MenuChoice::View:
                mode = CellEditorMode::View;
                break;
            case MenuChoice::Quit:
                endProgram();  // the menu stays on the screen
            case MenuChoice::Leave:
                cells.close();
                return;
        }
        clearScreen();
        if (FileFailure f = cells.openOrCreate()) failWith(f);
        runCellView(cells, gameSize, mode);  // comes back with the cell file closed
    }
}

}  // namespace zelk
