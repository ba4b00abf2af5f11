// Title screen and main menu of zelkon, and the program's entry.
#include "common/console/program_end.h"
#include "common/console/prompted_input.h"
#include "common/console/screen.h"
#include "zelkon/zelkon.h"

namespace zelk {
void showTitleScreen() {}
void runMainMenu() {
    for (;;) {
        std::string answer = promptedInput("                           ==>", PromptStyle::Plain);
        if (answer == "3") endProgram();
    }
}
}  // namespace zelk

int main() {
    zelk::startProgram("ZELKON  ");
    zelk::showTitleScreen();
    zelk::runMainMenu();
}
