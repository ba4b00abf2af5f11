// The notes of `zelkfix --check` on the paths of the cell block: what an operator may want to
// look at when players are stuck, never a defect (they change neither the exit status nor the
// defects line, and follow it). Pure: the block comes from the records the check reads
// (zelkfix/cell_paths.h). Where a count is given, the first ten follow it:
//   note: 2 paths lead outside cells 1 to 500: 3 (-3, 9999)
//   note: 1 cell has no path out: 4
//   note: 1 cell no other cell leads to: 5
//   note: 3 one-way paths: 2 -> 3, 3 -> 4, 5 -> 1
//   note: 1 path leads back to its own cell: 6
//   note: the block falls into 2 separate parts
#pragma once

#include <string>
#include <vector>

#include "zelkfix/cell_paths.h"

namespace zelk {

// The six notes, in that order, without line ends; none for a block without a cell. Finishes
// the block first (finishBlock).
std::vector<std::string> pathNotes(CellBlock& block);

}  // namespace zelk
