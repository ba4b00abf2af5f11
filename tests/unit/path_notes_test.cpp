// The notes of zelkfix --check on the block's paths, from the cell file's bytes.
#include "zelkfix/path_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/game_files.h"

namespace zelk {
namespace {

using Lines = std::vector<std::string>;
using e2e::pathRecord;

Lines notesOf(const std::string& cells) {
    CellBlock block;
    addBlockBytes(block, cells);
    return pathNotes(block);
}

TEST(PathNotes, TheFixture) {
    EXPECT_EQ(notesOf(e2e::pathFixture()),
              (Lines{"note: 2 paths lead outside cells 1 to 500: 3 (-3, 9999)",
                     "note: 1 cell has no path out: 4", "note: 1 cell no other cell leads to: 5",
                     "note: 3 one-way paths: 2 -> 3, 3 -> 4, 5 -> 1",
                     "note: 1 path leads back to its own cell: 6",
                     "note: the block falls into 2 separate parts"}));
}

// A ring of `count` cells, each with a path to the next and back.
std::string ring(int count) {
    std::string cells;
    for (int n = 1; n <= count; ++n)
        cells += pathRecord(n, {n % count + 1, (n + count - 2) % count + 1});
    return cells;
}

TEST(PathNotes, AWholeBlockOfTwoWayPaths) {
    EXPECT_EQ(
        notesOf(ring(1000)),
        (Lines{"note: no path leads outside cells 1 to 1000", "note: every cell has a path out",
               "note: every cell is led to from another cell", "note: no one-way path",
               "note: no path leads back to its own cell", "note: the block is all one part"}));
}

TEST(PathNotes, LongListsShowTheirFirstTen) {
    // Cells 1 to 12 each lead outside the game (cell 11 twice), one way to 13, and to
    // themselves; 13 to 30 have no path; 31 to 40 lead one way to 1.
    std::string cells;
    for (int n = 1; n <= 12; ++n)
        cells += pathRecord(n, n == 11 ? std::initializer_list<int>{-n, 600, 13, n}
                                       : std::initializer_list<int>{-n, 13, n});
    for (int n = 13; n <= 30; ++n) cells += pathRecord(n, {});
    for (int n = 31; n <= 40; ++n) cells += pathRecord(n, {1});
    EXPECT_EQ(notesOf(cells),
              (Lines{std::string("note: 13 paths lead outside cells 1 to 500: 1 (-1), 2 (-2), ") +
                         "3 (-3), 4 (-4), 5 (-5), 6 (-6), 7 (-7), 8 (-8), 9 (-9), 10 (-10), ...",
                     "note: 18 cells have no path out: 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, ...",
                     "note: 38 cells no other cell leads to: 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ...",
                     std::string("note: 22 one-way paths: 1 -> 13, 2 -> 13, 3 -> 13, 4 -> 13, ") +
                         "5 -> 13, 6 -> 13, 7 -> 13, 8 -> 13, 9 -> 13, 10 -> 13, ...",
                     std::string("note: 12 paths lead back to their own cells: 1, 2, 3, 4, 5, ") +
                         "6, 7, 8, 9, 10, ...",
                     "note: the block falls into 18 separate parts"}));
    // A cell's numbers outside the game are listed together.
    EXPECT_EQ(notesOf(pathRecord(1, {600, -11}) + pathRecord(2, {-12}))[0],
              "note: 3 paths lead outside cells 1 to 500: 1 (-11, 600), 2 (-12)");
}

TEST(PathNotes, PathsToCellsBeyondTheFileAreOneWayAndJoinNoParts) {
    // Two records: paths to 3 (a cell of the game the file holds no record of) join nothing.
    EXPECT_EQ(
        notesOf(pathRecord(1, {3}) + pathRecord(2, {3})),
        (Lines{"note: no path leads outside cells 1 to 500", "note: every cell has a path out",
               "note: 2 cells no other cell leads to: 1, 2",
               "note: 2 one-way paths: 1 -> 3, 2 -> 3", "note: no path leads back to its own cell",
               "note: the block falls into 2 separate parts"}));
}

TEST(PathNotes, NoneWithoutACell) {
    EXPECT_EQ(notesOf(""), Lines{});
    EXPECT_EQ(notesOf(std::string(312, ' ')), Lines{});
}

}  // namespace
}  // namespace zelk
