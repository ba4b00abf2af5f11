// The cell file ZELK.DAT: headerless 313-byte records, record n for cell n.
#pragma once

#include <cstdint>

#include "common/files/cell_record.h"

namespace zelk {

inline constexpr const char* CellFileName = "ZELK.DAT";

// The program's one cell file handle. Every open goes through the door (data_file.h).
namespace CellFile {
// Opens ZELK.DAT in the current folder for reading and writing (created empty as a new name
// of the folder when missing; falls back to writing-only, then reading-only access).
void open();
// Reads record n; bytes beyond the end of the file read as zero bytes.
CellRecord readRecord(std::int32_t n);
// Writes the 313 bytes of the record as record n, straight to the file; nothing when the
// record was just read with exactly those bytes (the file, its times too, stays as it is).
void writeRecord(std::int32_t n, const CellRecord& record);
// Takes the advisory lock on ZELK.DAT (the bounded wait of lockFile), so that a read and the
// write that follows it, or a whole repair pass, are not interleaved with another of our
// programs; closing the file releases it. When the name has meanwhile been given to another
// file, that file is opened in place of the old one first. A lock that cannot be had is
// fatal ("Permission denied"), the file closed. The caller sends what the screen shows first:
// the wait may take seconds.
void lock();
// Releases the lock; the file stays open.
void unlock();
// Closes the file; does nothing when it is not open.
void close();
}  // namespace CellFile

}  // namespace zelk
