// The cell block as a directed graph: each cell's four paths are the numbers of the cells they
// lead to (0: no path). Gathered from the bytes of ZELK.DAT in one pass, for `zelkfix --map`
// (zelkfix/cell_map.h) and the notes of `zelkfix --check` (zelkfix/path_notes.h). Pure.
//
// The block is the file's whole records, at most the first 1000 (those a repair touches): cell
// n is record n. Its game size is 1000 when the file holds more than 500 of them, else 500; a
// path to a number outside 1 to the game size leads outside the game. A path to a cell of the
// game beyond the file's last record leads to a cell the game finds empty (zero bytes: no path
// out). Only the paths are kept, never a record: memory grows with the paths alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/files/cell_record.h"

namespace zelk {

// One path: from a cell to a number, never 0.
struct CellPath {
    std::int16_t from = 0;
    std::int16_t to = 0;
    friend bool operator==(const CellPath&, const CellPath&) = default;
};

struct CellBlock {
    int cells = 0;  // whole records read, at most LargeGameSize
    // By cell, then by target; a cell with two paths to the same number has one path there.
    std::vector<CellPath> paths;
    // Where the paths of cell c begin among them (firstPath[c]; those of c end where those of
    // c + 1 begin), for c from 1 to cells, and cells + 1 once finished.
    std::vector<std::uint16_t> firstPath;
    // The bytes of the record not yet whole.
    CellRecordBytes pending{};
    std::size_t pendingBytes = 0;
};

// Takes the next bytes of the cell file, from its start, in pieces of any size. Each whole
// record among the first 1000 adds its paths and is then handed to `each`, when given, with its
// cell number; the bytes after record 1000 and a last partial record are not looked at.
void addBlockBytes(CellBlock& block, std::string_view bytes,
                   const std::function<void(int cell, const CellRecordBytes& record)>& each = {});

// Ends the block: no bytes are added after it. Every query below wants a finished block.
void finishBlock(CellBlock& block);

// 1000 when the block holds more than 500 cells, else 500.
int gameSizeOf(const CellBlock& block);

// What a path is, in the order the map and the notes tell them apart.
enum class PathKind {
    Outside,   // to a number outside 1 to the game size
    ToItself,  // back to its own cell
    TwoWay,    // the cell it leads to has a path back
    OneWay,    // no path back (also to a cell beyond the file's last record)
};
PathKind kindOf(const CellBlock& block, const CellPath& path);

// Whether the cell has no path out: all four of its paths are 0.
bool hasNoPathOut(const CellBlock& block, int cell);
// The cells of the block that no path of another cell leads to, in order.
std::vector<int> unreachedCells(const CellBlock& block);

// How many separate parts the block falls into: cells joined by paths, whichever way those
// lead, are one part (paths outside the game and beyond the file's last record join nothing).
int separateParts(const CellBlock& block);

}  // namespace zelk
