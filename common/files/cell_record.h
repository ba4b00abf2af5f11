// The cell record: the 313 bytes of one cell of ZELK.DAT, its fields at fixed offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Where the fields lie in the record's bytes: integers are 2 bytes, texts their width.
namespace CellOffset {
inline constexpr std::size_t cellNumber = 0;
inline constexpr std::size_t lastPerson = 2;
inline constexpr std::size_t path1 = 32;
inline constexpr std::size_t path2 = 34;
inline constexpr std::size_t path3 = 36;
inline constexpr std::size_t path4 = 38;
inline constexpr std::size_t weapon = 40;
inline constexpr std::size_t guard = 42;
inline constexpr std::size_t money = 72;
inline constexpr std::size_t store = 74;
inline constexpr std::size_t otherPerson1 = 94;
inline constexpr std::size_t otherPerson2 = 124;
inline constexpr std::size_t otherPerson3 = 154;
inline constexpr std::size_t bombInCell = 184;
inline constexpr std::size_t bombOwner = 189;
inline constexpr std::size_t prisonIndustry = 219;
inline constexpr std::size_t industryOwner = 249;
inline constexpr std::size_t guardCount = 279;
inline constexpr std::size_t guardOwner = 281;
inline constexpr std::size_t guardGang = 311;
}  // namespace CellOffset

// The three other-person fields, which the occupant clearing empties, and their width.
inline constexpr std::array<std::size_t, 3> OtherPersonOffsets = {
    CellOffset::otherPerson1, CellOffset::otherPerson2, CellOffset::otherPerson3};
inline constexpr std::size_t OtherPersonWidth = 30;

// The cell number of a record's bytes, without decoding the rest.
std::int16_t cellNumberOf(const unsigned char* recordBytes);

}  // namespace zelk
