// The screens of the editor zelkon and the values they share.
#pragma once

#include <cstdint>

#include "common/files/cell_file.h"
#include "common/files/data_file.h"
#include "common/files/file_run.h"
#include "common/program_end/command_line.h"
#include "common/program_end/program_end.h"

namespace zelk {

// The command line: help text and options (zelkon/command_line.cpp).
extern const ProgramCommandLine zelkonCommandLine;

enum class CellEditorMode { View, Edit };

// A failure of the files layer as the editor ends on it: the fatal report, and the line on
// standard error that names the file (a termination signal that cut the step short ends the
// program by that signal instead).
[[noreturn]] inline void failWith(const FileFailure& failure) {
    fail(failure.error, failure.place, causeOf(failure));
}

// Title screen, shown once at start.
void showTitleScreen();
// The main menu loop; never returns. `run` is the program's record of what it changes.
[[noreturn]] void runMainMenu(FileRun& run);
// Player deletion; returns to the main menu on "E".
void runPlayerDeletion(FileRun& run);
// Cell editor: caution screen, game-size screen, maintenance menu. Returns to the main
// menu; "3" on the maintenance menu ends the program.
void runCellEditor(FileRun& run);

// Cell view: with the cell file open, asks for cell numbers from 1 to `gameSize` (500 or
// 1000) and shows their records (view mode) or shows one and hands it to field editing (edit
// mode). Returns to the maintenance menu with the cell file closed.
void runCellView(CellFile& cells, float gameSize, CellEditorMode mode);
// Reads record n of the open cell file for editing, under the cell file's lock.
CellRecord readCellForEditing(CellFile& cells, std::int32_t n);
// Prints a record: heading and its fifteen field lines.
void showCellRecord(const CellRecord& record);
// One pass of field editing on the shown record, which is written back at once as record
// `recordNumber` (the cell number typed for it, rounded; never its stored cell number).
// Returns true when the operator wants to edit more (the screen has been cleared), false
// once the cell file has been closed for the way back to the maintenance menu.
bool editCurrentCell(CellFile& cells, CellRecord& record, std::int32_t recordNumber);

}  // namespace zelk
