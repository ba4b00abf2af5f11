// The termination signal flag.
#include "common/system/termination.h"

#include <signal.h>

namespace zelk {

namespace {

volatile sig_atomic_t pendingSignal = 0;

}  // namespace

int pendingTermination() {
    return pendingSignal;
}

void noteTermination(int signal) {
    if (pendingSignal == 0) pendingSignal = signal;
}

}  // namespace zelk
