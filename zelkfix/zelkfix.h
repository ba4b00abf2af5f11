// The repair program zelkfix: its menu and its repairs. Each repair ends the program itself;
// none of them returns to the menu, so a run carries out at most one repair.
#pragma once

#include "common/files/cell_file.h"
#include "common/files/data_file.h"
#include "common/files/file_run.h"
#include "common/program_end/command_line.h"
#include "common/program_end/program_end.h"

namespace zelk {

// The command line: help text and options (zelkfix/command_line.cpp).
extern const ProgramCommandLine zelkfixCommandLine;

// A failure of the files layer as a repair ends on it: the fatal report, and the line on
// standard error that names the file (a termination signal that cut the step short ends the
// program by that signal instead).
[[noreturn]] inline void failWith(const FileFailure& failure) {
    fail(failure.error, failure.place, causeOf(failure));
}

// Draws the repair menu, reads one answer and hands over to the repair it names; an answer
// that names no choice draws the menu again. `run` is the program's record of what it changes.
[[noreturn]] void runRepairMenu(FileRun& run);

// Prints "YOU QUIT THE PROGRAM!" in the current colour, below what the screen shows, and
// ends the program (exit code 0).
[[noreturn]] void quitRepair();

// Empties the three other-person fields of cell records 1 to `gameSize` (500 or 1000) after
// the operator confirms; a declined confirmation quits with nothing changed.
[[noreturn]] void clearOccupants(FileRun& run, int gameSize);

// Writes ZELK.TXT and MAIL.TXT anew with nothing but their two heading records, after the
// operator confirms.
[[noreturn]] void resetNewsAndMail(FileRun& run);

// Its own screen chooses 1000 or 500 records (or quits); record r gets the cell number r.
[[noreturn]] void renumberCells(FileRun& run);

// Opens the cell file and takes its lock, reads records 1 to `count` one after the other, lets
// `change` change each and writes it back in place, then closes the file. A termination signal is
// acted on between records.
void rewriteCellRecords(FileRun& run, int count,
                        void (*change)(CellRecord& record, int recordNumber));

}  // namespace zelk
