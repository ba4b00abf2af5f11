#include "zelkon/zelkon.h"

namespace zelk {
void runPlayerDeletion() {}
}  // namespace zelk
