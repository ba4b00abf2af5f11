// JSON Lines rows through nlohmann/json: ordered_json keeps the members in the order given, and
// its SAX interface sees every key and value of a line as it is read, before anything is built.
#include "common/exchange/json_rows.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "common/values/code_page_437.h"
#include "common/values/escaped_text.h"
#include "common/values/utf8.h"

namespace zelk {

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the value on one line. The replace handler puts U+FFFD for bytes that are
// not UTF-8, where the library's default is to throw.
std::string dumped(const Json& value, bool asciiOnly) {
    return value.dump(-1, ' ', asciiOnly, Json::error_handler_t::replace);
}

// The escape of a character below U+0020, as nlohmann/json writes it.
void appendControlEscape(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    switch (c) {
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
    }
}

std::string onLine(std::size_t line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// A JSON integer's token: '-' and digits only (nlohmann/json hands one beyond 64 bits over as a
// floating-point number, with its token).
bool integerToken(std::string_view token) {
    // A lone "-" leaves nothing and is no integer; "1.0" and "1e3" fail on the point and the
    // letter.
    if (token.starts_with('-')) token.remove_prefix(1);
    return !token.empty() &&
           std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; });
}

// Sees one line's JSON as nlohmann/json reads it, and stops at the first thing a row may not
// hold.
struct RowReader {
    std::size_t line;
    // This and `error` refer to the caller's objects. After a refusal the members read so far are
    // still there, so the caller must not use them.
    std::vector<JsonInMember>& members;
    std::string& error;
    // 0 before the object opens and after it closes, 1 inside it. It goes no higher, since
    // start_object and start_array refuse nesting.
    int depth = 0;
    std::string currentKey = {};

    // Returning false from a SAX event makes the library stop parsing, so the first fault is the
    // one kept.
    bool refuse(const std::string& what) {
        error = onLine(line, what);
        return false;
    }
    std::string keyNamed() const { return "key " + asciiJsonString(currentKey); }
    bool value(JsonValueKind kind, std::string text) {
        // A value met at depth 0 is the whole JSON text, such as a line holding just 5.
        if (depth == 0) return refuse("not a JSON object");
        members.push_back({currentKey, kind, std::move(text)});
        return true;
    }
    bool neither(std::string_view what) {
        if (depth == 0) return refuse("not a JSON object");
        return refuse(keyNamed() + ": " + std::string(what) + " is neither a number nor a text");
    }

    bool null() { return neither("null"); }
    bool boolean(bool b) { return neither(b ? "true" : "false"); }
    // The library calls this for integers with a minus sign and number_unsigned for the others.
    // Formatting the number again turns -0 into 0, which PlainRow::integer matches.
    bool number_integer(Json::number_integer_t n) {
        return value(JsonValueKind::Number, std::to_string(n));
    }
    bool number_unsigned(Json::number_unsigned_t n) {
        return value(JsonValueKind::Number, std::to_string(n));
    }
    // The floating-point value is ignored because it may be rounded; the token keeps the digits.
    // 99999999999999999999 is beyond 64 bits and is kept whole, while 1.5 and 1e3 are refused.
    bool number_float(Json::number_float_t, const std::string& token) {
        if (integerToken(token)) return value(JsonValueKind::Number, token);
        if (depth == 0) return refuse("not a JSON object");
        return refuse(keyNamed() + ": " + escapedText(token) + " is not an integer");
    }
    bool string(std::string& text) { return value(JsonValueKind::Text, text); }
    bool binary(Json::binary_t&) { return refuse("not a JSON object"); }  // not in JSON text
    bool start_object(std::size_t) {
        if (depth > 0) return refuse(keyNamed() + ": an object where a number or a text belongs");
        ++depth;
        return true;
    }
    bool key(std::string& name) {
        // A member is added only once its value is read, so `members` holds just the earlier keys
        // here. The scan also precedes the change of currentKey, which value() and the refusals
        // that follow rely on.
        for (const JsonInMember& member : members)
            if (member.key == name) return refuse("key " + asciiJsonString(name) + " given twice");
        currentKey = name;
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(std::size_t) {
        if (depth == 0) return refuse("not a JSON object");
        return refuse(keyNamed() + ": an array where a number or a text belongs");
    }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
        // "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error ...":
        // the column and the reason, escaped (the reason may quote bytes of the line).
        const std::string_view what = fault.what();
        const std::size_t column = what.find("column ");
        const std::size_t reason = what.find(": ", column == std::string_view::npos ? 0 : column);
        if (column == std::string_view::npos || reason == std::string_view::npos)
            return refuse("not JSON");
        // Built here and not through refuse, because the column goes between the line number and
        // the colon.
        error = "line " + std::to_string(line) + ", " +
                std::string(what.substr(column, reason - column)) + ": " +
                escapedText(what.substr(reason + 2));
        return false;
    }
};

}  // namespace

