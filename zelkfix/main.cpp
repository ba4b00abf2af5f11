// Entry of the repair program zelkfix.
#include "common/program_end/command_line.h"
#include "common/program_end/program_end.h"
#include "zelkfix/zelkfix.h"

int main(int argc, char** argv) {
    zelk::handleCommandLine(argc, argv, zelk::zelkfixCommandLine);
    zelk::startProgram("ZELKFIX ");
    zelk::runRepairMenu();
}
