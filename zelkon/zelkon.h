// The screens of the editor zelkon and the values they share.
#pragma once

#include <cstdint>

#include "common/files/cell_file.h"
#include "common/program_end/command_line.h"

namespace zelk {

// The command line: help text and options (zelkon/command_line.cpp).
extern const ProgramCommandLine zelkonCommandLine;

enum class CellEditorMode { View, Edit };

// Program-wide values of the cell editor.
extern float gameSize;  // 0 until chosen, then 500 or 1000 for the rest of the run
extern CellEditorMode cellEditorMode;

// Title screen, shown once at start.
void showTitleScreen();
// The main menu loop; never returns.
[[noreturn]] void runMainMenu();
// Player deletion; returns to the main menu on "E".
void runPlayerDeletion();
// Cell editor: caution screen, game-size screen, maintenance menu. Returns to the main
// menu; "3" on the maintenance menu ends the program.
void runCellEditor();

// The cell being viewed or edited: the record last read and the cell number typed for it
// (the record is written back at that number rounded, never at its stored cell number).
extern CellRecord currentRecord;
extern float typedCellNumber;

// Cell view: with the cell file open, asks for cell numbers and shows their records (view
// mode) or shows one and hands it to field editing (edit mode). Returns to the maintenance
// menu with every file closed.
void runCellView();
// Reads record n of the open cell file for editing, under the cell file's lock.
CellRecord readCellForEditing(std::int32_t n);
// Prints the current record: heading and its fifteen field lines.
void showCurrentRecord();
// One pass of field editing on the shown record, written back at once. Returns true when
// the operator wants to edit more (the screen has been cleared), false once every file has
// been closed for the way back to the maintenance menu.
bool editCurrentCell();

}  // namespace zelk
