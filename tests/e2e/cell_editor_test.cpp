// The cell editor of zelkon on a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