void appendJsonLine(std::string& out, std::span<const JsonOutMember> members) {
    Json row = Json::object();
    for (const JsonOutMember& member : members) {
        const std::string key(member.key);
        if (const auto* number = std::get_if<std::int64_t>(&member.value)) {
            // ordered_json adds a new key at the end, which keeps the given order. A key given
            // twice would keep its first place and take the later value.
            row[key] = *number;
        } else {
            row[key] = std::string(std::get<std::string_view>(member.value));
        }
    }
    out += dumped(row, false);
    out += '\n';
}

void appendJsonReport(std::string& out, std::span<const JsonReportMember> members) {
    Json report = Json::object();
    for (const JsonReportMember& member : members) {
        const std::string key(member.key);
        // The variant holds either a bool or a list, so what is not a bool is read as a list
        // below; an empty list is written as [].
        if (const bool* truth = std::get_if<bool>(&member.value)) {
            report[key] = *truth;
            continue;
        }
        Json list = Json::array();
        for (const std::string& text : std::get<std::span<const std::string>>(member.value))
            list.push_back(text);
        report[key] = std::move(list);
    }
    out += report.dump(2, ' ', false, Json::error_handler_t::replace);
    out += '\n';
}

// Must give the same bytes as the library's dump in appendJsonLine, so the choice of what to
// escape follows the library: the quote, the backslash and control characters, with characters
// beyond ASCII left as UTF-8.
void appendCp437JsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 32 && byte < 127) {
            out += c;
        } else if (byte == 0) {
            appendControlEscape(out, 0);  // the one byte whose character is a control
        } else {
            // Takes bytes 1 to 31, 127 and those from 128 up. They are written unescaped, as code
            // page 437 characters: byte 1 is a smiling face and not the control U+0001.
            appendUtf8(out, cp437Character(byte));
        }
    }
    out += '"';
}

std::string asciiJsonString(std::string_view utf8) {
    return dumped(Json(std::string(utf8)), true);
}

// ---- the plain form, read directly ----

namespace {

// The plain form's reader: the line and where it is in it.
struct PlainRow {
    std::string_view line;
    // After a failed read this may stand anywhere; readPlainJsonRow gives up on the whole line
    // then, so nothing is wound back.
    std::size_t at = 0;

