#include "common/console/program_end.h"
#include "zelkfix/zelkfix.h"

namespace zelk {
void clearOccupants(int) { endProgram(); }
}  // namespace zelk
