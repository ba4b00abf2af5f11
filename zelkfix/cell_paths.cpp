// The cell block's paths: gathered record by record, then sorted once, so that every question
// about a path or a cell is a binary search among them.
#include "zelkfix/cell_paths.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <limits>

namespace zelk {

namespace {

constexpr std::array<std::size_t, 4> PathOffsets = {CellOffset::path1, CellOffset::path2,
                                                    CellOffset::path3, CellOffset::path4};

bool before(const CellPath& a, const CellPath& b) {
    return a.from != b.from ? a.from < b.from : a.to < b.to;
}

bool holds(const CellBlock& block, const CellPath& path) {
    return std::binary_search(block.paths.begin(), block.paths.end(), path, before);
}

void takeRecord(CellBlock& block, const CellRecordBytes& record,
                const std::function<void(int, const CellRecordBytes&)>& each) {
    const int cell = ++block.cells;
    for (const std::size_t offset : PathOffsets) {
        const auto to = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8)));
        if (to != 0) block.paths.push_back({static_cast<std::int16_t>(cell), to});
    }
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
    std::sort(block.paths.begin(), block.paths.end(), before);
    block.paths.erase(std::unique(block.paths.begin(), block.paths.end()), block.paths.end());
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
    const CellPath first{static_cast<std::int16_t>(cell), std::numeric_limits<std::int16_t>::min()};
    const auto at = std::lower_bound(block.paths.begin(), block.paths.end(), first, before);
    return at == block.paths.end() || at->from != cell;
}

std::vector<int> unreachedCells(const CellBlock& block) {
    std::bitset<LargeGameSize + 1> reached;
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
