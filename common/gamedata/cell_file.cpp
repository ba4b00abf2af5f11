/*
 * Every function here ignores its arguments: conversions and reads give value-initialized results,
 * writes store nothing, and isOpen is false even after open.
 */
#include "common/gamedata/cell_file.h"

namespace zelk {
CellRecordBytes encodeCellRecord(const CellRecord&) { return {}; }
CellRecord decodeCellRecord(const CellRecordBytes&) { return {}; }
namespace CellFile {
void open() {}
CellRecord readRecord(std::int32_t) { return {}; }
void writeRecord(std::int32_t, const CellRecord&) {}
void close() {}
bool isOpen() { return false; }
}  // namespace CellFile
}  // namespace zelk
