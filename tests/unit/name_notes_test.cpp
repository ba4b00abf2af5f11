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

// `record` with `text` put into `field`.
CellRecordBytes recordWithOver(CellRecordBytes record, std::string_view field,
                               const std::string& text) {
    const CellField& f = CellFields[cellFieldIndex(field)];
    for (std::size_t i = 0; i < text.size() && i < f.width; ++i)
        record[f.offset + i] = static_cast<unsigned char>(text[i]);
    return record;
}

// A record of spaces with `texts` put into the fields they name (at the start of each field).
CellRecordBytes recordWith(std::initializer_list<std::pair<std::string_view, std::string>> texts) {
    CellRecordBytes r;
    r.fill(' ');
    for (const auto& [field, text] : texts) r = recordWithOver(r, field, text);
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

// The name a field's bytes give, taken eight bytes at a time from the end: every length about
// the words' edges, and the bytes next to a space and a zero byte, which are no blanks.
TEST(NameNotes, TheComparedNameEndsAtItsLastByteThatIsNoBlank) {
    const std::string zeros(30, '\0');
    const struct {
        std::string bytes;
        std::string name;
    } rows[] = {
        {"", ""},
        {"  ", ""},
        {std::string(30, ' '), ""},
        {zeros, ""},
        {std::string(" \0 \0 \0 \0 \0 \0 \0 \0 \0 \0", 20), ""},
        {"AB  ", "AB"},
        {"A" + std::string(29, ' '), "A"},
        {"ABCDEFG" + std::string(23, ' '), "ABCDEFG"},
        {"ABCDEFGH" + std::string(22, ' '), "ABCDEFGH"},
        {"ABCDEFGHI" + std::string(21, '\0'), "ABCDEFGHI"},
        {" A" + std::string(28, ' '), " A"},
        {"BIG SAL" + std::string(23, ' '), "BIG SAL"},
        {std::string(29, ' ') + "Z", std::string(29, ' ') + "Z"},
        {std::string(30, 'X'), std::string(30, 'X')},
        // Neighbours of the blanks' bits: '!' (0x21), '@' (0x40), 0x01 and 0xa0.
        {"!" + std::string(29, ' '), "!"},
        {"@" + std::string(29, ' '), "@"},
        {"\x01" + std::string(29, ' '), "\x01"},
        {std::string(15, ' ') + "\xa0" + std::string(14, ' '), std::string(15, ' ') + "\xa0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(comparedName(row.bytes), row.name);
    }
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

// A large roster beside a block full of names: each name a player holds is found among the
// others, however many, and the one name no player holds is told.
TEST(NameNotes, ALargeRosterBesideABlockFullOfNames) {
    const char* const fields[] = {"lastPerson", "otherPerson1",  "otherPerson2", "otherPerson3",
                                  "bombOwner",  "industryOwner", "guardOwner"};
    std::vector<CellRecordBytes> cells(500, recordWith({}));
    std::vector<std::string> players;
    int k = 0;
    for (CellRecordBytes& cell : cells)
        for (const char* field : fields) {
            const std::string name = "PLAYER " + std::to_string(++k);
            cell = recordWithOver(cell, field, name);
            if (k != 1234) players.push_back(name);
        }
    for (int other = 1; other <= 20000; ++other)
        players.push_back("OTHER PLAYER " + std::to_string(other));
    EXPECT_EQ(notesOf(cells, players),
              Lines{"note: 1 cell names \"PLAYER 1234\", who is no player of the roster: 1 as "
                    "another person (177)"});
    players.push_back("PLAYER 1234");
    EXPECT_EQ(notesOf(cells, players), Lines{EveryNameHeld});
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
