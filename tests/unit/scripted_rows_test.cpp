// The rows of the scripted commands: the export's JSON Lines and CSV of a record, read back by
// the import to the same bytes; the change lines; the refusals of --set's operands and of an
// import's rows; and --find's matching.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_record.h"
#include "common/files/roster.h"
#include "zelkon/cell_rows.h"
#include "zelkon/text_search.h"

namespace zelk {
namespace {

// The view borrows the record's bytes and copies nothing, so the record must outlive it. Passing
// viewOf(mixedRecord()) straight to a call works because the temporary lives until the end of that
// full expression.
std::string_view viewOf(const CellRecordBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A record of spaces and zero numbers with the given texts and numbers set by the table.
CellRecordBytes recordWith(const std::vector<std::pair<std::string_view, std::string>>& texts,
                           const std::vector<std::pair<std::string_view, int>>& numbers = {}) {
    // Zeroing gives the number fields their 0. The texts need the loop below as well, since an
    // empty text is stored as spaces and a field left at zero bytes would count as a text of NULs.
    CellRecordBytes bytes{};
    for (const CellField& field : CellFields)
        if (field.kind == FieldKind::Text) setFieldText(bytes, field, "");
    // The lookup is dereferenced unchecked, so a name must be one in CellFields, spelled exactly.
    // Numbers must fit 16 bits, or the cast would change them.
    for (const auto& [name, text] : texts) setFieldText(bytes, *findCellField(name), text);
    for (const auto& [name, number] : numbers)
        setFieldNumber(bytes, *findCellField(name), static_cast<std::int16_t>(number));
    return bytes;
}

// Bytes 0, 1, 0x7F, 0x80 and 0xFF, a quote, a backslash and trailing spaces.
CellRecordBytes mixedRecord() {
    // The length 8 is given because the text holds a NUL, at which a plain literal would end. The
    // numbers include both ends of the 16-bit range, 32767 and -32768.
    return recordWith({{"lastPerson", std::string("A\0\x01\x7f\x80\xff  ", 8)},
                       {"guard", "O\"NEIL \\ X"},
                       {"store", "\x1b[2J"},
                       {"bombInCell", "YES"}},
                      {{"cellNumber", 7}, {"path1", -1}, {"money", 32767}, {"guardGang", -32768}});
}

// Both formats turn the record's code page 437 bytes into UTF-8: 0x01 becomes a smiley, 0x80 a C
// with cedilla, and the escape byte 0x1B in store a left arrow. Trailing spaces are dropped, but
// the final 0xFF stays, as it becomes a no-break space. JSON escapes the quote and the backslash
// in guard; CSV doubles the quote, puts the field in quotes and leaves the backslash alone.
TEST(CellRows, TheExportOfARecordInBothFormats) {
    std::string jsonl;
    appendCellRows(jsonl, viewOf(mixedRecord()), 7, RowFormat::JsonLines);
    EXPECT_EQ(jsonl,
              "{\"cell\":7,\"cellNumber\":7,\"lastPerson\":\"A\\u0000\xe2\x98\xba\xe2\x8c\x82"
              "\xc3\x87\xc2\xa0\",\"path1\":-1,\"path2\":0,\"path3\":0,\"path4\":0,\"weapon\":0,"
              "\"guard\":\"O\\\"NEIL \\\\ X\",\"money\":32767,\"store\":\"\xe2\x86\x90[2J\","
              "\"otherPerson1\":\"\",\"otherPerson2\":\"\",\"otherPerson3\":\"\","
              "\"bombInCell\":\"YES\",\"bombOwner\":\"\",\"prisonIndustry\":\"\","
              "\"industryOwner\":\"\",\"guardCount\":0,\"guardOwner\":\"\","
              "\"guardGang\":-32768}\n");
    std::string csv;
    // For cells the header is a separate call that must come before the rows, and JSON Lines gets
    // nothing from it, as the last check shows.
    appendCellHeader(csv, RowFormat::Csv);
    appendCellRows(csv, viewOf(mixedRecord()), 7, RowFormat::Csv);
    EXPECT_EQ(csv,
              "cell,cellNumber,lastPerson,path1,path2,path3,path4,weapon,guard,money,store,"
              "otherPerson1,otherPerson2,otherPerson3,bombInCell,bombOwner,prisonIndustry,"
              "industryOwner,guardCount,guardOwner,guardGang\r\n" +
                  std::string("7,7,A\0\xe2\x98\xba\xe2\x8c\x82\xc3\x87\xc2\xa0,-1,0,0,0,0,", 28) +
                  "\"O\"\"NEIL \\ X\",32767,\xe2\x86\x90[2J,,,,YES,,,,0,,-32768\r\n");
    std::string none;
    appendCellHeader(none, RowFormat::JsonLines);
    EXPECT_EQ(none, "");
}

// The row made directly is the JSON library's row of the same values; and read back, by either
// format, a row gives the record's bytes again, whatever they are.
TEST(CellRows, EveryRecordComesBackFromItsRowByteForByte) {
    CellRecordBytes counting;
    // As 37 is odd, no byte value comes back within 256 positions: the bytes run 11, 48, 85 and so
    // on, and wrap at i = 7, where 270 becomes 14. Texts and numbers thus get varied bytes,
    // including ones outside ASCII.
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<unsigned char>(i * 37 + 11);
    CellRecordBytes zeros{};
    // The record of zeros checks that NULs in a text return as NULs. Spaces at a text's end can be
    // left out of a row since the import pads with them again, but dropped zero bytes would come
    // back as spaces.
    const CellRecordBytes records[] = {mixedRecord(), counting, zeros,
                                       recordWith({{"guardOwner", "X  \0  "}})};
    for (const CellRecordBytes& record : records) {
        SCOPED_TRACE(testing::PrintToString(viewOf(record)));
        std::string direct;
        // The cell number 12 is the caller's and is independent of the record's own cellNumber,
        // which is 7 in mixedRecord() and 0 in the zero record.
        appendCellRows(direct, viewOf(record), 12, RowFormat::JsonLines);
        std::string library;
        appendCellJsonLineByLibrary(library, 12, record);
        EXPECT_EQ(direct, library);
        for (const RowFormat format : {RowFormat::JsonLines, RowFormat::Csv}) {
            std::string rows;
            appendCellHeader(rows, format);
            appendCellRows(rows, viewOf(record), 12, format);
            const ImportReading reading = readImport(rows, format);
            ASSERT_EQ(reading.error, "");
            ASSERT_EQ(reading.edits.size(), 1u);
            EXPECT_EQ(reading.edits[0].cell, 12);
            // One bit for each field in CellFields: the 20 fields of an exported row give 0xFFFFF.
            // The key "cell" has no bit, since it says which record to change and is kept in the
            // edit's own member.
            EXPECT_EQ(reading.edits[0].given, (1u << CellFields.size()) - 1);
            CellRecordBytes back;
            // The filler makes a byte that applyEdit leaves unwritten show up as a difference.
            // With a zeroed record, a skipped field could pass unseen when its value is zero.
            back.fill(0xAA);
            applyEdit(back, reading.edits[0]);
            EXPECT_EQ(back, record);
        }
    }
}

TEST(CellRows, PlayersInBothFormats) {
    // The first entry has bare numbers and the second a comma and the byte 0x82, so the rows must
    // keep the one as text and quote the other in CSV. Roster fields are texts throughout: 100 is
    // exported to JSON as "100".
    const RosterParse parse = parseRoster(
        std::string_view("\"RAZOR\",\"03-14-92\",100,1,0,0,0,0,20,\"SOLITARY\",\"TOM BAKER\"\r\n"
                         "\"A, \x82\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    ASSERT_TRUE(parse.complete);
    std::string jsonl;
    appendPlayerRows(jsonl, parse.roster, RowFormat::JsonLines);
    EXPECT_EQ(
        jsonl,
        "{\"player\":1,\"name\":\"RAZOR\",\"lastPlayed\":\"03-14-92\",\"field3\":\"100\","
        "\"field4\":\"1\",\"field5\":\"0\",\"field6\":\"0\",\"field7\":\"0\",\"field8\":\"0\","
        "\"field9\":\"20\",\"field10\":\"SOLITARY\",\"realName\":\"TOM BAKER\"}\n"
        "{\"player\":2,\"name\":\"A, \xc3\xa9\",\"lastPlayed\":\"\",\"field3\":\"\","
        "\"field4\":\"\",\"field5\":\"\",\"field6\":\"\",\"field7\":\"\",\"field8\":\"\","
        "\"field9\":\"\",\"field10\":\"\",\"realName\":\"\"}\n");
    std::string csv;
    // Unlike the cell rows, this one call writes the CSV header too, so no header call goes before
    // it.
    appendPlayerRows(csv, parse.roster, RowFormat::Csv);
    EXPECT_EQ(csv,
              "player,name,lastPlayed,field3,field4,field5,field6,field7,field8,field9,field10,"
              "realName\r\n"
              "1,RAZOR,03-14-92,100,1,0,0,0,0,20,SOLITARY,TOM BAKER\r\n"
              "2,\"A, \xc3\xa9\",,,,,,,,,,\r\n");
}

TEST(ChangeLines, OneLinePerFieldChangedInFieldOrder) {
    const CellRecordBytes before = recordWith({{"lastPerson", "BOB"}}, {{"money", 5}});
    // The edit goes onto a copy, because applyEdit changes just the fields given and the lines
    // come from comparing the two records.
    CellRecordBytes after = before;
    // Given in another order; the line of an unchanged value and of a text differing only in
    // trailing spaces versus zero bytes still shows.
    const SetOperands set = readSetOperands(std::vector<std::string_view>{
        "money=-120", "guardGang=0", "lastPerson=\"Al\" \xc3\xa9", "store=\xe2\x98\xba"});
    // The edit may be applied only when there is no refusal.
    ASSERT_EQ(set.refusal, "");
    applyEdit(after, set.edit);
    std::string lines;
    // Four operands give three lines: guardGang was 0 already and gets none. The lines follow the
    // order of the fields, not of the operands, and the result is their number. Values are shown
    // as UTF-8 between quotes, with inner quotes escaped.
    EXPECT_EQ(appendChangeLines(lines, 9, before, after), 3u);
    EXPECT_EQ(lines,
              "cell 9 lastPerson: \"BOB\" -> \"\\\"Al\\\" \xc3\xa9\"\n"
              "cell 9 money: 5 -> -120\n"
              "cell 9 store: \"\" -> \"\xe2\x98\xba\"\n");
    std::string none;
    EXPECT_EQ(appendChangeLines(none, 9, before, before), 0u);
    EXPECT_EQ(none, "");
}

TEST(SetOperands, WhatIsTakenAndWhatIsRefused) {
    const struct {
        std::vector<std::string_view> operands;
        std::string refusal;  // empty: taken
        bool usage;
    } rows[] = {
        {{"money=120", "lastPerson="}, "", false},
        {{"lastPerson=a=b"}, "", false},  // the value runs to the end
        {{"money=32768"}, "money: 32768 is not from -32768 to 32767", false},
        {{"money=12X"},
         "money: \"12X\" is not a whole number (an optional sign and digits)",
         false},
        {{"bombInCell=ABCDEF"}, "bombInCell: 6 characters, and the field holds 5", false},
        {{"store=\xe2\x82\xac"},
         "store: code page 437 has no U+20AC (at byte 1 of the value)",
         false},
        {{"Money=1"}, "no field \"Money\" in a cell", false},
        {{"cell=1"}, "no field \"cell\" in a cell", false},
        {{"money=1", "money=2"}, "money given twice", false},
        {{"money"}, "not FIELD=VALUE: \"money\"", true},
        {{"money=1", "\x1b[2J"}, "not FIELD=VALUE: \"\\u001b[2J\"", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.operands));
        const SetOperands set = readSetOperands(row.operands);
        EXPECT_EQ(set.refusal, row.refusal);
        EXPECT_EQ(set.usage, row.usage);
        // Each operand taken sets one bit of its own. The count can match because a field given
        // twice is refused, not overwritten.
        if (row.refusal.empty()) {
            EXPECT_EQ(static_cast<std::size_t>(std::popcount(set.edit.given)), row.operands.size());
        }
    }
}

TEST(Import, RowsAreReadAndEveryFaultNamesItsLine) {
    const struct {
        RowFormat format;
        std::string input;
        std::string error;  // empty: read
        // Zero for each input with an error, even when good rows come before the bad one, so a
        // faulty import yields no partial set of edits.
        std::size_t edits;
    } rows[] = {
        {RowFormat::JsonLines, "", "", 0},
        {RowFormat::JsonLines, "{\"cell\":2}\n\n{\"money\":5,\"cell\":1,\"store\":\"X\"}\r\n", "",
         2},
        {RowFormat::JsonLines, "{\"cell\":1}\n{\"cell\":2,\"mony\":5}\n",
         "line 2: unknown key \"mony\"", 0},
        {RowFormat::JsonLines, "{\"money\":5}\n", "line 1: no \"cell\": the row names no cell", 0},
        {RowFormat::JsonLines, "{\"cell\":\"1\"}\n", "line 1: cell: \"1\" is not a cell number", 0},
        {RowFormat::JsonLines, "{\"cell\":1,\"money\":\"5\"}\n",
         "line 1: money: a number field takes a JSON integer, not a text", 0},
        {RowFormat::JsonLines, "{\"cell\":1,\"store\":5}\n",
         "line 1: store: a text field takes a JSON string, not a number", 0},
        {RowFormat::JsonLines, "{\"cell\":1,\"money\":32768}\n",
         "line 1: money: 32768 is not from -32768 to 32767", 0},
        {RowFormat::JsonLines, "{\"cell\":1,\"money\":1.5}\n",
         "line 1: key \"money\": 1.5 is not an integer", 0},
        {RowFormat::JsonLines, "{\"cell\":3}\n{\"cell\":4}\n{\"cell\":3}\n{\"cell\":4}\n",
         "line 3: cell 3 given twice (first on line 1)", 0},
        {RowFormat::JsonLines, "{\"cell\":1,\"cell\":2}\n", "line 1: key \"cell\" given twice", 0},
        {RowFormat::JsonLines, "[1]\n", "line 1: not a JSON object", 0},
        {RowFormat::Csv, "cell,money,store\r\n1,5,A\r\n\r\n2,-3,\"B, C\"\r\n", "", 2},
        {RowFormat::Csv, "money,cell\n5,1\n", "", 1},
        {RowFormat::Csv, "cell,money\n1,5,6\n", "line 2: 3 fields, and the header has 2", 0},
        {RowFormat::Csv, "cell,money\n1,\n",
         "line 2: money: \"\" is not a whole number (an "
         "optional sign and digits)",
         0},
        {RowFormat::Csv, "cell,money\n,5\n", "line 2: cell: \"\" is not a cell number", 0},
        {RowFormat::Csv, "money\n5\n", "line 2: no \"cell\": the row names no cell", 0},
        {RowFormat::Csv, "cell,cell\n1,1\n", "line 1: key \"cell\" given twice", 0},
        {RowFormat::Csv, "cell,player\n1,1\n", "line 2: unknown key \"player\"", 0},
        {RowFormat::Csv, "cell\n1\n1\n", "line 3: cell 1 given twice (first on line 2)", 0},
        {RowFormat::Csv, "cell\n\"1\n", "line 2: a quoted field that does not end", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        const ImportReading reading = readImport(row.input, row.format);
        EXPECT_EQ(reading.error, row.error);
        EXPECT_EQ(reading.edits.size(), row.edits);
    }
}

TEST(Import, CellsTheFileDoesNotHave) {
    // Reading accepts cell 0, as it does not know how many cells the file has. That check is left
    // to cellsOutside, which takes the count and accepts 1 up to it; the edits keep their line
    // numbers for its message.
    const ImportReading reading = readImport("{\"cell\":2}\n{\"cell\":0}\n", RowFormat::JsonLines);
    ASSERT_EQ(reading.error, "");
    EXPECT_EQ(cellsOutside(reading, 2), "line 2: no cell 0: ZELK.DAT has 2 cells");
    const ImportReading past = readImport("{\"cell\":2}\n", RowFormat::JsonLines);
    EXPECT_EQ(cellsOutside(past, 2), "");
    EXPECT_EQ(cellsOutside(past, 1), "line 1: no cell 2: ZELK.DAT has 1 cell");
    EXPECT_EQ(cellsOutside(past, 0), "line 1: no cell 2: ZELK.DAT has no cells");
    // A number too large for 64 bits is held at -2^62, so it stays outside any file's range and
    // cannot wrap round to a valid cell.
    const ImportReading huge =
        readImport("{\"cell\":-99999999999999999999999}\n", RowFormat::JsonLines);
    EXPECT_EQ(cellsOutside(huge, 5), "line 1: no cell -4611686018427387904: ZELK.DAT has 5 cells");
}

// Case is ignored on both sides, so either the text or the needle may be the one in capitals. An
// empty needle is found in any text, and a needle longer than the text is not found.
TEST(Find, AsciiLettersInEitherCaseEveryOtherByteItself) {
    const struct {
        std::string text, needle;
        bool found;
    } rows[] = {
        {"SLICK WILLIE", "will", true},
        {"slick", "SLICK", true},
        {"ABC", "abcd", false},
        {"\x82", "\x90", false},  // é and É are not ASCII letters
        {"a[b", "A{B", false},    // '[' and '{' differ by the case bit, but are no letters
        {"xx", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text + " / " + row.needle);
        EXPECT_EQ(containsText(row.text, row.needle), row.found);
    }

    // The money value 0x424F is made of the codes for B and O, yet gives no line: the matches come
    // from text fields alone.
    const CellRecordBytes cell1 = recordWith({{"guard", "BOB  "}, {"store", "BOBBY'S"}});
    const CellRecordBytes cell2 = recordWith({{"lastPerson", "bob"}}, {{"money", 0x424F}});
    std::string out;
    // The "BOB" added after the two records is too short to be a third one and is not searched.
    // The 3 counts the fields guard, store and lastPerson.
    EXPECT_EQ(
        findInCells(out, std::string(viewOf(cell1)) + std::string(viewOf(cell2)) + "BOB", "Bob"),
        3u);
    EXPECT_EQ(out,
              "{\"cell\":1,\"field\":\"guard\",\"value\":\"BOB\"}\n"
              "{\"cell\":1,\"field\":\"store\",\"value\":\"BOBBY'S\"}\n"
              "{\"cell\":2,\"field\":\"lastPerson\",\"value\":\"bob\"}\n");
    std::string spaces;
    EXPECT_EQ(findInCells(spaces, viewOf(cell1), " "), 0u);  // trailing spaces are not the text

    const RosterParse parse = parseRoster(std::string_view(
        "\"BOBO\",\"x\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"ROB\"\r\n"
        "\"AL\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"GOB\",\"BOB \x82\"\r\n"));
    std::string players;
    // Name, field10 and realName are all searched, which gives two matches for each player. Values
    // are written as UTF-8, so the byte 0x82 comes out as an accented e.
    EXPECT_EQ(findInPlayers(players, parse.roster, "ob"), 4u);
    EXPECT_EQ(players,
              "{\"player\":1,\"field\":\"name\",\"value\":\"BOBO\"}\n"
              "{\"player\":1,\"field\":\"realName\",\"value\":\"ROB\"}\n"
              "{\"player\":2,\"field\":\"field10\",\"value\":\"GOB\"}\n"
              "{\"player\":2,\"field\":\"realName\",\"value\":\"BOB \xc3\xa9\"}\n");
}

}  // namespace
}  // namespace zelk
