// Rows of cells and players: written for the export, read back for the import, and the change
// lines that say what a change did.
#include "zelkon/cell_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <variant>

#include "common/exchange/csv.h"
#include "common/exchange/json_rows.h"
#include "common/values/code_page_437.h"

namespace zelk {

namespace {

// The key of a row's position in the cell file.
constexpr std::string_view CellKey = "cell";

// The bytes of a text field without its trailing spaces.
std::string_view trimmedField(const CellRecordBytes& bytes, const CellField& field) {
    // A view into the record's own bytes, so it must not outlive them. A field of nothing but
    // spaces comes out empty.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()) + field.offset, field.width);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

void appendNumber(std::string& out, std::int64_t number) {
    // The longest 64-bit value, with its minus sign, takes 20 characters, so to_chars can't run
    // out of room here and its error code needs no check.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

std::string numberText(std::int64_t number) {
    std::string text;
    appendNumber(text, number);
    return text;
}

// Counts `i` from 0 and checks no bounds: the caller keeps `i` below the number of whole records.
// The reference points into `records` and lives only as long as that buffer.
const CellRecordBytes& recordAt(std::string_view records, std::size_t i) {
    return *reinterpret_cast<const CellRecordBytes*>(records.data() + i * CellRecordSize);
}

// `,"key":` for every field, and `{"cell":` before the first: the fixed text of a JSON row
// before each value, made once.
struct JsonRowKeys {
    std::array<std::string, CellFields.size() + 1> before;
    // Slot 0 belongs to the cell number, so field i finds its text at slot i + 1. Names go in
    // unescaped, so a field name must hold nothing that JSON would escape.
    JsonRowKeys() {
        before[0] = "{\"" + std::string(CellKey) + "\":";
        for (std::size_t i = 0; i < CellFields.size(); ++i)
            before[i + 1] = ",\"" + std::string(CellFields[i].name) + "\":";
    }
};

void appendJsonRow(std::string& out, std::size_t cell, const CellRecordBytes& bytes) {
    // Built on the first call and shared by every later row, which spares the string building for
    // each record.
    static const JsonRowKeys keys;
    out += keys.before[0];
    appendNumber(out, static_cast<std::int64_t>(cell));
    for (std::size_t i = 0; i < CellFields.size(); ++i) {
        const CellField& field = CellFields[i];
        out += keys.before[i + 1];
        if (field.kind == FieldKind::Number) {
            appendNumber(out, fieldNumber(bytes, field));
        } else {
            appendCp437JsonString(out, trimmedField(bytes, field));
        }
    }
    out += "}\n";
}

void appendCsvRow(std::string& out, std::size_t cell, const CellRecordBytes& bytes) {
    // Owns the converted texts while `fields` below only views them, so it has to stay alive and
    // unchanged until the record is appended.
    std::array<std::string, CellFields.size() + 1> texts;
    texts[0] = numberText(static_cast<std::int64_t>(cell));
    for (std::size_t i = 0; i < CellFields.size(); ++i) {
        const CellField& field = CellFields[i];
        texts[i + 1] = field.kind == FieldKind::Number ? numberText(fieldNumber(bytes, field))
                                                       : shownField(bytes, field);
    }
    const std::vector<std::string_view> fields(texts.begin(), texts.end());
    appendCsvRecord(out, fields);
}

// ---- reading rows back ----

std::string onLine(std::size_t line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// One member of a row: its key, its value as text, and whether it was a JSON integer (CSV
// values count as either).
struct RowMember {
    std::string_view key;
    std::string_view value;
    enum class Kind { Number, Text, Either } kind;
};

// Takes the value of one field into the edit; the refusal (naming the field), or "".
std::string takeValue(std::size_t i, std::string_view text, CellEdit& edit) {
    const CellField& field = CellFields[i];
    // Comes before the value check, so a repeated field is reported as repeated even when its
    // second value is bad too. The edit is touched only after both checks pass.
    if (edit.gives(i)) return std::string(field.name) + " given twice";
    const FieldValue value = checkFieldValue(field, text);
    if (!value.refusal.empty()) return value.refusal;
    putFieldValue(edit.values, field, value);
    // One bit per field in a 32-bit mask: field 0 sets 1, field 3 sets 8. The table can't grow
    // beyond 32 fields without a wider `given`.
    edit.given |= std::uint32_t{1} << i;
    return "";
}

// Reads one row's members into an edit; the refusal, or "".
std::string readRow(std::span<const RowMember> members, std::size_t line, CellEdit& edit) {
    edit.line = line;
    bool hasCell = false;
    std::size_t next = 0;  // the field after the last one: an export's rows name them in order
    for (const RowMember& member : members) {
        if (member.key == CellKey) {
            // In JSON Lines a quoted "12" is refused here, while a CSV 12 passes because its kind
            // is Either. The number goes straight into the edit.
            if (member.kind == RowMember::Kind::Text || !readWholeNumber(member.value, edit.cell))
                return onLine(line,
                              "cell: " + asciiJsonString(member.value) + " is not a cell number");
            hasCell = true;
            continue;
        }
        // Tries the expected field first and searches by name only on a miss, so keys in any order
        // work and those in table order skip the search. After the last field `next` equals the
        // table's size, hence the bound test before the name is read.
        const std::size_t i = next < CellFields.size() && CellFields[next].name == member.key
                                  ? next
                                  : cellFieldIndex(member.key);
        if (i == CellFields.size())
            return onLine(line, "unknown key " + asciiJsonString(member.key));
        next = i + 1;
        const CellField& field = CellFields[i];
        // Refuses when exactly one of the two, member and field, is a number. It must happen here
        // because takeValue sees only text and couldn't tell 12 from "12".
        if (member.kind != RowMember::Kind::Either &&
            (member.kind == RowMember::Kind::Number) != (field.kind == FieldKind::Number)) {
            return onLine(line, std::string(field.name) + ": " +
                                    (field.kind == FieldKind::Number
                                         ? "a number field takes a JSON integer, not a text"
                                         : "a text field takes a JSON string, not a number"));
        }
        if (std::string refused = takeValue(i, member.value, edit); !refused.empty())
            return onLine(line, refused);
    }
    // Judged after the loop, since `cell` may stand anywhere in the row.
    if (!hasCell) return onLine(line, "no \"cell\": the row names no cell");
    return "";
}

void readJsonImport(std::string_view input, ImportReading& reading) {
    std::vector<RowMember> members;
    reading.error = forEachJsonRow(input, [&](const JsonRow& row) {
        members.clear();
        for (const JsonInMember& member : row.members) {
            members.push_back({member.key, member.value,
                               member.kind == JsonValueKind::Number ? RowMember::Kind::Number
                                                                    : RowMember::Kind::Text});
        }
        // The edit joins the list before its row is checked, so a refused row leaves a half-filled
        // entry behind; readImport clears the list whenever an error is set. The reference is used
        // only within this call, before another emplace_back can move the elements.
        CellEdit& edit = reading.edits.emplace_back();
        return readRow(members, row.line, edit);
    });
}

void readCsvImport(std::string_view input, ImportReading& reading) {
    const CsvReading csv = readCsv(input);
    if (!csv.error.empty()) {
        reading.error = csv.error;
        return;
    }
    // An empty line reads as a record with one empty field.
    const auto blank = [](const CsvRecord& record) {
        return record.fields.size() == 1 && record.fields[0].empty();
    };
    auto record = std::ranges::find_if_not(csv.records, blank);
    // Input without any non-blank record is no error: it gives no edits.
    if (record == csv.records.end()) return;
    const CsvRecord& header = *record;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        // Searches only the fields before the i-th; finding none returns the end of that range,
        // which means no duplicate. Checking the header up front names its own line, covers `cell`
        // as well as the fields, and works even when no rows follow.
        if (std::find(header.fields.begin(), header.fields.begin() + static_cast<std::ptrdiff_t>(i),
                      header.fields[i]) != header.fields.begin() + static_cast<std::ptrdiff_t>(i)) {
            reading.error =
                onLine(header.line, "key " + asciiJsonString(header.fields[i]) + " given twice");
            return;
        }
    }
    std::vector<RowMember> members;
    for (++record; record != csv.records.end(); ++record) {
        if (blank(*record)) continue;
        // Keeps the pairing loop below within bounds, as it indexes the row by the header's
        // positions.
        if (record->fields.size() != header.fields.size()) {
            reading.error = onLine(record->line, std::to_string(record->fields.size()) +
                                                     " fields, and the header has " +
                                                     std::to_string(header.fields.size()));
            return;
        }
        members.clear();
        for (std::size_t i = 0; i < header.fields.size(); ++i)
            members.push_back({header.fields[i], record->fields[i], RowMember::Kind::Either});
        // The members only view the header and row texts held by `csv`; the edit stores the values
        // as record bytes, so it can outlive them.
        CellEdit edit;
        reading.error = readRow(members, record->line, edit);
        if (!reading.error.empty()) return;
        reading.edits.push_back(edit);
    }
}

}  // namespace

bool readWholeNumber(std::string_view text, std::int64_t& number) {
    const bool negative = text.starts_with('-');
    // Drops one sign at most: "+-5" fails on the second sign, and "-" alone fails as empty. On
    // failure `number` is left as it was.
    const std::string_view digits = negative || text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    constexpr std::uint64_t Largest = std::uint64_t{1} << 62;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        // Testing before multiplying keeps the arithmetic from overflowing. For
        // 4611686018427387909 the first 18 digits equal Largest / 10, so the last step still
        // multiplies and min then cuts the result to 2^62, which ends in 904. Once the limit is
        // reached, further digits leave it there.
        magnitude = magnitude > Largest / 10
                        ? Largest
                        : std::min(magnitude * 10 + static_cast<unsigned>(c - '0'), Largest);
    }
    // The limit of 2^62 fits a signed 64-bit number, so both the cast and the negation are exact.
    number =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// ---- export ----

std::string shownField(const CellRecordBytes& bytes, const CellField& field) {
    return utf8FromCp437(trimmedField(bytes, field));
}

void appendCellHeader(std::string& out, RowFormat format) {
    if (format != RowFormat::Csv) return;
    // The order here must stay that of appendCsvRow, cell number first and then the table's
    // fields, because values match their keys by position alone.
    std::vector<std::string_view> keys = {CellKey};
    for (const CellField& field : CellFields) keys.push_back(field.name);
    appendCsvRecord(out, keys);
}

void appendCellRows(std::string& out, std::string_view records, std::size_t firstCell,
                    RowFormat format) {
    const std::size_t count = records.size() / CellRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        if (format == RowFormat::JsonLines) {
            appendJsonRow(out, firstCell + i, recordAt(records, i));
        } else {
            appendCsvRow(out, firstCell + i, recordAt(records, i));
        }
    }
}

void appendCellJsonLineByLibrary(std::string& out, std::size_t cell, const CellRecordBytes& bytes) {
    // Sized in full before the loop because `members` holds views into these strings. Growing it
    // on the way could move short strings and leave the earlier views dangling.
    std::vector<std::string> texts(CellFields.size());
    std::vector<JsonOutMember> members = {{CellKey, static_cast<std::int64_t>(cell)}};
    for (std::size_t i = 0; i < CellFields.size(); ++i) {
        const CellField& field = CellFields[i];
        if (field.kind == FieldKind::Number) {
            members.push_back({field.name, std::int64_t{fieldNumber(bytes, field)}});
        } else {
            texts[i] = shownField(bytes, field);
            members.push_back({field.name, std::string_view(texts[i])});
        }
    }
    appendJsonLine(out, members);
}

void appendPlayerRows(std::string& out, const Roster& roster, RowFormat format) {
    if (format == RowFormat::Csv) appendCsvRecord(out, PlayerKeys);
    // Reused for each player; every slot is assigned anew before the row is written.
    std::array<std::string, std::size(PlayerKeys)> texts;
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        const PlayerEntry entry = entryAt(roster, k);
        texts[0] = numberText(static_cast<std::int64_t>(k));
        texts[1] = utf8FromCp437(entry.playerName);
        texts[2] = utf8FromCp437(entry.lastPlayed);
        // The first carried field lands in slot 3 under `field3`, the eighth in slot 10 under
        // `field10`. More than eight would run into the real name's slot.
        for (std::size_t i = 0; i < entry.carried.size(); ++i)
            texts[3 + i] = utf8FromCp437(entry.carried[i]);
        texts[11] = utf8FromCp437(entry.realName);
        if (format == RowFormat::Csv) {
            const std::vector<std::string_view> fields(texts.begin(), texts.end());
            appendCsvRecord(out, fields);
            continue;
        }
        // The JSON row takes the number itself rather than texts[0], so `player` comes out as a
        // bare integer.
        std::vector<JsonOutMember> members = {{PlayerKeys[0], static_cast<std::int64_t>(k)}};
        for (std::size_t i = 1; i < texts.size(); ++i)
            members.push_back({PlayerKeys[i], std::string_view(texts[i])});
        appendJsonLine(out, members);
    }
}

// ---- changes ----

std::size_t appendChangeLines(std::string& out, std::size_t cell, const CellRecordBytes& before,
                              const CellRecordBytes& after) {
    std::size_t lines = 0;
    for (const CellField& field : CellFields) {
        // Compares raw bytes at the same offset and width, so unchanged fields are never decoded.
        if (std::equal(before.begin() + field.offset, before.begin() + field.offset + field.width,
                       after.begin() + field.offset))
            continue;
        out += "cell ";
        appendNumber(out, static_cast<std::int64_t>(cell));
        out += ' ';
        out += field.name;
        out += ": ";
        if (field.kind == FieldKind::Number) {
            appendNumber(out, fieldNumber(before, field));
            out += " -> ";
            appendNumber(out, fieldNumber(after, field));
        } else {
            // The quotes keep an emptied or newly filled field readable, as in: cell 12
            // otherPerson1: "" -> "X".
            appendCp437JsonString(out, trimmedField(before, field));
            out += " -> ";
            appendCp437JsonString(out, trimmedField(after, field));
        }
        out += '\n';
        ++lines;
    }
    return lines;
}

void applyEdit(CellRecordBytes& bytes, const CellEdit& edit) {
    // Copies field by field because `values` starts as zeros: copying it whole would wipe every
    // field that wasn't given. The edit's cell number isn't looked at, so the caller must pass the
    // right record.
    for (std::size_t i = 0; i < CellFields.size(); ++i)
        if (edit.gives(i)) copyField(edit.values, bytes, CellFields[i]);
}

SetOperands readSetOperands(std::span<const std::string_view> operands) {
    SetOperands set;
    for (const std::string_view operand : operands) {
        // Splits at the first equals sign, so a value may contain more of them: otherPerson1=A=B
        // gives the value A=B.
        const std::size_t equals = operand.find('=');
        if (equals == std::string_view::npos) {
            set.refusal = "not FIELD=VALUE: " + asciiJsonString(operand);
            set.usage = true;
            return set;
        }
        const std::string_view name = operand.substr(0, equals);
        const std::size_t i = cellFieldIndex(name);
        if (i == CellFields.size()) {
            set.refusal = "no field " + asciiJsonString(name) + " in a cell";
            return set;
        }
        // All operands share one edit, which is how a field named twice is noticed. After a
        // refusal the edit still holds the operands taken before it, so `refusal` must be looked
        // at first. The edit's cell stays 0 here.
        set.refusal = takeValue(i, operand.substr(equals + 1), set.edit);
        if (!set.refusal.empty()) return set;
    }
    return set;
}

// ---- import ----

ImportReading readImport(std::string_view input, RowFormat format) {
    ImportReading reading;
    if (format == RowFormat::JsonLines) {
        readJsonImport(input, reading);
    } else {
        readCsvImport(input, reading);
    }
    if (!reading.error.empty()) {
        // An import is taken whole or not at all: rows read before the fault are dropped too.
        reading.edits.clear();
        return reading;
    }
    // A cell given twice: the first row that names a cell named before it.
    std::unordered_map<std::int64_t, std::size_t> lineOf;
    lineOf.reserve(reading.edits.size());
    for (const CellEdit& edit : reading.edits) {
        const auto [at, added] = lineOf.try_emplace(edit.cell, edit.line);
        if (added) continue;
        reading.error =
            onLine(edit.line, "cell " + numberText(edit.cell) + " given twice (first on line " +
                                  std::to_string(at->second) + ")");
        // Clearing destroys the edit the loop is standing on, so the message is built before it
        // and the loop must end right after.
        reading.edits.clear();
        break;
    }
    return reading;
}

std::string noSuchCell(std::int64_t cell, std::size_t records) {
    return "no cell " + numberText(cell) + ": ZELK.DAT has " +
           (records == 0   ? std::string("no cells")
            : records == 1 ? std::string("1 cell")
                           : std::to_string(records) + " cells");
}

std::string cellsOutside(const ImportReading& reading, std::size_t records) {
    for (const CellEdit& edit : reading.edits) {
        // Valid cells run from 1 to `records`, so an empty file refuses every row. Testing for
        // below 1 first means only positive numbers reach the unsigned cast.
        if (edit.cell < 1 || static_cast<std::uint64_t>(edit.cell) > records)
            return onLine(edit.line, noSuchCell(edit.cell, records));
    }
    return "";
}

}  // namespace zelk
