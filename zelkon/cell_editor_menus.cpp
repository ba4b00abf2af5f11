#include "zelkon/zelkon.h"

namespace zelk {
void runCellEditor() {}
}  // namespace zelk
