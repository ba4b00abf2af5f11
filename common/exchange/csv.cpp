// The CSV reader and writer: one pass over the bytes, no other library.
#include "common/exchange/csv.h"

namespace zelk {

namespace {

// readCsv drops these three bytes once at the start of the input, so a field beginning with them
// is quoted: if it comes first, the output then opens with a double quote and the bytes come back
// as part of the field.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool needsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos ||
           field.starts_with(ByteOrderMark);
}

std::string onLine(std::size_t line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

// No fields at all and a single empty field both append a bare CRLF, which readCsv gives back as
// one empty field.
void appendCsvRecord(std::string& out, std::span<const std::string_view> fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) out += ',';
        first = false;
        if (!needsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            // The field a"b is written as "a""b".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

CsvReading readCsv(std::string_view input) {
    CsvReading reading;
    if (input.starts_with(ByteOrderMark)) input.remove_prefix(ByteOrderMark.size());
    std::size_t at = 0;
    // Moves on at each line feed, inside quotes too, so a CRLF counts once and a fault names the
    // physical line.
    std::size_t line = 1;
    // Where a line end begins at `at` (CRLF or LF), its length; 0 for none.
    const auto lineEnd = [&input](std::size_t i) -> std::size_t {
        if (i < input.size() && input[i] == '\n') return 1;
        if (i + 1 < input.size() && input[i] == '\r' && input[i + 1] == '\n') return 2;
        return 0;
    };
    while (at < input.size()) {
        CsvRecord record;
        record.line = line;
        for (;;) {  // one field, then what follows it
            std::string field;
            // `at` is inside the input here: the outer loop has checked it for a record's first
            // field, the test after a comma for the later ones.
            if (input[at] == '"') {
                // `line` moves on with line feeds inside the quotes, but a missing closing quote
                // is reported where the field opened.
                const std::size_t openedOn = line;
                ++at;
                for (;;) {
                    if (at == input.size()) {
                        reading.error = onLine(openedOn, "a quoted field that does not end");
                        return reading;
                    }
                    const char c = input[at++];
                    if (c == '"') {
                        if (at < input.size() && input[at] == '"') {
                            field += '"';
                            ++at;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (at < input.size() && input[at] != ',' && lineEnd(at) == 0) {
                    reading.error = onLine(line, "text after the closing quote of a field");
                    return reading;
                }
            } else {
                // Stopping at any carriage return lets the test below refuse one without a line
                // feed, for which lineEnd gives 0.
                while (at < input.size() && input[at] != ',' && input[at] != '\n' &&
                       input[at] != '\r') {
                    if (input[at] == '"') {
                        reading.error = onLine(
                            line, "a double quote inside a field that does not begin with one");
                        return reading;
                    }
                    field += input[at++];
                }
                if (at < input.size() && input[at] == '\r' && lineEnd(at) == 0) {
                    reading.error = onLine(line, "a carriage return that ends no line");
                    return reading;
                }
            }
            record.fields.push_back(std::move(field));
            if (at < input.size() && input[at] == ',') {
                ++at;
                // Without this test the next turn would read a byte past the end of the input.
                if (at == input.size()) {
                    record.fields.emplace_back();  // "a," ends in an empty field
                    break;
                }
                continue;
            }
            // Either the input is used up and the length is 0, or a line end of one or two bytes
            // stands here, so the outer loop always moves forward or ends.
            const std::size_t end = lineEnd(at);
            at += end;
            if (end != 0) ++line;
            break;
        }
        reading.records.push_back(std::move(record));
    }
    return reading;
}

}  // namespace zelk
