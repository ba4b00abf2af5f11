// The cell record: the 313 bytes of one cell of ZELK.DAT, its fields at fixed offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr std::size_t CellRecordSize = 313;

// One cell, fields in file order. Texts are fixed-width byte fields with no terminator.
struct CellRecord {
    std::int16_t cellNumber = 0;            // offset 0
    std::array<char, 30> lastPerson{};      // offset 2
    std::int16_t path1 = 0;                 // offset 32
    std::int16_t path2 = 0;                 // offset 34
    std::int16_t path3 = 0;                 // offset 36
    std::int16_t path4 = 0;                 // offset 38
    std::int16_t weapon = 0;                // offset 40
    std::array<char, 30> guard{};           // offset 42
    std::int16_t money = 0;                 // offset 72
    std::array<char, 20> store{};           // offset 74
    std::array<char, 30> otherPerson1{};    // offset 94
    std::array<char, 30> otherPerson2{};    // offset 124
    std::array<char, 30> otherPerson3{};    // offset 154
    std::array<char, 5> bombInCell{};       // offset 184
    std::array<char, 30> bombOwner{};       // offset 189
    std::array<char, 30> prisonIndustry{};  // offset 219
    std::array<char, 30> industryOwner{};   // offset 249
    std::int16_t guardCount = 0;            // offset 279
    std::array<char, 30> guardOwner{};      // offset 281
    std::int16_t guardGang = 0;             // offset 311
};

// The two editions of the game data: the number of cell records of a game.
inline constexpr int SmallGameSize = 500;
inline constexpr int LargeGameSize = 1000;

using CellRecordBytes = std::array<unsigned char, CellRecordSize>;

// Explicit layout: integers low byte first whatever the host's byte order.
CellRecordBytes encodeCellRecord(const CellRecord& record);
CellRecord decodeCellRecord(const CellRecordBytes& bytes);

// How a field is stored: a 16-bit signed integer, low byte first, or a fixed-width text of code
// page 437 bytes with no terminator.
enum class FieldKind { Number, Text };

// One field of the cell record.
struct CellField {
    std::string_view name;  // as exports and scripted commands name it: "lastPerson"
    std::size_t offset;     // in the record's bytes
    std::size_t width;      // in bytes: 2 for a number
    FieldKind kind;
};

// The twenty fields in file order, each right after the one before: the one list of the
// record's fields, their names and places, for the screens and the scripted commands alike.
inline constexpr std::array<CellField, 20> CellFields = {{
    {"cellNumber", 0, 2, FieldKind::Number},     {"lastPerson", 2, 30, FieldKind::Text},
    {"path1", 32, 2, FieldKind::Number},         {"path2", 34, 2, FieldKind::Number},
    {"path3", 36, 2, FieldKind::Number},         {"path4", 38, 2, FieldKind::Number},
    {"weapon", 40, 2, FieldKind::Number},        {"guard", 42, 30, FieldKind::Text},
    {"money", 72, 2, FieldKind::Number},         {"store", 74, 20, FieldKind::Text},
    {"otherPerson1", 94, 30, FieldKind::Text},   {"otherPerson2", 124, 30, FieldKind::Text},
    {"otherPerson3", 154, 30, FieldKind::Text},  {"bombInCell", 184, 5, FieldKind::Text},
    {"bombOwner", 189, 30, FieldKind::Text},     {"prisonIndustry", 219, 30, FieldKind::Text},
    {"industryOwner", 249, 30, FieldKind::Text}, {"guardCount", 279, 2, FieldKind::Number},
    {"guardOwner", 281, 30, FieldKind::Text},    {"guardGang", 311, 2, FieldKind::Number},
}};

// Where the field called `name` is in the table; CellFields.size() when there is none.
constexpr std::size_t cellFieldIndex(std::string_view name) {
    std::size_t i = 0;
    while (i < CellFields.size() && CellFields[i].name != name) ++i;
    return i;
}

// The field called `name` in the table, or null when there is none.
constexpr const CellField* findCellField(std::string_view name) {
    const std::size_t i = cellFieldIndex(name);
    return i < CellFields.size() ? &CellFields[i] : nullptr;
}

