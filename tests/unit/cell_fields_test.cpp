// The table of the cell record's fields (the names that exports and scripted commands use, in
// file order) and a field's bytes read and written through it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_record.h"

namespace zelk {
namespace {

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
    EXPECT_EQ(findCellField("money"), &cellField("money"));
    EXPECT_EQ(findCellField("Money"), nullptr);
    EXPECT_EQ(findCellField("cell"), nullptr);  // the record's place, not a field
}

// Through the table, a field is the member of its name and nothing around it changes.
TEST(CellFields, EachFieldIsReadAndWrittenInItsOwnBytesOnly) {
    CellRecordBytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    CellRecordBytes expected = bytes;

    setFieldNumber(bytes, cellField("money"), -2);
    expected[72] = 0xFE, expected[73] = 0xFF;  // low byte first
    setFieldText(bytes, cellField("bombInCell"), "ABC");
    for (std::size_t i = 0; i < 5; ++i) expected[184 + i] = static_cast<unsigned char>("ABC  "[i]);
    setFieldText(bytes, cellField("store"), std::string(25, 'S'));  // cut, as the editor cuts
    for (std::size_t i = 0; i < 20; ++i) expected[74 + i] = 'S';
    EXPECT_EQ(bytes, expected);

    const CellRecord record = decodeCellRecord(bytes);
    EXPECT_EQ(record.money, -2);
    EXPECT_EQ(fieldNumber(bytes, cellField("money")), -2);
    EXPECT_EQ(fieldNumber(bytes, cellField("path3")), record.path3);
    EXPECT_EQ(fieldText(bytes, cellField("bombInCell")), "ABC  ");
    EXPECT_EQ(fieldText(bytes, cellField("guardOwner")),
              std::string(record.guardOwner.data(), record.guardOwner.size()));

    CellRecordBytes other{};
    copyField(bytes, other, cellField("store"));
    CellRecordBytes storeOnly{};
    for (std::size_t i = 0; i < 20; ++i) storeOnly[74 + i] = 'S';
    EXPECT_EQ(other, storeOnly);
}

}  // namespace
}  // namespace zelk
