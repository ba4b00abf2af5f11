// The fifteen lines of a cell: the view shows line n, and field editing's answer "n" changes the
// fields of that line, asking for each with its prompt. The fields come from the cell record's
// table by name.
#pragma once

#include <array>
#include <string_view>

#include "common/files/cell_record.h"

namespace zelk {

// One field of a line and field editing's prompt for it, printed exactly.
struct LineField {
    const CellField* field = nullptr;  // none: the line has no more fields
    std::string_view prompt;
};

struct CellLine {
    std::string_view label;           // the view's label, printed exactly, the values after it
    std::array<LineField, 4> fields;  // in order
    std::string_view separator = {};  // between the values of a line of several fields
    bool trimmed = false;             // the view shows its texts without trailing spaces
};

inline constexpr std::array<CellLine, 15> CellLines = {{
    {"        1.   LAST PERSON HERE: ",
     {{{&cellField("lastPerson"), "         NEW LAST PERSON? "}}}},
    {"        2.   PATH(S) = ",
     {{{&cellField("path1"), "         NEW PATH1 "},
       {&cellField("path2"), "         NEW PATH2 "},
       {&cellField("path3"), "         NEW PATH3 "},
       {&cellField("path4"), "         NEW PATH4 "}}},
     ","},
    {"        3.   WEAPON  = ", {{{&cellField("weapon"), "         NEW WEAPON? "}}}},
    {"        4.   GUARD   = ", {{{&cellField("guard"), "         NEW GUARD? "}}}},
    {"        5.   MONEY   = ", {{{&cellField("money"), "         NEW MONEY? "}}}},
    {"        6.   STORE   = ", {{{&cellField("store"), "         NEW STORE? "}}}},
    // The only line that trims: an other person's field of spaces shows as nothing.
    {"        7.   OTHERS IN CELL = ",
     {{{&cellField("otherPerson1"), "         NEW OTHER PERSON #1? "},
       {&cellField("otherPerson2"), "         NEW OTHER PERSON #2? "},
       {&cellField("otherPerson3"), "         NEW OTHER PERSON #3? "}}},
     ", ",
     true},
    {"        8.   BOMB IN CELL = ", {{{&cellField("bombInCell"), "         BOMB IN CELL? "}}}},
    {"        9.   WHO PLACED THE BOMB : ",
     {{{&cellField("bombOwner"), "         WHO OWNS BOMB? "}}}},
    {"       10.   PRISON INDUSTRY: ",
     {{{&cellField("prisonIndustry"), "         PRISON INDUSTRY? "}}}},
    {"       11.   OWNER OF INDUSTRY: ",
     {{{&cellField("industryOwner"), "         OWNER OF INDUSTRY? "}}}},
    {"       12.   # OF INMATES GUARDING CELL : ",
     {{{&cellField("guardCount"), "         # OF INMATES GUARDING CELL? "}}}},
    {"       13.   WHO GUARDS BELONG TO: ",
     {{{&cellField("guardOwner"), "         WHO OWNS THE GUARDS IN CELL? "}}}},
    {"       14.   GANG INMATE GUARDS BELONG TO: ",
     {{{&cellField("guardGang"), "         GANG INMATE GUARDS BELONG TO: "}}}},
    {"       15.   CELL BLOCK NUMBER : ",
     {{{&cellField("cellNumber"), "         NEW CELLBLOCK # (BE CAREFUL!): "}}}},
}};

}  // namespace zelk
