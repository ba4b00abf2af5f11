#include "zelkon/zelkon.h"

namespace zelk {
float gameSize = 0;
CellEditorMode cellEditorMode = CellEditorMode::View;

void runCellEditor() {}
}  // namespace zelk
