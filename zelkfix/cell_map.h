// The cell block as a graph in the DOT language, for Graphviz to draw (`zelkfix --map`). Pure:
// the bytes of ZELK.DAT in, the text out; the reading (read-only, under a shared lock) is
// zelkfix/map_command.cpp.
//
// The text is made in one pass over the records: each record's node is written as it comes,
// and only its paths are kept (zelkfix/cell_paths.h); the paths, and what can only be known
// once every record has been seen, follow at the end. What the graph holds:
//   - one node per cell, named and labelled with its number, its tooltip the cell's fields
//     that are not empty (as the cell view names them), one per line;
//   - a cell with no path out an octagon, one that no path of another cell leads to a
//     diamond, one with neither a double octagon (such a node is stated a second time at the
//     end with its shape: Graphviz takes the later attributes);
//   - a cell with a bomb, a guard, a prison industry, a store or money (in that order, when it
//     has several) filled with the colour of the first of them;
//   - a pair of paths that lead both ways as one edge with arrows at both ends, a one-way path
//     as a blue arrow, a path back to its own cell as a purple loop, and a path to a number
//     outside the game as a red arrow to a red box named after that number;
//   - a cell of the game beyond the file's last record that a path leads to: a dashed octagon
//     (the game finds it empty);
//   - a legend, as a cluster of its own.
// Text from the file is code page 437: it becomes UTF-8 (the graph says charset="UTF-8"),
// every control byte is shown by its glyph, and `"`, `\` and `&` are escaped, so that no byte
// of a field can end a string, start an escape or name an entity.
#pragma once

#include <string>
#include <string_view>

#include "zelkfix/cell_paths.h"

namespace zelk {

struct CellMap {
    CellBlock block;
    std::string dot;  // the text so far
};

// The graph's opening lines.
CellMap startCellMap();
// The next bytes of ZELK.DAT, from its start, in pieces of any size (records after the 1000th
// are not looked at).
void addCellMapBytes(CellMap& map, std::string_view bytes);
// The paths, the late nodes, the legend and the closing brace; returns the whole text.
std::string finishCellMap(CellMap& map);

// The whole map of the file's bytes at once.
std::string cellMapOf(std::string_view fileBytes);

// Appends code page 437 bytes as the inside of a quoted DOT string: printable ASCII as it is,
// every other byte as its glyph in UTF-8 (byte 0 a space), `"` as \", `\` as \\ and `&` as
// &amp; (Graphviz reads entities in strings).
void appendDotText(std::string& out, std::string_view bytes);

}  // namespace zelk