    void skipBlanks() {
        while (at < line.size() &&
               (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || line[at] == '\n'))
            ++at;
    }
    bool take(char c) {
        // Blanks are passed even when the byte then differs. Once an opening quote is taken, `at`
        // stands on the string's first byte, so blanks inside the string are kept.
        skipBlanks();
        if (at >= line.size() || line[at] != c) return false;
        ++at;
        return true;
    }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // A string, after its opening quote.
    bool string(std::string& text) {
        text.clear();
        for (;;) {
            // The run of bytes that stand for themselves, at once.
            const std::size_t from = at;
            while (at < line.size()) {
                const auto c = static_cast<unsigned char>(line[at]);
                // Stops at the four kinds of byte that need a closer look: the closing quote, an
                // escape, a raw control character and the start of a longer UTF-8 sequence.
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++at;
            }
            text.append(line.substr(from, at - from));
            if (at >= line.size()) return false;
            const auto c = static_cast<unsigned char>(line[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                // The sequence is checked but copied as it stands. A malformed or cut-off one
                // sends the line to the library, which words the refusal.
                const Utf8Step step = decodeUtf8(line.substr(at));
                if (step.status != Utf8Step::Complete) return false;
                text.append(line.substr(at, step.length));
                at += step.length;
                continue;
            }
            if (++at >= line.size()) return false;  // the backslash
            switch (line[at++]) {
                case '"':
                    text += '"';
                    break;
                case '\\':
                    text += '\\';
                    break;
                case '/':
                    text += '/';
                    break;
                case 'b':
                    text += '\b';
                    break;
                case 'f':
                    text += '\f';
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'u': {
                    // Checked before the loop, which reads four digits without looking at the end
                    // again.
                    if (at + 4 > line.size()) return false;
                    char32_t cp = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hexDigit(line[at++]);
                        if (digit < 0) return false;
                        cp = cp * 16 + static_cast<char32_t>(digit);
                    }
                    // A character beyond U+FFFF is escaped as two such halves, which must be
                    // joined; this reader takes one escape at a time.
                    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // the library's pairs
                    appendUtf8(text, cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }
    // An integer of at most 18 digits, as the library hands it over ("-0" is 0).
    bool integer(std::string& digits) {
        const std::size_t from = at;
        if (at < line.size() && line[at] == '-') ++at;
        const std::size_t first = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        const std::size_t count = at - first;
        // 18 digits always fit in 64 signed bits, so the library would give the same digits back.
        // JSON forbids leading zeros: 0 passes, 007 does not.
        if (count == 0 || count > 18 || (count > 1 && line[first] == '0')) return false;
        if (at < line.size() && (line[at] == '.' || line[at] == 'e' || line[at] == 'E'))
            return false;
        digits.assign(line.substr(from, at - from));
        if (digits == "-0") digits = "0";
        return true;
    }
};

}  // namespace

bool readPlainJsonRow(std::string_view line, std::vector<JsonInMember>& members) {
    // clear() keeps the vector's storage, which forEachJsonRow reuses from line to line. On false,
    // `members` may hold part of the row.
    members.clear();
    PlainRow row{line};
    if (!row.take('{')) return false;
    // {} is a row without members. It is taken here because the loop below expects a key first,
    // which is also why a comma before the closing brace fails.
    if (row.take('}')) {
        row.skipBlanks();
        return row.at == line.size();
    }
    for (;;) {
        JsonInMember member;
        if (!row.take('"') || !row.string(member.key) || !row.take(':')) return false;
        // A key given twice: the library says so. The last byte tells most keys apart at once.
        for (const JsonInMember& before : members) {
            // Cheap tests come first, as each key is compared with all before it. back() must not
            // be called on an empty string; two empty keys count as equal.
            if (before.key.size() == member.key.size() &&
                (member.key.empty() || before.key.back() == member.key.back()) &&
                before.key == member.key)
                return false;
        }
        // integer() skips no blanks itself, and the test for a quote needs the value's first byte.
        row.skipBlanks();
        if (row.at < line.size() && line[row.at] == '"') {
            ++row.at;
            member.kind = JsonValueKind::Text;
            if (!row.string(member.value)) return false;
        } else {
            member.kind = JsonValueKind::Number;
            if (!row.integer(member.value)) return false;
        }
        members.push_back(std::move(member));
        if (row.take(',')) continue;
        if (!row.take('}')) return false;
        row.skipBlanks();
        // Anything but blanks after the closing brace makes this false, as the library's strict
        // parse also refuses it.
        return row.at == line.size();
    }
}

JsonReading readJsonRow(std::string_view line, std::size_t lineNumber) {
    JsonReading reading;
    JsonRow row;
    row.line = lineNumber;
    // False may leave members half filled; `row` is then dropped and the library reads the line
    // again from its start.
    if (readPlainJsonRow(line, row.members)) {
        reading.rows.push_back(std::move(row));
        return reading;
    }
    return readJsonRowByLibrary(line, lineNumber);
}

JsonReading readJsonRowByLibrary(std::string_view line, std::size_t lineNumber) {
    JsonReading reading;
    JsonRow row;
    row.line = lineNumber;
    RowReader reader{lineNumber, row.members, reading.error, 0, {}};
    // The last argument asks for strict parsing: text after the object is an error and not left
    // unread.
    const bool read = Json::sax_parse(line, &reader, Json::input_format_t::json, true);
    if (!read) {
        // A failed parse must not come back with an empty error, which callers take for success.
        if (reading.error.empty()) reading.error = onLine(lineNumber, "not JSON");
        return reading;
    }
    reading.rows.push_back(std::move(row));
    return reading;
}

std::string forEachJsonRow(std::string_view input,
                           const std::function<std::string(const JsonRow&)>& take) {
    JsonRow row;  // its members' room kept from line to line
    std::size_t lineNumber = 0;
    while (!input.empty()) {
        ++lineNumber;
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        // Without a line feed `end` is npos, and npos + 1 would wrap to 0 and leave the loop
        // running forever.
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        // Only a carriage return before a line feed is part of the line end. One at the end of an
        // unfinished last line stays, and both readers pass it as a blank after the object.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        row.line = lineNumber;
        if (!readPlainJsonRow(line, row.members)) {
            JsonReading one = readJsonRowByLibrary(line, lineNumber);
            if (!one.error.empty()) return std::move(one.error);
            // An empty error means exactly one row was read, so front() exists.
            row.members = std::move(one.rows.front().members);
        }
        // The refusal is passed on as `take` gave it, with no line number added. Rows handed over
        // earlier are not taken back, so a caller that needs all or nothing must undo them itself,
        // as readJsonLines does.
        if (std::string refused = take(row); !refused.empty()) return refused;
    }
    return "";
}

JsonReading readJsonLines(std::string_view input) {
    JsonReading reading;
    reading.error = forEachJsonRow(input, [&reading](const JsonRow& row) {
        // Copied, because forEachJsonRow fills the same row again for the next line.
        reading.rows.push_back(row);
        return std::string();
    });
    if (!reading.error.empty()) reading.rows.clear();
    return reading;
}

}  // namespace zelk
