// JSON Lines rows, for exports and imports: one JSON object a line, whose members are JSON
// integers or JSON strings, in a fixed order. Written and read through nlohmann/json; the
// JSON string of a field's code page 437 bytes also has a direct form, which a fuzz target
// holds to the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelk {

// A member of a row to write: its key and a number or a UTF-8 text.
struct JsonOutMember {
    std::string_view key;
    std::variant<std::int64_t, std::string_view> value;
};

// Appends the row as a JSON object on one line ended by "\n", its members in the order given.
// Texts keep their characters beyond ASCII; '"', '\' and the control characters are escaped as
// JSON requires (U+0000 as \u0000). A byte of a text that is not UTF-8 is written as U+FFFD.
void appendJsonLine(std::string& out, std::span<const JsonOutMember> members);

// A member of a report's JSON object: true or false, or a list of UTF-8 texts.
struct JsonReportMember {
    std::string_view key;
    std::variant<bool, std::span<const std::string>> value;
};

// Appends the members as one JSON object, indented by two spaces a level, ended by "\n".
void appendJsonReport(std::string& out, std::span<const JsonReportMember> members);

// Appends the JSON string of code page 437 bytes: what appendJsonLine writes for the text
// utf8FromCp437(bytes) gives, made directly from the bytes.
void appendCp437JsonString(std::string& out, std::string_view bytes);

// The JSON string of UTF-8 text with every character beyond ASCII escaped too (\u00e9), so that
// it can be shown in a message on any terminal; a byte that is not UTF-8 is U+FFFD.
std::string asciiJsonString(std::string_view utf8);

// A member of a row read: a JSON integer, as its decimal digits (after '-' when negative, so
// that one too large for 64 bits is still told apart), or a JSON string, as UTF-8 text.
enum class JsonValueKind { Number, Text };
struct JsonInMember {
    std::string key;
    JsonValueKind kind = JsonValueKind::Text;
    std::string value;
};

struct JsonRow {
    std::size_t line = 0;               // from 1
    std::vector<JsonInMember> members;  // in the order of the line
};

// What a reading found: the rows, or the first fault as "line N: ...", naming the key where
// there is one.
struct JsonReading {
    std::vector<JsonRow> rows;
    std::string error;  // empty: read
};

// Reads one line (without its line end) as a row. Refused: anything but one JSON object (with
// the place and the parser's reason when it is no JSON), a key given twice, a value that is a
// number with a fraction or an exponent, an object or an array, true, false or null.
// A line of the plain form that exports write (readPlainJsonRow) is read directly; any other
// by the library (readJsonRowByLibrary).
JsonReading readJsonRow(std::string_view line, std::size_t lineNumber);
// The same reading, always by the library.
JsonReading readJsonRowByLibrary(std::string_view line, std::size_t lineNumber);
// The direct reading of a row of the plain form: one object of members with distinct keys, each
// a JSON string (well-formed UTF-8, any escape but a surrogate's \u) or a JSON integer of at
// most 18 digits, blanks between the tokens. True with `members` filled when the line is such a
// row, which the library reads to the same members; false for any other line (nothing said of
// it: the library reads or refuses it).
bool readPlainJsonRow(std::string_view line, std::vector<JsonInMember>& members);

// Reads JSON Lines: a row a line, lines ended by LF or CRLF (the last one may lack it), empty
// lines skipped. Stops at the first line that is refused.
JsonReading readJsonLines(std::string_view input);
// The same, each row handed to `take` as soon as it is read, which returns "" to go on or why
// it refuses the row. Returns the first refusal (a line's or `take`'s), or "".
std::string forEachJsonRow(std::string_view input,
                           const std::function<std::string(const JsonRow&)>& take);

}  // namespace zelk
