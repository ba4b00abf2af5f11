// Entry of the editor zelkon.
#include "common/program_end/command_line.h"
#include "common/program_end/program_end.h"
#include "zelkon/zelkon.h"

// Handles the command line before the title screen, then stays in runMainMenu, which ends the
// program itself.
int main(int argc, char** argv) {
    zelk::handleCommandLine(argc, argv, zelk::zelkonCommandLine);
    zelk::startProgram("ZELKON  ");
    zelk::showTitleScreen();
    zelk::runMainMenu();
}
