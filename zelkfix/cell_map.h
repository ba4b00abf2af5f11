// The cell block as a graph in the DOT language, for Graphviz to draw (`zelkfix --map`). Pure:
// the bytes of ZELK.DAT in, the text out; the reading (read-only, under a shared lock) is
// zelkfix/map_command.cpp.
//
// The whole block is made in one pass over the records: each record's node is written as it
// comes, and only its paths are kept (zelkfix/cell_paths.h); the paths, and what can only be
// known once every record has been seen, follow at the end. The map around one cell keeps the
// records (at most 1000 of 313 bytes) until the end, when it knows which cells it draws.
//
// What the graph holds:
//   - one node per cell, named and labelled with its number, its tooltip the cell's fields
//     that are not empty (as the cell view names them), one per line;
//   - every node a small box, its outline telling how paths meet it: thick for a cell with no
//     path out, double for one that no path of another cell leads to (such a node is stated a
//     second time at the end: Graphviz takes the later attributes), red with a red number for
//     a cell whose record holds another cell number, dashed for a cell of the game beyond the
//     file's last record that a path leads to (the game finds it empty, so it is thick too),
//     dotted and grey for a stub of the map around one cell;
//   - a cell with a bomb, a guard, a prison industry, a store or money (in that order, when it
//     has several) filled with the colour of the first of them;
//   - a pair of paths that lead both ways as one plain line, a one-way path as a blue arrow, a
//     path back to its own cell as a purple loop, and a path to a number outside the game as a
//     red arrow to a red box named after that number;
//   - a legend: one node whose label is a table with a frame, so that every layout draws it in
//     one piece, with a sample of each look above, drawn by the same attributes.
// Text from the file is code page 437: it becomes UTF-8 (the graph says charset="UTF-8"),
// every control byte is shown by its glyph, and `"`, `\` and `&` are escaped, so that no byte
// of a field can end a string, start an escape or name an entity.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelkfix/cell_paths.h"

namespace zelk {

// A map around one cell: the cells within `depth` paths of `cell`, following paths either way,
// with the cells one path further as stubs. (Without one, a map shows the whole block.)
struct MapArea {
    int cell = 0;
    int depth = 2;
};

// The value of --map=CELL[:DEPTH]: a cell number, then optionally a colon and the depth
// (default 2), both in decimal digits. Nothing when it is not of that form. A number too large
// for any cell becomes the largest int (no cell), a depth beyond 1000 becomes 1000 (no path
// of a block is longer).
std::optional<MapArea> parseMapArea(std::string_view value);

struct CellMap {
    std::optional<MapArea> area;
    CellBlock block;
    std::string dot;      // the text so far (the whole block)
    std::string records;  // the records, for the map around one cell
};

// The graph's opening lines.
CellMap startCellMap(std::optional<MapArea> area = std::nullopt);
// The next bytes of ZELK.DAT, from its start, in pieces of any size (records after the 1000th
// are not looked at).
void addCellMapBytes(CellMap& map, std::string_view bytes);
// The paths, the late nodes, the legend and the closing brace: the whole text. Nothing when
// the map is around a cell that the file does not hold (not 1 to block.cells).
std::optional<std::string> finishCellMap(CellMap& map);

// The whole map of the file's bytes at once (nothing only for a cell that is not there).
std::optional<std::string> cellMapOf(std::string_view fileBytes,
                                     std::optional<MapArea> area = std::nullopt);

// How many paths away from `cell` each number from 0 to the game size is, following paths
// either way, up to `limit` (-1 beyond it, and for 0); `cell` itself is 0 away. Cells beyond the
// file's last record are reached by the paths that lead to them; numbers outside the game are
// not cells.
std::vector<int> pathDistances(const CellBlock& block, int cell, int limit);

// Appends code page 437 bytes as the inside of a quoted DOT string that Graphviz shows as they
// are: printable ASCII as it is, every other byte as its glyph in UTF-8 (byte 0 a space), `"`
// as \", `&` as &amp; (Graphviz reads entities in strings), and `\` as four backslashes
// (Graphviz reads a tooltip's escapes twice: \n and \" first, then \N, \G, \L and the like,
// the object names, each time taking a doubled backslash for one).
void appendDotText(std::string& out, std::string_view bytes);

}  // namespace zelk
