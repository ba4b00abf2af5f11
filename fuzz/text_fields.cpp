// Field reading on arbitrary file bytes: the input is written to a file and read field by
// field until its end. Data that ends inside a field's search is answered with "Input past end
// of file", only when nothing but spaces is left.
//   - every byte of a field comes from the file, so the fields together are never longer
//     than it, and none holds a NUL (dropped) or a byte 26 (the end of the data);
//   - every field takes at least one byte, so there are never more fields than bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/files/text_file.h"
#include "fuzz/scratch_folder.h"

namespace {

constexpr const char* FileName = "FIELDS.TXT";

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> readAllFields() {
    std::vector<std::string> fields;
    zelk::TextReader file;
    check(!zelk::openForReading(file, FileName));
    std::string field;
    while (!zelk::atEnd(file)) {
        if (const zelk::FileFailure f = zelk::readField(file, field)) {
            check(f.error == zelk::ErrInputPastEnd);
            check(file.data.find_first_not_of(' ', file.position) == std::string::npos);
            break;
        }
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelk::fuzz::enterScratchFolder();
    zelk::fuzz::writeScratchFile(FileName, data, size);
    const std::vector<std::string> fields = readAllFields();
    check(fields.size() <= size);
    std::size_t total = 0;
    for (const std::string& field : fields) {
        total += field.size();
        check(field.find('\0') == std::string::npos);
        check(field.find('\x1a') == std::string::npos);
    }
    check(total <= size);
    return 0;
}
