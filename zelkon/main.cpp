// Entry of the editor zelkon.
#include "common/files/file_run.h"
#include "common/program_end/command_line.h"
#include "common/program_end/program_end.h"
#include "zelkon/zelkon.h"

int main(int argc, char** argv) {
    zelk::handleCommandLine(argc, argv, zelk::zelkonCommandLine);
    // What the run changes, and its step between the tries of a lock wait: held here for the
    // whole run, passed to every screen that opens a file.
    zelk::FileRun run;
    run.betweenTries = &zelk::actOnPendingSignalsWhileWaiting;
    zelk::startProgram(zelk::zelkonCommandLine.name, run.changes);
    zelk::showTitleScreen();
    zelk::runMainMenu(run);
}
