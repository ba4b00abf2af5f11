// The notes on the block's paths: each a count with the first ten of what it counts.
#include "zelkfix/path_notes.h"

#include "zelkfix/folder_findings.h"

namespace zelk {

namespace {

// "1 path leads" or "2 paths lead": the count with the word that fits it.
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    // Callers handle a count of zero with a sentence of their own before they come here, so only 1
    // takes the singular and no wording for "0 paths" is needed.
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// ": a, b, c" of the listed items, ", ..." when there are more than those.
std::string listing(const std::vector<std::string>& items, std::uint64_t count) {
    // An empty text marks the first item, which gets the colon; with no items and a count of 0 the
    // result stays empty.
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? ": " : ", ") + item;
    if (count > items.size()) text += ", ...";
    return text;
}

// The list's count may be larger than the number of entries in `first`; that difference is what
// brings out the ", ...".
std::string listing(const NumberList& list) {
    std::vector<std::string> items;
    for (const std::uint64_t n : list.first) items.push_back(std::to_string(n));
    return listing(items, list.count);
}

std::string outsideNote(const CellBlock& block) {
    // The cells listed with their numbers outside the game: "3 (-3, 9999)".
    std::uint64_t paths = 0;
    std::uint64_t cells = 0;
    std::vector<std::string> listed;
    // Paths of one cell are grouped by comparing with the cell before, so they must stand next to
    // each other in block.paths; a cell met again later would be counted and listed twice.
    int last = 0;
    for (const CellPath& path : block.paths) {
        if (kindOf(block, path) != PathKind::Outside) continue;
        ++paths;
        const bool newCell = path.from != last;
        if (newCell) {
            ++cells;
            last = path.from;
        }
        // Cells past the limit still count, but their numbers must not be appended to the last
        // listed cell, which listed.back() would do.
        if (cells > ListedNumbers) continue;
        if (newCell) {
            listed.push_back(std::to_string(path.from) + " (" + std::to_string(path.to));
        } else {
            listed.back() += ", " + std::to_string(path.to);
        }
    }
    // The parenthesis is closed only now, because a later path may still add a number to its cell.
    for (std::string& item : listed) item += ")";
    const std::string range = "outside cells 1 to " + std::to_string(gameSizeOf(block));
    if (paths == 0) return "note: no path leads " + range;
    // The sentence counts paths, the list counts cells: for "3 (-3, 9999)" paths is 2 and cells is
    // 1. Passing paths to listing would compare 2 with one item and add a false ", ...".
    return "note: " + counted(paths, "path leads ", "paths lead ") + range + listing(listed, cells);
}

std::string noPathOutNote(const CellBlock& block) {
    NumberList cells;
    for (int cell = 1; cell <= block.cells; ++cell)
        if (hasNoPathOut(block, cell)) cells.add(static_cast<std::uint64_t>(cell));
    if (cells.count == 0) return "note: every cell has a path out";
    return "note: " + counted(cells.count, "cell has", "cells have") + " no path out" +
           listing(cells);
}

std::string unreachedNote(const CellBlock& block) {
    NumberList cells;
    for (const int cell : unreachedCells(block)) cells.add(static_cast<std::uint64_t>(cell));
    if (cells.count == 0) return "note: every cell is led to from another cell";
    return "note: " + counted(cells.count, "cell", "cells") + " no other cell leads to" +
           listing(cells);
}

std::string oneWayNote(const CellBlock& block) {
    std::uint64_t count = 0;
    std::vector<std::string> listed;
    for (const CellPath& path : block.paths) {
        if (kindOf(block, path) != PathKind::OneWay) continue;
        // The increment sits in the condition so that paths beyond the limit are counted too.
        if (++count <= ListedNumbers)
            listed.push_back(std::to_string(path.from) + " -> " + std::to_string(path.to));
    }
    if (count == 0) return "note: no one-way path";
    return "note: " + counted(count, "one-way path", "one-way paths") + listing(listed, count);
}

std::string toItselfNote(const CellBlock& block) {
    NumberList cells;
    // One entry goes in per path, not per cell, to match the wording of the note.
    for (const CellPath& path : block.paths)
        if (kindOf(block, path) == PathKind::ToItself)
            cells.add(static_cast<std::uint64_t>(path.from));
    if (cells.count == 0) return "note: no path leads back to its own cell";
    return "note: " +
           counted(cells.count, "path leads back to its own cell",
                   "paths lead back to their own cells") +
           listing(cells);
}

std::string partsNote(const CellBlock& block) {
    const int parts = separateParts(block);
    if (parts == 1) return "note: the block is all one part";
    return "note: the block falls into " + std::to_string(parts) + " separate parts";
}

}  // namespace

std::vector<std::string> pathNotes(CellBlock& block) {
    // Without this return, an empty block would get notes such as "every cell has a path out".
    if (block.cells == 0) return {};
    // Done once here, before any note: they take the block as const and cannot finish it
    // themselves. The caller's block is changed by it.
    finishBlock(block);
    return {outsideNote(block), noPathOutNote(block), unreachedNote(block),
            oneWayNote(block),  toItselfNote(block),  partsNote(block)};
}

}  // namespace zelk
