// The cell record's layout: any 313 bytes decode and encode back to the same bytes, and a
// decoded record re-encodes to a record that decodes to the same fields.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/files/cell_file.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelk::CellRecordBytes bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    const zelk::CellRecord record = zelk::decodeCellRecord(bytes);
    const zelk::CellRecordBytes encoded = zelk::encodeCellRecord(record);
    check(encoded == bytes);
    // Integers low byte first: the cell number is bytes 0 and 1, the gang bytes 311 and 312.
    check(static_cast<std::uint16_t>(record.cellNumber) == (bytes[0] | bytes[1] << 8));
    check(static_cast<std::uint16_t>(record.guardGang) == (bytes[311] | bytes[312] << 8));
    check(std::memcmp(record.lastPerson.data(), bytes.data() + 2, 30) == 0);
    check(std::memcmp(record.guardOwner.data(), bytes.data() + 281, 30) == 0);
    return 0;
}
