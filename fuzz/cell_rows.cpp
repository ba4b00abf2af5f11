// The rows of a cell record: the JSON line made directly is the library's, and the import reads
// every row back, in JSON Lines and in CSV, to the record's bytes; any input is read as an
// import or refused, naming its line, without a fault.
#include "zelkon/cell_rows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    zelk::CellRecordBytes record{};
    std::memcpy(record.data(), data, std::min(size, record.size()));
    const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
    std::string direct;
    zelk::appendCellRows(direct, bytes, 7, zelk::RowFormat::JsonLines);
    std::string library;
    zelk::appendCellJsonLineByLibrary(library, 7, record);
    check(direct == library);
    for (const zelk::RowFormat format : {zelk::RowFormat::JsonLines, zelk::RowFormat::Csv}) {
        std::string rows;
        zelk::appendCellHeader(rows, format);
        zelk::appendCellRows(rows, bytes, 7, format);
        const zelk::ImportReading back = zelk::readImport(rows, format);
        check(back.error.empty() && back.edits.size() == 1 && back.edits[0].cell == 7);
        zelk::CellRecordBytes made;
        made.fill(0x55);
        zelk::applyEdit(made, back.edits[0]);
        check(made == record);

        const zelk::ImportReading any = zelk::readImport(input, format);
        check(any.error.empty() || (any.error.starts_with("line ") && any.edits.empty()));
    }
    return 0;
}
