// The notes of zelkfix --check on the names in the cells that no player of the roster has.
#include "zelkfix/name_notes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/files/cell_record.h"
#include "common/terminal/codeset.h"

namespace zelk {
namespace {

using Lines = std::vector<std::string>;

const std::string EveryNameHeld = "note: every name in the cells is a player of the roster";

// A record of spaces with `texts` put into the fields they name (at the start of each field).
CellRecordBytes recordWith(std::initializer_list<std::pair<std::string_view, std::string>> texts) {
    CellRecordBytes r;
    r.fill(' ');
    for (const auto& [field, text] : texts) {
        const CellField& f = CellFields[cellFieldIndex(field)];
        for (std::size_t i = 0; i < text.size() && i < f.width; ++i)
            r[f.offset + i] = static_cast<unsigned char>(text[i]);
    }
    return r;
}

Lines notesOf(const std::vector<CellRecordBytes>& records, const std::vector<std::string>& players,
              const Codeset& shownIn = utf8Codeset()) {
    CellNames names;
    int cell = 0;
    for (const CellRecordBytes& r : records) addCellNames(names, ++cell, r);
    for (const std::string& player : players) addPlayer(names, player);
    return nameNotes(names, shownIn);
}

// Each kind of field that names a player, and the guard, who is none.
TEST(NameNotes, EachFieldThatNamesAPlayer) {
    const struct {
        std::string_view field;
        std::string told;  // "" when the field names no player
    } rows[] = {
        {"lastPerson", "as the last person"},
        {"otherPerson1", "as another person"},
        {"otherPerson2", "as another person"},
        {"otherPerson3", "as another person"},
        {"bombOwner", "as the bomb's owner"},
        {"industryOwner", "as the industry's owner"},
        {"guardOwner", "as the guards' owner"},
        {"guard", ""},
        {"prisonIndustry", ""},
        {"store", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        const Lines notes = notesOf({recordWith({}), recordWith({{row.field, "GONE"}})}, {"KEPT"});
        if (row.told.empty()) {
            EXPECT_EQ(notes, Lines{EveryNameHeld});
        } else {
            EXPECT_EQ(notes,
                      Lines{"note: 1 cell names \"GONE\", who is no player of the roster: 1 " +
                            row.told + " (2)"});
        }
    }
}

// A field's bytes against a player's name as the roster holds it.
TEST(NameNotes, NamesAreComparedAsTheEditorShowsThemWithoutTheBlanksAfterThem) {
    const std::string zeros(30, '\0');
    const std::string Whole = "THE ONE WHO NEVER LEAVES CELLS";  // the field's 30 bytes
    const struct {
        const char* what;
        std::string field;
        std::string player;
        bool held;  // or names nobody
    } rows[] = {
        {"padded with spaces", "KEPT", "KEPT", true},
        {"padded with zero bytes", "KEPT" + zeros, "KEPT", true},
        {"spaces only", "", "KEPT", true},
        {"zero bytes only, never written", zeros, "KEPT", true},
        {"spaces and zero bytes", std::string("  \0 \0", 5), "KEPT", true},
        {"a player's name with spaces after it", "KEPT", "KEPT  ", true},
        {"a player's name longer than the field", Whole, Whole + " AT ALL", true},
        {"a space before it", " KEPT", "KEPT", false},
        {"in other letters", "Kept", "KEPT", false},
        {"a zero byte inside it", std::string("KE\0PT", 5), "KEPT", false},
        {"a player's name whose first 30 bytes differ", Whole,
         "THE ONE WHO NEVER LEAVES CELLZ AT ALL", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Lines notes = notesOf({recordWith({{"lastPerson", row.field}})}, {"X", row.player});
        EXPECT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0] == EveryNameHeld, row.held) << notes[0];
    }
    // Zero bytes after a name are no part of the name shown.
    EXPECT_EQ(notesOf({recordWith({{"lastPerson", "GONE" + zeros}})}, {}),
              Lines{"note: 1 cell names \"GONE\", who is no player of the roster: 1 as the last "
                    "person (1)"});
}

TEST(NameNotes, CellsCountedOncePerNameAndKindTheFirstTenListed) {
    std::vector<CellRecordBytes> cells;
    // Cell 1 names GONE as the last person and twice as another person, and HELD, a player.
    cells.push_back(recordWith({{"lastPerson", "GONE"},
                                {"otherPerson1", "GONE"},
                                {"otherPerson3", "GONE"},
                                {"otherPerson2", "HELD"}}));
    // Cells 2 to 13: GONE as the guards' owner, LOST as the bomb's owner.
    for (int n = 2; n <= 13; ++n)
        cells.push_back(recordWith({{"guardOwner", "GONE"}, {"bombOwner", "LOST"}}));
    EXPECT_EQ(notesOf(cells, {"HELD"}),
              (Lines{"note: 13 cells name \"GONE\", who is no player of the roster: 1 as the last "
                     "person (1); 1 as another person (1); 12 as the guards' owner (2, 3, 4, 5, "
                     "6, 7, 8, 9, 10, 11, ...)",
                     "note: 12 cells name \"LOST\", who is no player of the roster: 12 as the "
                     "bomb's owner (2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ...)"}));
}

TEST(NameNotes, TheFirstTenNamesMetOneByOneTheRestTogether) {
    // Cell n names PLAYER n as the last person; cell 14 names PLAYER 12 and 13 again, and cell
    // 15 names PLAYER 1, who is the one player of the roster.
    std::vector<CellRecordBytes> cells;
    for (int n = 1; n <= 13; ++n)
        cells.push_back(recordWith({{"lastPerson", "PLAYER " + std::to_string(n)}}));
    cells.push_back(recordWith({{"lastPerson", "PLAYER 12"}, {"guardOwner", "PLAYER 13"}}));
    cells.push_back(recordWith({{"industryOwner", "PLAYER 1"}}));
    const Lines notes = notesOf(cells, {"PLAYER 1"});
    ASSERT_EQ(notes.size(), 11u);
    for (int n = 2; n <= 11; ++n)
        EXPECT_EQ(notes[static_cast<std::size_t>(n - 2)],
                  "note: 1 cell names \"PLAYER " + std::to_string(n) +
                      "\", who is no player of the roster: 1 as the last person (" +
                      std::to_string(n) + ")");
    EXPECT_EQ(notes.back(), "note: and 2 more names of no player of the roster, in 3 cells");
    // One more besides them.
    cells.push_back(recordWith({{"lastPerson", "PLAYER 14"}}));
    EXPECT_EQ(notesOf(cells, {"PLAYER 1"}).back(),
              "note: and 3 more names of no player of the roster, in 4 cells");
}

TEST(NameNotes, NamesShownByTheirGlyphsAndNoPlayersNoCells) {
    // A name with an escape byte and a bell in it, as in the report's other lines.
    EXPECT_EQ(notesOf({recordWith({{"lastPerson", "\x1b[2J\x07X"}})}, {}),
              Lines{"note: 1 cell names \"←[2J•X\", who is no player of the roster: 1 as the last "
                    "person (1)"});
    // No cell names anybody: nothing to tell but that.
    EXPECT_EQ(notesOf({}, {}), Lines{EveryNameHeld});
    EXPECT_EQ(notesOf({recordWith({})}, {}), Lines{EveryNameHeld});
}

}  // namespace
}  // namespace zelk
