// The cell block's paths: gathered record by record in order (each cell's sorted as it comes),
// with the place where each cell's paths begin, so that a question about a cell looks at its
// four paths at most.
#include "zelkfix/cell_paths.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <span>

namespace zelk {

namespace {

// Turns cell records into one sorted list of paths with an index by cell, and answers questions
// about the graph from the two. Bytes enter through addBlockBytes, which assembles whole records
// for takeRecord; finishBlock then closes the index. That order matters, because pathsOf finds the
// end of a cell's paths in the entry of the next cell. kindOf and hasNoPathOut look up single
// cells through pathsOf, while unreachedCells and separateParts go through the whole list.
constexpr std::array<std::size_t, 4> PathOffsets = {CellOffset::path1, CellOffset::path2,
                                                    CellOffset::path3, CellOffset::path4};

// The paths of one cell of the block, in order.
std::span<const CellPath> pathsOf(const CellBlock& block, int cell) {
    // A number without a record gets an empty span, so a cell beyond the file's end counts as
    // having no path out.
    if (cell < 1 || cell > block.cells) return {};
    // If cell 1 leads to 2 and 5, and cell 2 to 1, the finished firstPath is {0, 0, 2, 3}: cell 2
    // gets the one path at index 2.
    return std::span<const CellPath>(block.paths)
        .subspan(block.firstPath[cell], block.firstPath[cell + 1] - block.firstPath[cell]);
}

bool holds(const CellBlock& block, const CellPath& path) {
    const std::span<const CellPath> paths = pathsOf(block, path.from);
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void takeRecord(CellBlock& block, const CellRecordBytes& record,
                const std::function<void(int, const CellRecordBytes&)>& each) {
    const int cell = ++block.cells;
    // Index 0 is a filler, so that cell numbers, which start at 1, index the vector directly.
    if (block.firstPath.empty()) block.firstPath.push_back(0);
    block.firstPath.push_back(static_cast<std::uint16_t>(block.paths.size()));
    std::array<std::int16_t, 4> targets{};
    std::size_t count = 0;
    for (const std::size_t offset : PathOffsets) {
        const std::int16_t to = integerAt(record.data(), offset);
        if (to != 0) targets[count++] = to;
    }
    // At most four: sorted by insertion, each number once.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && targets[j - 1] > targets[j]; --j)
            std::swap(targets[j - 1], targets[j]);
    // Sorting has put equal targets side by side, so comparing with the one before drops repeats:
    // 7, 3, 7, 0 becomes 3, 7.
    for (std::size_t i = 0; i < count; ++i)
        if (i == 0 || targets[i] != targets[i - 1])
            block.paths.push_back({static_cast<std::int16_t>(cell), targets[i]});
    // The record handed over is the block's own buffer, which the next record overwrites: a
    // callback copies what it wants to keep.
    if (each) each(cell, record);
}

// The part that `cell` belongs to, shortening the way there as it goes.
int partOf(std::array<std::int16_t, LargeGameSize + 1>& parent, int cell) {
    while (parent[cell] != cell) {
        parent[cell] = parent[parent[cell]];
        cell = parent[cell];
    }
    return cell;
}

}  // namespace

void addBlockBytes(CellBlock& block, std::string_view bytes,
                   const std::function<void(int, const CellRecordBytes&)>& each) {
    while (!bytes.empty() && block.cells < LargeGameSize) {
        if (block.pendingBytes == 0 && bytes.size() >= CellRecordSize) {
            std::memcpy(block.pending.data(), bytes.data(), CellRecordSize);
            bytes.remove_prefix(CellRecordSize);
        } else {
            // A record split between pieces is completed here; pendingBytes keeps its progress
            // across calls.
            const std::size_t take = std::min(CellRecordSize - block.pendingBytes, bytes.size());
            std::memcpy(block.pending.data() + block.pendingBytes, bytes.data(), take);
            bytes.remove_prefix(take);
            block.pendingBytes += take;
            if (block.pendingBytes < CellRecordSize) return;
            block.pendingBytes = 0;
        }
        takeRecord(block, block.pending, each);
    }
}

void finishBlock(CellBlock& block) {
    if (block.firstPath.empty()) block.firstPath.push_back(0);
    // The size test holds once, so a second call adds nothing.
    if (block.firstPath.size() == static_cast<std::size_t>(block.cells) + 1)
        block.firstPath.push_back(static_cast<std::uint16_t>(block.paths.size()));
}

int gameSizeOf(const CellBlock& block) {
    return block.cells > SmallGameSize ? LargeGameSize : SmallGameSize;
}

PathKind kindOf(const CellBlock& block, const CellPath& path) {
    if (path.to < 1 || path.to > gameSizeOf(block)) return PathKind::Outside;
    if (path.to == path.from) return PathKind::ToItself;
    return holds(block, {path.to, path.from}) ? PathKind::TwoWay : PathKind::OneWay;
}

bool hasNoPathOut(const CellBlock& block, int cell) {
    return pathsOf(block, cell).empty();
}

std::vector<int> unreachedCells(const CellBlock& block) {
    std::bitset<LargeGameSize + 1> reached;
    // A path back to its own cell does not make a cell reached, and targets beyond the last record
    // are not cells of this block.
    for (const CellPath& path : block.paths)
        if (path.to != path.from && path.to >= 1 && path.to <= block.cells) reached.set(path.to);
    std::vector<int> cells;
    for (int cell = 1; cell <= block.cells; ++cell)
        if (!reached.test(cell)) cells.push_back(cell);
    return cells;
}

int separateParts(const CellBlock& block) {
    std::array<std::int16_t, LargeGameSize + 1> parent{};
    for (int cell = 1; cell <= block.cells; ++cell) parent[cell] = static_cast<std::int16_t>(cell);
    // Each cell starts as a part of its own, and each path joining two different parts takes one
    // off. With three cells and the paths 1 to 2 and 3 to 2, the count goes 3, 2, 1.
    int parts = block.cells;
    for (const CellPath& path : block.paths) {
        if (path.to < 1 || path.to > block.cells) continue;
        const int a = partOf(parent, path.from);
        const int b = partOf(parent, path.to);
        if (a == b) continue;
        parent[std::max(a, b)] = static_cast<std::int16_t>(std::min(a, b));
        --parts;
    }
    return parts;
}

}  // namespace zelk
