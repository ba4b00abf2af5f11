#include "tools/sample/sample.h"

namespace sample {
bool writeSampleCells(const std::string&, std::string&) { return true; }
}  // namespace sample
