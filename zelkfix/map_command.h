// `zelkfix --map`: the cells of ZELK.DAT and their paths as a graph in the DOT language on
// standard output, for Graphviz to draw (zelkfix --map | sfdp -Tsvg -o block.svg); with
// --map=CELL[:DEPTH] the cells within DEPTH paths of CELL (default 2), either way, and those one
// path further as stubs. Read-only as `zelkfix --check` is: ZELK.DAT is read as the check reads
// it (through the door, under its shared lock, at most its first 1000 records), nothing is
// created or written. Exit status 0; 1 for a CELL that the file does not hold; 2 for a value of
// another form; 255 after a fatal error (a missing ZELK.DAT is "File not found"). Every report
// goes to standard error, so that it never reaches Graphviz, and nothing to standard output.
#pragma once

#include "common/program_end/command_line.h"

namespace zelk {

// The option's action in zelkfix's table of options.
int runCellMap(const CommandLine& commandLine);

}  // namespace zelk
