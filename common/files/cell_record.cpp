// The cell record's layout: every field at its named offset, integers low byte first.
#include "common/files/cell_record.h"

#include <algorithm>
#include <cstring>

namespace zelk {

namespace {

// Writes two bytes at `offset` and `offset + 1` with no bounds check, so `offset` may be at most
// 311 in the 313-byte record, which is where guardGang starts. For example 300 is 0x012C and is
// stored as 2C 01.
void putInteger(CellRecordBytes& bytes, std::size_t offset, std::int16_t value) {
    // Through the unsigned type a negative value keeps its two's complement bits and the shift
    // below brings in zeros: -2 becomes 0xFFFE, stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<unsigned char>(bits & 0xFF);
    bytes[offset + 1] = static_cast<unsigned char>(bits >> 8);
}

// Goes through integerAt, which cellNumberOf also uses, so a full decode and a quick look at the
// cell number cannot disagree.
std::int16_t getInteger(const CellRecordBytes& bytes, std::size_t offset) {
    return integerAt(bytes.data(), offset);
}

// N comes from the member's array, not from the table; the assertions below keep the two equal,
// without which a copy could run into the next field.
template <std::size_t N>
void putText(CellRecordBytes& bytes, std::size_t offset, const std::array<char, N>& text) {
    std::memcpy(bytes.data() + offset, text.data(), N);
}

// Padding comes along unchanged and no terminator is added, so the array must not be handed to
// code that expects a C string.
template <std::size_t N>
void getText(const CellRecordBytes& bytes, std::size_t offset, std::array<char, N>& text) {
    std::memcpy(text.data(), bytes.data() + offset, N);
}

// Each member of the record is as wide as its field in the table.
static_assert(sizeof(CellRecord::lastPerson) == cellField("lastPerson").width);
static_assert(sizeof(CellRecord::guard) == cellField("guard").width);
static_assert(sizeof(CellRecord::store) == cellField("store").width);
static_assert(sizeof(CellRecord::otherPerson1) == cellField("otherPerson1").width);
static_assert(sizeof(CellRecord::otherPerson2) == cellField("otherPerson2").width);
static_assert(sizeof(CellRecord::otherPerson3) == cellField("otherPerson3").width);
static_assert(sizeof(CellRecord::bombInCell) == cellField("bombInCell").width);
static_assert(sizeof(CellRecord::bombOwner) == cellField("bombOwner").width);
static_assert(sizeof(CellRecord::prisonIndustry) == cellField("prisonIndustry").width);
static_assert(sizeof(CellRecord::industryOwner) == cellField("industryOwner").width);
static_assert(sizeof(CellRecord::guardOwner) == cellField("guardOwner").width);

}  // namespace

// `field.kind` is not looked at: the caller must pass a Number field. On a text field that starts
// with two spaces this would give 0x2020, or 8224.
std::int16_t fieldNumber(const CellRecordBytes& bytes, const CellField& field) {
    return getInteger(bytes, field.offset);
}

void setFieldNumber(CellRecordBytes& bytes, const CellField& field, std::int16_t value) {
    putInteger(bytes, field.offset, value);
}

// The string is as long as the field, with its trailing spaces or zero bytes; a caller that
// compares or shows it has to trim it first.
std::string fieldText(const CellRecordBytes& bytes, const CellField& field) {
    const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(field.offset);
    return std::string(start, start + static_cast<std::ptrdiff_t>(field.width));
}

void setFieldText(CellRecordBytes& bytes, const CellField& field, std::string_view text) {
    // The smaller of the two lengths also keeps `width - kept` below from wrapping around. In the
    // 5-byte bombInCell, "YES" keeps 3 bytes and gets 2 spaces; a text of 8 bytes keeps 5 and gets
    // none.
    const std::size_t kept = std::min(text.size(), field.width);
    std::memcpy(bytes.data() + field.offset, text.data(), kept);
    std::memset(bytes.data() + field.offset + kept, ' ', field.width - kept);
}

// Moves raw bytes without decoding, so padding survives exactly. The two records must be distinct
// objects, as memcpy does not allow overlap.
void copyField(const CellRecordBytes& from, CellRecordBytes& into, const CellField& field) {
    std::memcpy(into.data() + field.offset, from.data() + field.offset, field.width);
}

// Lists the members by hand instead of walking CellFields, so a new field needs its line both here
// and in decodeCellRecord.
CellRecordBytes encodeCellRecord(const CellRecord& record) {
    CellRecordBytes bytes{};
    putInteger(bytes, CellOffset::cellNumber, record.cellNumber);
    // Texts go out as they stand, with no space padding as in setFieldText: a member left at its
    // default is written as zero bytes.
    putText(bytes, CellOffset::lastPerson, record.lastPerson);
    putInteger(bytes, CellOffset::path1, record.path1);
    putInteger(bytes, CellOffset::path2, record.path2);
    putInteger(bytes, CellOffset::path3, record.path3);
    putInteger(bytes, CellOffset::path4, record.path4);
    putInteger(bytes, CellOffset::weapon, record.weapon);
    putText(bytes, CellOffset::guard, record.guard);
    putInteger(bytes, CellOffset::money, record.money);
    putText(bytes, CellOffset::store, record.store);
    putText(bytes, CellOffset::otherPerson1, record.otherPerson1);
    putText(bytes, CellOffset::otherPerson2, record.otherPerson2);
    putText(bytes, CellOffset::otherPerson3, record.otherPerson3);
    putText(bytes, CellOffset::bombInCell, record.bombInCell);
    putText(bytes, CellOffset::bombOwner, record.bombOwner);
    putText(bytes, CellOffset::prisonIndustry, record.prisonIndustry);
    putText(bytes, CellOffset::industryOwner, record.industryOwner);
    // Offset 279 is odd; storing byte by byte makes alignment irrelevant.
    putInteger(bytes, CellOffset::guardCount, record.guardCount);
    putText(bytes, CellOffset::guardOwner, record.guardOwner);
    putInteger(bytes, CellOffset::guardGang, record.guardGang);
    return bytes;
}

// Checks nothing and cannot fail: whatever the bytes hold is accepted, and encodeCellRecord turns
// the result back into the same 313 bytes.
CellRecord decodeCellRecord(const CellRecordBytes& bytes) {
    CellRecord record;
    record.cellNumber = getInteger(bytes, CellOffset::cellNumber);
    getText(bytes, CellOffset::lastPerson, record.lastPerson);
    record.path1 = getInteger(bytes, CellOffset::path1);
    record.path2 = getInteger(bytes, CellOffset::path2);
    record.path3 = getInteger(bytes, CellOffset::path3);
    record.path4 = getInteger(bytes, CellOffset::path4);
    record.weapon = getInteger(bytes, CellOffset::weapon);
    getText(bytes, CellOffset::guard, record.guard);
    record.money = getInteger(bytes, CellOffset::money);
    getText(bytes, CellOffset::store, record.store);
    getText(bytes, CellOffset::otherPerson1, record.otherPerson1);
    getText(bytes, CellOffset::otherPerson2, record.otherPerson2);
    getText(bytes, CellOffset::otherPerson3, record.otherPerson3);
    getText(bytes, CellOffset::bombInCell, record.bombInCell);
    getText(bytes, CellOffset::bombOwner, record.bombOwner);
    getText(bytes, CellOffset::prisonIndustry, record.prisonIndustry);
    getText(bytes, CellOffset::industryOwner, record.industryOwner);
    record.guardCount = getInteger(bytes, CellOffset::guardCount);
    getText(bytes, CellOffset::guardOwner, record.guardOwner);
    record.guardGang = getInteger(bytes, CellOffset::guardGang);
    return record;
}

}  // namespace zelk
