// The termination signal that has arrived (SIGTERM, SIGHUP, SIGQUIT, or SIGINT sent by another
// process): one of the signal flags of the programs, set by the terminal layer's handler and
// read here so that every transfer of the descriptor kit can stop for it.
#pragma once

namespace zelk {

// The signal's number, or 0 when none has arrived.
int pendingTermination();
// Notes the signal; the first one that arrives is kept. Async-signal-safe: for the handler.
void noteTermination(int signal);

}  // namespace zelk
