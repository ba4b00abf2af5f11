// The CSV reader and writer: any input is read or refused without a fault, and what is read
// comes back the same when written and read again; records made of the input's bytes (fields
// split at 0xFF, records at 0xFE) are read back as they were written.
#include "common/exchange/csv.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using Records = std::vector<std::vector<std::string>>;

std::string written(const Records& records) {
    std::string out;
    for (const std::vector<std::string>& record : records) {
        const std::vector<std::string_view> fields(record.begin(), record.end());
        zelk::appendCsvRecord(out, fields);
    }
    return out;
}

Records readBack(std::string_view text) {
    const zelk::CsvReading reading = zelk::readCsv(text);
    check(reading.error.empty());
    Records records;
    for (const zelk::CsvRecord& record : reading.records) records.push_back(record.fields);
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const zelk::CsvReading reading = zelk::readCsv(input);
    if (reading.error.empty()) {
        Records records;
        for (const zelk::CsvRecord& record : reading.records) {
            check(!record.fields.empty());
            records.push_back(record.fields);
        }
        check(readBack(written(records)) == records);
    } else {
        check(reading.error.starts_with("line "));
    }

    Records made(1, std::vector<std::string>(1));
    for (const char c : input) {
        if (c == '\xfe') {
            made.emplace_back(1);
        } else if (c == '\xff') {
            made.back().emplace_back();
        } else {
            made.back().back() += c;
        }
    }
    check(readBack(written(made)) == made);
    return 0;
}
