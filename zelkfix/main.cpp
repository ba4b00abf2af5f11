// Entry of the repair program zelkfix.
#include "common/files/file_run.h"
#include "common/program_end/command_line.h"
#include "common/program_end/program_end.h"
#include "zelkfix/zelkfix.h"

int main(int argc, char** argv) {
    zelk::handleCommandLine(argc, argv, zelk::zelkfixCommandLine);
    // What the run changes, and its step between the tries of a lock wait: held here for the
    // whole run, passed to the repair that changes the files.
    zelk::FileRun run;
    run.betweenTries = &zelk::actOnPendingSignalsWhileWaiting;
    zelk::startProgram(zelk::zelkfixCommandLine.name, run.changes);
    zelk::runRepairMenu(run);
}
