// The cell file ZELK.DAT: headerless 313-byte records, record n for cell n.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelk {

inline constexpr std::size_t CellRecordSize = 313;
inline constexpr const char* CellFileName = "ZELK.DAT";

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

using CellRecordBytes = std::array<unsigned char, CellRecordSize>;

// Explicit layout: integers low byte first whatever the host's byte order.
CellRecordBytes encodeCellRecord(const CellRecord& record);
CellRecord decodeCellRecord(const CellRecordBytes& bytes);

// The program's one cell file handle.
namespace CellFile {
// Opens ZELK.DAT in the current folder for reading and writing (created empty when
// missing; falls back to writing-only, then reading-only access).
void open();
// Reads record n; bytes beyond the end of the file read as zero bytes.
CellRecord readRecord(std::int32_t n);
// Writes the 313 bytes of the record as record n, straight to the file.
void writeRecord(std::int32_t n, const CellRecord& record);
// Takes the advisory lock on ZELK.DAT (the bounded wait of lockFile), so that a read and the
// write that follows it, or a whole repair pass, are not interleaved with another of our
// programs; closing the file releases it. When the name has meanwhile been given to another
// file, that file is opened in place of the old one first. A lock that cannot be had is
// fatal ("Permission denied"), the file closed.
void lock();
// Releases the lock; the file stays open.
void unlock();
// Closes the file; does nothing when it is not open.
void close();
bool isOpen();
}  // namespace CellFile

}  // namespace zelk
