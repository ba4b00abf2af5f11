// The sample cell block: 500 cells on a 25 by 20 grid, each linked to its neighbours.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/files/cell_file.h"
#include "common/values/answer_items.h"
#include "tools/sample/sample.h"

namespace sample {

namespace {

// The number of rows is not stated apart: 500 cells in rows of 25 give 20, and cell 500 is the
// last of the last row.
constexpr int Cells = 500;
constexpr int Columns = 25;  // cells per row of the grid

// The entries are picked by remainder (n % 15 here, 5 for guards and stores, 6 for industries), so
// a list and its divisor must change together.
const char* const Inmates[] = {
    "BRUNO THE BRUTE", "SLICK WILLIE", "MAD MAX", "LEFTY",         "THE DUTCHMAN",
    "ROCKY",           "BIG SAL",      "SHIV",    "DOC HOLLOWAY",  "KNUCKLES",
    "RAZOR",           "MOUSE",        "TINY",    "THE PROFESSOR", "SNAKE EYES",
};
const char* const Guards[] = {"OFFICER KRUPKE", "SGT. HAMMOND", "WARDEN NORTON", "CAPT. BYRNE",
                              "OFFICER DIAZ"};
const char* const Stores[] = {"COMMISSARY", "TOBACCO SHOP", "BLACK MARKET", "CANTEEN", "BARBER"};
const char* const Industries[] = {"LICENSE PLATES", "LAUNDRY",    "KITCHEN",
                                  "MACHINE SHOP",   "PRINT SHOP", "WOODWORKING"};

template <std::size_t N>
void put(std::array<char, N>& field, std::string_view value) {
    zelk::storeFixedText(field, value);
}

// Path to a neighbour, 0 where the grid ends.
std::int16_t neighbour(int cell, int dRow, int dColumn) {
    // Cells count from 1, rows and columns from 0: cell 26 is row 1, column 0, and its neighbour
    // above is 0 * 25 + 0 + 1 = 1.
    const int row = (cell - 1) / Columns + dRow;
    const int column = (cell - 1) % Columns + dColumn;
    // The column has its own check because the cell number alone would run on into the next row:
    // to the right of cell 25 there is nothing, not cell 26.
    if (row < 0 || column < 0 || column >= Columns || row * Columns + column >= Cells) return 0;
    return static_cast<std::int16_t>(row * Columns + column + 1);
}

// All values follow from n alone, so each run gives the same block.
zelk::CellRecord sampleCell(int n) {
    zelk::CellRecord r;
    r.cellNumber = static_cast<std::int16_t>(n);
    put(r.lastPerson, n % 3 == 0 ? Inmates[n % 15] : "");
    r.path1 = neighbour(n, -1, 0);
    r.path2 = neighbour(n, 0, 1);
    // The wall is on one side only: cell 4 has no way down, while cell 29 below it still leads up
    // to 4.
    r.path3 = n % 4 == 0 ? std::int16_t{0} : neighbour(n, 1, 0);  // some walls
    r.path4 = neighbour(n, 0, -1);
    // Gives 1 to 10 in every seventh cell: 7 gets 8, 70 gets 1.
    r.weapon = static_cast<std::int16_t>(n % 7 == 0 ? n % 10 + 1 : 0);
    put(r.guard, n % 11 == 0 ? Guards[n % 5] : "");
    r.money = static_cast<std::int16_t>(n % 5 == 0 ? (n * 37) % 2000 : 0);
    put(r.store, n % 23 == 0 ? Stores[n % 5] : "");
    put(r.otherPerson1, "");
    put(r.otherPerson2, "");
    put(r.otherPerson3, "");
    put(r.bombInCell, "NO");
    put(r.bombOwner, "");
    put(r.prisonIndustry, n % 40 == 1 ? Industries[n % 6] : "");
    put(r.industryOwner, n % 40 == 1 ? Inmates[(n + 4) % 15] : "");
    r.guardCount = static_cast<std::int16_t>(n % 17 == 0 ? n % 6 + 1 : 0);
    // Owner and gang depend on the count set just above, so they are filled only where there are
    // guards. Cell 17 gets 6 guards, owner KNUCKLES and gang 2.
    put(r.guardOwner, r.guardCount != 0 ? Inmates[(n + 7) % 15] : "");
    r.guardGang = static_cast<std::int16_t>(r.guardCount != 0 ? n % 4 + 1 : 0);
    return r;
}

// A few cells carry what a long-running game leaves behind: persons who have moved on,
// bombs, and fields the game wrote with zero bytes instead of spaces.
void addHistory(zelk::CellRecord& r, int n) {
    // Runs on a finished record and overwrites it: cell 99 had KNUCKLES as its last person before.
    switch (n) {
        case 1:
            put(r.otherPerson1, "SLICK WILLIE");
            put(r.otherPerson2, "MOUSE");
            break;
        case 42:
            put(r.otherPerson1, "THE DUTCHMAN");
            put(r.otherPerson2, "TINY");
            put(r.otherPerson3, "RAZOR");
            break;
        case 137:
            put(r.otherPerson3, "KNUCKLES");
            break;
        case 250:
            put(r.otherPerson1, "BIG SAL");
            break;
        case 77:
        case 313:
            put(r.bombInCell, "YES");
            put(r.bombOwner, n == 77 ? "MAD MAX" : "SHIV");
            break;
        case 99:  // last person written without padding
            // Bypasses put, filling the whole field with zeros first, then copying the 5 letters
            // without a terminator.
            r.lastPerson.fill('\0');
            std::memcpy(r.lastPerson.data(), "LEFTY", 5);
            break;
        case 400:
            r.store.fill('\0');
            std::memcpy(r.store.data(), "PAWN SHOP", 9);
            break;
        default:
            break;
    }
}

}  // namespace

std::string sampleCells() {
    std::string bytes;
    bytes.reserve(Cells * zelk::CellRecordSize);
    for (int n = 1; n <= Cells; ++n) {
        zelk::CellRecord r = sampleCell(n);
        addHistory(r, n);
        // Records follow one another in cell order with no header or separator.
        const zelk::CellRecordBytes record = zelk::encodeCellRecord(r);
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return bytes;
}

}  // namespace sample
