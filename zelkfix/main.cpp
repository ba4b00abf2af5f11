// Entry of the repair program zelkfix.
#include "common/console/program_end.h"
#include "zelkfix/zelkfix.h"

int main() {
    zelk::startProgram("ZELKFIX ");
    zelk::runRepairMenu();
}
