#include "tools/sample/sample.h"

namespace sample {
bool writeSampleRoster(const std::string&, std::string&) { return true; }
}  // namespace sample