// The field called `name`, for code that names a field: a name that is not in the table does
// not compile. (By index, not by pointer: GCC's sanitizers make a pointer compared with null
// no constant expression.)
consteval const CellField& cellField(std::string_view name) {
    const std::size_t i = cellFieldIndex(name);
    if (i == CellFields.size()) throw "no cell field of that name";
    return CellFields[i];
}

// The fields follow one another with nothing between them, the numbers two bytes each, and
// fill the record.
consteval bool fieldsFillTheRecord() {
    std::size_t next = 0;
    for (std::size_t i = 0; i < CellFields.size(); ++i) {
        const CellField& field = CellFields[i];
        if (field.offset != next) return false;
        if (field.kind == FieldKind::Number && field.width != 2) return false;
        next += field.width;
    }
    return next == CellRecordSize;
}
static_assert(fieldsFillTheRecord(), "the fields follow one another and fill the record");

// Where the fields lie in the record's bytes, by the table.
namespace CellOffset {
inline constexpr std::size_t cellNumber = cellField("cellNumber").offset;
inline constexpr std::size_t lastPerson = cellField("lastPerson").offset;
inline constexpr std::size_t path1 = cellField("path1").offset;
inline constexpr std::size_t path2 = cellField("path2").offset;
inline constexpr std::size_t path3 = cellField("path3").offset;
inline constexpr std::size_t path4 = cellField("path4").offset;
inline constexpr std::size_t weapon = cellField("weapon").offset;
inline constexpr std::size_t guard = cellField("guard").offset;
inline constexpr std::size_t money = cellField("money").offset;
inline constexpr std::size_t store = cellField("store").offset;
inline constexpr std::size_t otherPerson1 = cellField("otherPerson1").offset;
inline constexpr std::size_t otherPerson2 = cellField("otherPerson2").offset;
inline constexpr std::size_t otherPerson3 = cellField("otherPerson3").offset;
inline constexpr std::size_t bombInCell = cellField("bombInCell").offset;
inline constexpr std::size_t bombOwner = cellField("bombOwner").offset;
inline constexpr std::size_t prisonIndustry = cellField("prisonIndustry").offset;
inline constexpr std::size_t industryOwner = cellField("industryOwner").offset;
inline constexpr std::size_t guardCount = cellField("guardCount").offset;
inline constexpr std::size_t guardOwner = cellField("guardOwner").offset;
inline constexpr std::size_t guardGang = cellField("guardGang").offset;
}  // namespace CellOffset

// A field of a record's bytes, read and written by the table. Storing a text follows the rule
// of the fixed-width fields: its first `width` bytes, the rest of the field spaces.
std::int16_t fieldNumber(const CellRecordBytes& bytes, const CellField& field);
void setFieldNumber(CellRecordBytes& bytes, const CellField& field, std::int16_t value);
std::string fieldText(const CellRecordBytes& bytes, const CellField& field);
void setFieldText(CellRecordBytes& bytes, const CellField& field, std::string_view text);
// Copies the field's bytes from one record to another.
void copyField(const CellRecordBytes& from, CellRecordBytes& into, const CellField& field);

// The three other-person fields, which the occupant clearing empties, and their width.
inline constexpr std::array<std::size_t, 3> OtherPersonOffsets = {
    CellOffset::otherPerson1, CellOffset::otherPerson2, CellOffset::otherPerson3};
inline constexpr std::size_t OtherPersonWidth = cellField("otherPerson1").width;

// The 16-bit integer stored low byte first at `offset` of a record's bytes: the one decode of
// the record's integers.
inline std::int16_t integerAt(const unsigned char* recordBytes, std::size_t offset) {
    const auto bits =
        static_cast<std::uint16_t>(recordBytes[offset] | (recordBytes[offset + 1] << 8));
    return static_cast<std::int16_t>(bits);
}
// The cell number of a record's bytes, without decoding the rest.
inline std::int16_t cellNumberOf(const unsigned char* recordBytes) {
    return integerAt(recordBytes, CellOffset::cellNumber);
}

}  // namespace zelk
