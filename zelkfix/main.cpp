// Entry of the repair program zelkfix.
#include "common/console/command_line.h"
#include "common/console/program_end.h"
#include "zelkfix/zelkfix.h"

int main(int argc, char** argv) {
    zelk::handleCommandLine(argc, argv, zelk::zelkfixCommandLine);
    zelk::startProgram("ZELKFIX ");
    zelk::runRepairMenu();
}
