#include "common/console/program_end.h"
#include "zelkfix/zelkfix.h"

namespace zelk {
void runRepairMenu() { endProgram(); }
void quitRepair() { endProgram(); }
}  // namespace zelk
