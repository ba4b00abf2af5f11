// The notes on the block's paths: each a count with the first ten of what it counts, gathered in
// one pass over the cells, each path's kind asked once.
#include "zelkfix/path_notes.h"

#include "zelkfix/folder_findings.h"

namespace zelk {

namespace {

// What the pass over the cells finds for the notes.
struct PathFindings {
    // Paths outside the game, the cells they leave from, and the first ListedNumbers of those
    // cells with their numbers: "3 (-3, 9999)".
    std::uint64_t outside = 0;
    std::uint64_t outsideCells = 0;
    std::vector<std::string> outsideListed;
    // Holds cells whose range of paths is empty; a cell with paths that all lead outside is not
    // among them.
    NumberList noPathOut;
    // One-way paths and the first ListedNumbers of them: "2 -> 3".
    std::uint64_t oneWay = 0;
    std::vector<std::string> oneWayListed;
    // Takes a cell once for each of its paths that leads back to it, so the count is of paths, not
    // of cells.
    NumberList toItself;
};

// Builds one item per cell over several calls, so the outside paths of a cell must arrive
// together, with `cellsFirstOutside` true for the first of them alone. The closing bracket is left
// to findPaths. For cell 3 with paths to -3 and 9999, the first call leaves "3 (-3" and the second
// "3 (-3, 9999", with `outside` at 2 and `outsideCells` at 1.
void addOutside(PathFindings& found, const CellPath& path, bool cellsFirstOutside) {
    ++found.outside;
    if (cellsFirstOutside) ++found.outsideCells;
    // Tests the cells, not the paths: further paths of the last listed cell still join its item,
    // while those of a later cell are counted and not listed. Without this return they would be
    // appended to the wrong cell's item.
    if (found.outsideCells > ListedNumbers) return;
    if (cellsFirstOutside) {
        std::string& item = found.outsideListed.emplace_back();
        appendDecimal(item, path.from);
        item += " (";
        appendDecimal(item, path.to);
    } else {
        std::string& item = found.outsideListed.back();
        item += ", ";
        appendDecimal(item, path.to);
    }
}

void addOneWay(PathFindings& found, const CellPath& path) {
    // Counted before the test, so that the count goes on past the listed paths and the note can
    // end in ", ...".
    if (++found.oneWay > ListedNumbers) return;
    std::string& item = found.oneWayListed.emplace_back();
    appendDecimal(item, path.from);
    item += " -> ";
    appendDecimal(item, path.to);
}

// Needs a finished block. The paths of a cell are those from `firstPath[cell]` up to, but not
// including, `firstPath[cell + 1]`, so `firstPath` must have an entry one past the last cell.
PathFindings findPaths(const CellBlock& block) {
    PathFindings found;
    for (int cell = 1; cell <= block.cells; ++cell) {
        const std::size_t from = block.firstPath[cell];
        const std::size_t to = block.firstPath[cell + 1];
        if (from == to) found.noPathOut.add(static_cast<std::uint64_t>(cell));
        // Starts anew for each cell, so that its first outside path opens a new item.
        bool cellOutside = false;
        for (std::size_t k = from; k < to; ++k) {
            const CellPath& path = block.paths[k];
            switch (kindOf(block, path)) {
                case PathKind::Outside:
                    addOutside(found, path, !cellOutside);
                    cellOutside = true;
                    break;
                case PathKind::ToItself:
                    found.toItself.add(static_cast<std::uint64_t>(cell));
                    break;
                case PathKind::OneWay:
                    addOneWay(found, path);
                    break;
                case PathKind::TwoWay:
                    break;
            }
        }
    }
    // Closed only after the pass, since a cell's item may grow until its last path is seen.
    for (std::string& item : found.outsideListed) item += ")";
    return found;
}

// "note: " and the count with the word that fits it: "1 path leads", "2 paths lead".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    std::string text = "note: ";
    appendDecimal(text, n);
    text += ' ';
    text += n == 1 ? one : many;
    return text;
}

// ": a, b, c" of the listed items, ", ..." when there are more than those.
void appendListing(std::string& text, const std::vector<std::string>& items, std::uint64_t count) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        text += items[i];
    }
    // `count` must be in the unit of the items, or the dots would appear when nothing is left out.
    if (count > items.size()) text += ", ...";
}

void appendListing(std::string& text, const NumberList& list) {
    for (std::size_t i = 0; i < list.first.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        appendDecimal(text, list.first[i]);
    }
    if (list.count > list.first.size()) text += ", ...";
}

std::string outsideNote(const CellBlock& block, const PathFindings& found) {
    std::string range = "outside cells 1 to ";
    appendDecimal(range, gameSizeOf(block));
    if (found.outside == 0) return "note: no path leads " + range;
    std::string note = counted(found.outside, "path leads ", "paths lead ") + range;
    // Given the cells, not the paths: two paths out of one cell make one item, and a count of 2
    // would add ", ..." after a complete list.
    appendListing(note, found.outsideListed, found.outsideCells);
    return note;
}

std::string noPathOutNote(const PathFindings& found) {
    if (found.noPathOut.count == 0) return "note: every cell has a path out";
    std::string note = counted(found.noPathOut.count, "cell has", "cells have") + " no path out";
    appendListing(note, found.noPathOut);
    return note;
}

std::string unreachedNote(const CellBlock& block) {
    NumberList cells;
    for (const int cell : unreachedCells(block)) cells.add(static_cast<std::uint64_t>(cell));
    if (cells.count == 0) return "note: every cell is led to from another cell";
    std::string note = counted(cells.count, "cell", "cells") + " no other cell leads to";
    appendListing(note, cells);
    return note;
}

std::string oneWayNote(const PathFindings& found) {
    if (found.oneWay == 0) return "note: no one-way path";
    std::string note = counted(found.oneWay, "one-way path", "one-way paths");
    appendListing(note, found.oneWayListed, found.oneWay);
    return note;
}

std::string toItselfNote(const PathFindings& found) {
    if (found.toItself.count == 0) return "note: no path leads back to its own cell";
    std::string note = counted(found.toItself.count, "path leads back to its own cell",
                               "paths lead back to their own cells");
    appendListing(note, found.toItself);
    return note;
}

std::string partsNote(const CellBlock& block) {
    const int parts = separateParts(block);
    if (parts == 1) return "note: the block is all one part";
    std::string note = "note: the block falls into ";
    appendDecimal(note, parts);
    return note + " separate parts";
}

}  // namespace

std::vector<std::string> pathNotes(CellBlock& block) {
    // With no cell the counts would all be zero, and the notes would claim things such as "every
    // cell has a path out".
    if (block.cells == 0) return {};
    // Comes before findPaths and the other notes, which take the block as const and read it as
    // finished.
    finishBlock(block);
    const PathFindings found = findPaths(block);
    return {outsideNote(block, found), noPathOutNote(found), unreachedNote(block),
            oneWayNote(found),         toItselfNote(found),  partsNote(block)};
}

}  // namespace zelk
