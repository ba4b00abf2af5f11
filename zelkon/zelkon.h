// The screens of the editor zelkon and the values they share.
#pragma once

#include <cstdint>

#include "common/files/cell_file.h"
#include "common/program_end/command_line.h"

namespace zelk {

// The command line: help text and options (zelkon/command_line.cpp).
extern const ProgramCommandLine zelkonCommandLine;

enum class CellEditorMode { View, Edit };

// Title screen, shown once at start.
void showTitleScreen();
// The main menu loop; never returns.
[[noreturn]] void runMainMenu();
// Player deletion; returns to the main menu on "E".
void runPlayerDeletion();
// Cell editor: caution screen, game-size screen, maintenance menu. Returns to the main
// menu; "3" on the maintenance menu ends the program.
void runCellEditor();

// Cell view: with the cell file open, asks for cell numbers from 1 to `gameSize` (500 or
// 1000) and shows their records (view mode) or shows one and hands it to field editing (edit
// mode). Returns to the maintenance menu with every file closed.
void runCellView(float gameSize, CellEditorMode mode);
// Reads record n of the open cell file for editing, under the cell file's lock.
CellRecord readCellForEditing(std::int32_t n);
// Prints a record: heading and its fifteen field lines.
void showCellRecord(const CellRecord& record);
// One pass of field editing on the shown record, which is written back at once as record
// `recordNumber` (the cell number typed for it, rounded; never its stored cell number).
// Returns true when the operator wants to edit more (the screen has been cleared), false
// once every file has been closed for the way back to the maintenance menu.
bool editCurrentCell(CellRecord& record, std::int32_t recordNumber);

}  // namespace zelk
