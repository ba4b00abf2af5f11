// The screens of the editor zelkon and the values they share.
#pragma once

#include <cstdint>

#include "common/gamedata/cell_file.h"

namespace zelk {

enum class CellEditorMode { View, Edit };

// Program-wide values of the cell editor.
extern float gameSize;              // 0 until chosen, then 500 or 1000 for the rest of the run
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

}  // namespace zelk
