#include "common/console/program_end.h"
#include "zelkfix/zelkfix.h"

namespace zelk {
void resetNewsAndMail() { endProgram(); }
}  // namespace zelk
