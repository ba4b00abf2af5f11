// Expected bytes of the game's files, written out by hand so that the tests do not judge the
// programs with the programs' own code.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace e2e {

inline constexpr std::size_t RecordSize = 313;

// ZELK.TXT and MAIL.TXT as the news and mail reset leaves them: two heading records, 96 bytes.
inline const std::string ResetNews =
    "\"                              ZELK NEWS\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n";
inline const std::string ResetMail =
    "\"                              USER MAIL\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n";
// The same files of a game under way: one line after the headings.
inline const std::string OldNews = ResetNews + "\"SNAKE ESCAPED\",\"12\"\r\n";
inline const std::string OldMail = ResetMail + "\"TO RAZOR: WATCH OUT\",\"12\"\r\n";

// ZELK.DAT's record layout at its own offsets: a text field filled up with spaces (cut at its
// width), an integer low byte first.
namespace cellLayout {
struct TextField {
    std::size_t offset;
    std::size_t width;
};
inline constexpr TextField LastPerson{2, 30}, Guard{42, 30}, Store{74, 20}, OtherPerson1{94, 30},
    OtherPerson2{124, 30}, OtherPerson3{154, 30}, BombInCell{184, 5}, BombOwner{189, 30},
    PrisonIndustry{219, 30}, IndustryOwner{249, 30}, GuardOwner{281, 30};
inline constexpr std::size_t CellNumber = 0, Path1 = 32, Path2 = 34, Path3 = 36, Path4 = 38,
                             Weapon = 40, Money = 72, GuardCount = 279, GuardGang = 311;

inline void putText(std::string& record, TextField field, std::string_view value) {
    std::string bytes(value.substr(0, field.width));
    bytes.resize(field.width, ' ');
    record.replace(field.offset, field.width, bytes);
}
inline void putInteger(std::string& record, std::size_t offset, int value) {
    record[offset] = static_cast<char>(value & 0xFF);
    record[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}
}  // namespace cellLayout

// Record n of the cell editor's fixtures: numbered n and named "PERSON n", every other byte zero.
inline std::string personRecord(int n) {
    using namespace cellLayout;
    std::string record(RecordSize, '\0');
    putInteger(record, CellNumber, n);
    putText(record, LastPerson, "PERSON " + std::to_string(n));
    return record;
}

// Cell 3 of the cell editor's fixtures: every field set, a negative path, an empty other
// person, a control byte and trailing zero bytes.
inline std::string fullCellRecord() {
    using namespace cellLayout;
    std::string record(RecordSize, '\0');
    putInteger(record, CellNumber, 3);
    putText(record, LastPerson, "BRUNO THE BRUTE");
    putInteger(record, Path1, 12);
    putInteger(record, Path2, 13);
    putInteger(record, Path3, 0);
    putInteger(record, Path4, -1);
    putInteger(record, Weapon, 4);
    record.replace(Guard.offset, 14, "OFFICER KRUPKE");  // the rest zero bytes
    putInteger(record, Money, -250);
    putText(record, Store,
            "\x03"
            "CANTEEN");
    putText(record, OtherPerson1, "SLICK WILLIE");
    putText(record, OtherPerson2, "");
    putText(record, OtherPerson3, "MOUSE");
    putText(record, BombInCell, "YES");
    putText(record, BombOwner, "MAD MAX");
    putText(record, PrisonIndustry, "LAUNDRY");
    putText(record, IndustryOwner, "BIG SAL");
    putInteger(record, GuardCount, 5);
    putText(record, GuardOwner, "ROCKY");
    putInteger(record, GuardGang, 2);
    return record;
}

// A record of the map's and the notes' fixtures: cell number n, its paths, every text field
// spaces, the other integers 0.
inline std::string pathRecord(int n, std::initializer_list<int> paths) {
    using namespace cellLayout;
    std::string record(RecordSize, ' ');
    for (const std::size_t integer :
         {CellNumber, Path1, Path2, Path3, Path4, Weapon, Money, GuardCount, GuardGang})
        putInteger(record, integer, 0);
    putInteger(record, CellNumber, n);
    std::size_t offset = Path1;
    for (const int path : paths) {
        putInteger(record, offset, path);
        offset += 2;
    }
    return record;
}

// The guard of cell 7 of the path fixture: a double quote, a backslash and a byte 27 (the
// start of a terminal's clear-screen sequence).
inline const std::string FixtureGuard = "O\"NEIL \\ \x1b[2J";

// The eight cells of the map's and the notes' fixture:
//   1 <-> 2 both ways; 2 -> 3 and 3 -> 4 one way; 3 -> 9999 and 3 -> -3 outside the game;
//   4 has no path out; 5 -> 1 one way, and no path leads to 5; 6 -> 6 back to itself;
//   6 <-> 7 <-> 8 both ways; 7 has a guard whose name holds ", \ and a byte 27.
// Two parts: cells 1 to 5 and cells 6 to 8.
inline std::string pathFixture() {
    using namespace cellLayout;
    std::string guarded = pathRecord(7, {6, 8});
    putText(guarded, Guard, FixtureGuard);
    return pathRecord(1, {2}) + pathRecord(2, {1, 3}) + pathRecord(3, {9999, -3, 4}) +
           pathRecord(4, {}) + pathRecord(5, {1}) + pathRecord(6, {6, 7}) + guarded +
           pathRecord(8, {7});
}

// `cells` with record n (from 1) replaced by `record`.
inline std::string withRecord(std::string cells, int n, const std::string& record) {
    cells.replace((n - 1) * RecordSize, RecordSize, record);
    return cells;
}

// `cells` with records 1 to `upTo` changed by `change` (given each record and its number from
// 1), grown with zero bytes to hold them first where it is shorter, as a repair pass over that
// many cells leaves it.
inline std::string changedUpTo(std::string cells, int upTo,
                               const std::function<std::string(std::string, int)>& change) {
    if (cells.size() < upTo * RecordSize) cells.resize(upTo * RecordSize, '\0');
    for (int r = 1; r <= upTo; ++r) {
        const std::size_t at = (r - 1) * RecordSize;
        cells.replace(at, RecordSize, change(cells.substr(at, RecordSize), r));
    }
    return cells;
}

// Record r (from 1) of a cell file whose other persons are all set, as occupant clearing leaves
// it: the three other-person fields all spaces.
inline std::string clearedRecord(std::string record, int) {
    using namespace cellLayout;
    putText(record, OtherPerson1, "");
    putText(record, OtherPerson2, "");
    putText(record, OtherPerson3, "");
    return record;
}
// Record r (from 1) as renumbering leaves it: cell number r.
inline std::string renumberedRecord(std::string record, int r) {
    using namespace cellLayout;
    putInteger(record, CellNumber, r);
    return record;
}

}  // namespace e2e
