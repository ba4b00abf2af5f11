// CSV as RFC 4180 has it, for exports and imports that spreadsheets read and write: records of
// fields separated by commas, a field between double quotes when it holds a comma, a double
// quote (doubled inside) or a line end. Written with CRLF line ends; read with CRLF or LF.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// Appends one record ended by CRLF. A field is written between double quotes, its quotes
// doubled, when it holds a comma, a double quote, a carriage return or a line feed, or begins
// with a UTF-8 byte order mark (which a reader would take for the file's); otherwise as it is.
void appendCsvRecord(std::string& out, std::span<const std::string_view> fields);

struct CsvRecord {
    std::size_t line = 0;  // the line it begins on, from 1
    std::vector<std::string> fields;
};

// What readCsv found: every record, or the first fault, as "line N: ..." (the line where it is).
struct CsvReading {
    std::vector<CsvRecord> records;
    std::string error;  // empty: read
};

// Reads CSV. A UTF-8 byte order mark at the start is skipped (spreadsheets write one); a record
// ends at CRLF or LF outside quotes, and the end of the input after the last record's line end
// begins no record (a line that is empty in the middle is a record of one empty field). Inside
// quotes every byte stands for itself, line ends too, and "" for one quote. Refused: a quote in
// a field that does not begin with one, anything but a comma or a line end after a closing
// quote, a quoted field that the input ends inside, and a carriage return outside quotes that
// is not followed by a line feed.
CsvReading readCsv(std::string_view input);

}  // namespace zelk
