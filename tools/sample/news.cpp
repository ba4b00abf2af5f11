#include "tools/sample/sample.h"

namespace sample {
bool writeSampleNewsAndMail(const std::string&, std::string&) { return true; }
}  // namespace sample
