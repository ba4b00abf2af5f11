// The table of the cell record's fields (the names that exports and scripted commands use, in
// file order) and a field's bytes read and written through it; the checks of a new value that
// a scripted command gives a field.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_record.h"
#include "common/files/field_values.h"

namespace zelk {
namespace {

// Comparing the whole vector checks the names, their order and their count together, so a field
// that is added, dropped, renamed or moved in the table fails here until the list below agrees.
TEST(CellFields, TheNamesInFileOrder) {
    std::vector<std::string_view> names;
    names.reserve(CellFields.size());
    for (const CellField& field : CellFields) names.push_back(field.name);
    EXPECT_EQ(names,
              (std::vector<std::string_view>{
                  "cellNumber",     "lastPerson",    "path1",        "path2",      "path3",
                  "path4",          "weapon",        "guard",        "money",      "store",
                  "otherPerson1",   "otherPerson2",  "otherPerson3", "bombInCell", "bombOwner",
                  "prisonIndustry", "industryOwner", "guardCount",   "guardOwner", "guardGang"}));
    // The addresses are compared, so both lookups must lead to the one entry in the table and not
    // to an equal copy. Case counts in a name, and a name that is not found gives a null pointer.
    EXPECT_EQ(findCellField("money"), &cellField("money"));
    EXPECT_EQ(findCellField("Money"), nullptr);
    EXPECT_EQ(findCellField("cell"), nullptr);  // the record's place, not a field
}

// Through the table, a field is the member of its name and nothing around it changes.
TEST(CellFields, EachFieldIsReadAndWrittenInItsOwnBytesOnly) {
    CellRecordBytes bytes;
    // Each byte differs from its neighbour by 7, wrapping at 256, so a write that is shifted or
    // one byte too wide shows in the comparison of the whole record.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    CellRecordBytes expected = bytes;

    // In 16 bits -2 is 0xFFFE, which gives the bytes FE FF at 72 and 73.
    setFieldNumber(bytes, cellField("money"), -2);
    expected[72] = 0xFE, expected[73] = 0xFF;  // low byte first
    // Three characters for a field of five: the write must cover the rest with spaces, or the old
    // pattern would remain in bytes 187 and 188.
    setFieldText(bytes, cellField("bombInCell"), "ABC");
    for (std::size_t i = 0; i < 5; ++i) expected[184 + i] = static_cast<unsigned char>("ABC  "[i]);
    // Of the 25 characters 20 are kept, in bytes 74 to 93; byte 94, where the next field starts,
    // must keep its pattern.
    setFieldText(bytes, cellField("store"), std::string(25, 'S'));  // cut, as the editor cuts
    for (std::size_t i = 0; i < 20; ++i) expected[74 + i] = 'S';
    EXPECT_EQ(bytes, expected);

    // The same bytes are now read in two ways, by decoding the record and through the table.
    // Nothing wrote path3, so its value comes from the pattern: bytes FC 03, which is 1020.
    const CellRecord record = decodeCellRecord(bytes);
    EXPECT_EQ(record.money, -2);
    EXPECT_EQ(fieldNumber(bytes, cellField("money")), -2);
    EXPECT_EQ(fieldNumber(bytes, cellField("path3")), record.path3);
    EXPECT_EQ(fieldText(bytes, cellField("bombInCell")), "ABC  ");
    EXPECT_EQ(fieldText(bytes, cellField("guardOwner")),
              std::string(record.guardOwner.data(), record.guardOwner.size()));

    // The target starts as zero bytes, so anything copied from outside the 20 bytes of the store
    // would show as a byte that is not zero.
    CellRecordBytes other{};
    copyField(bytes, other, cellField("store"));
    CellRecordBytes storeOnly{};
    for (std::size_t i = 0; i < 20; ++i) storeOnly[74 + i] = 'S';
    EXPECT_EQ(other, storeOnly);
}

// Repeats bytes, not characters: 30 times a two-byte é gives a string of 60 bytes. Zero times
// gives an empty string.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(FieldValues, WhatAFieldTakesAndWhyItRefusesTheRest) {
    // A row fills either refusal or stored. A refused row leaves stored empty, and the loop never
    // looks at it.
    const struct {
        std::string_view field;
        std::string value;
        std::string refusal;  // empty: taken
        std::string stored;   // a number's value, or a text's bytes
    } rows[] = {
        {"money", "120", "", "120"},
        {"money", "-32768", "", "-32768"},
        {"money", "+32767", "", "32767"},
        {"money", "007", "", "7"},
        {"money", "-0", "", "0"},
        {"money", "32768", "money: 32768 is not from -32768 to 32767", ""},
        {"path1", "-32769", "path1: -32769 is not from -32768 to 32767", ""},
        {"guardGang", "123456789012345678901234567890",
         "guardGang: 123456789012345678901234567890 is not from -32768 to 32767", ""},
        {"money", "12X", "money: \"12X\" is not a whole number (an optional sign and digits)", ""},
        {"money", "", "money: \"\" is not a whole number (an optional sign and digits)", ""},
        {"money", "-", "money: \"-\" is not a whole number (an optional sign and digits)", ""},
        {"money", " 5", "money: \" 5\" is not a whole number (an optional sign and digits)", ""},
        {"money", "1e3", "money: \"1e3\" is not a whole number (an optional sign and digits)", ""},
        {"money", "1.0", "money: \"1.0\" is not a whole number (an optional sign and digits)", ""},
        {"money", "+-1", "money: \"+-1\" is not a whole number (an optional sign and digits)", ""},
        {"weapon", "\xc3\xa9\x1b[2J",
         "weapon: \"\\u00e9\\u001b[2J\" is not a whole number (an optional sign and digits)", ""},
        {"bombInCell", "YES", "", "YES  "},
        {"bombInCell", "", "", "     "},
        {"bombInCell", "ABCDE", "", "ABCDE"},
        {"bombInCell", "ABCDEF", "bombInCell: 6 characters, and the field holds 5", ""},
        {"store", "Caf\xc3\xa9 \xe2\x98\xba", "", "Caf\x82 \x01" + std::string(14, ' ')},
        {"store", std::string("\0\0", 2), "", std::string("\0\0", 2) + std::string(18, ' ')},
        {"store", "\xc2\xa0", "", "\xff" + std::string(19, ' ')},
        {"lastPerson", "10 \xe2\x82\xac",
         "lastPerson: code page 437 has no U+20AC (at byte 4 of the value)", ""},
        {"lastPerson", "\x01", "lastPerson: code page 437 has no U+0001 (at byte 1 of the value)",
         ""},
        {"lastPerson", "ab\xe9", "lastPerson: byte 3 of the value is not UTF-8", ""},
        // Counted in characters, as the field holds them: 30 é fit, in 60 bytes of UTF-8.
        {"guard", repeated("\xc3\xa9", 30), "", std::string(30, '\x82')},
        {"guard", repeated("\xc3\xa9", 31), "guard: 31 characters, and the field holds 30", ""},
    };
    for (const auto& row : rows) {
        // The value is printed with its control bytes escaped, so a failing row can be told apart
        // even when its value is empty or unprintable.
        SCOPED_TRACE(std::string(row.field) + " " + testing::PrintToString(row.value));
        // The lookup's result is used without a null check, so a row has to name a field that the
        // table holds.
        const CellField& field = *findCellField(row.field);
        const FieldValue value = checkFieldValue(field, row.value);
        EXPECT_EQ(value.refusal, row.refusal);
        // A refused value is not put into a record; only its message is checked.
        if (!row.refusal.empty()) continue;
        // The record starts as zero bytes, so the trailing spaces expected in a short text must
        // come from putFieldValue.
        CellRecordBytes bytes{};
        putFieldValue(bytes, field, value);
        // A number is compared by its value and not its spelling: 007 is stored as 7 and -0 as 0.
        // A text is compared over its full width, padding included.
        if (field.kind == FieldKind::Number) {
            EXPECT_EQ(std::to_string(fieldNumber(bytes, field)), row.stored);
        } else {
            EXPECT_EQ(fieldText(bytes, field), row.stored);
        }
    }
}

}  // namespace
}  // namespace zelk
