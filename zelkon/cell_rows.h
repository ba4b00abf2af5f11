// The cells and players of the files as rows for scripts: the export's JSON Lines and CSV, the
// change lines of --set and --import, and the import's reading of rows back into checked field
// values. Pure: the files are read and written by zelkon/scripted_commands.cpp.
//
// A row of a cell holds `cell` (its position in ZELK.DAT, from 1) and the twenty fields of the
// record's table under their names, in file order. Numbers are the 16-bit values; texts lose
// their trailing spaces and every other byte is its code page 437 character (byte 0 U+0000), so
// that a row read back gives the record's bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_record.h"
#include "common/files/field_values.h"
#include "common/files/roster.h"

namespace zelk {

enum class RowFormat {
    JsonLines,  // one JSON object a line, its members in the table's order
    Csv,        // RFC 4180, a header row of the same keys first
};

// ---- export ----

// The CSV header of the cells' rows; nothing for JSON Lines.
void appendCellHeader(std::string& out, RowFormat format);
// Appends one row per whole record of `records` (its length a multiple of CellRecordSize), the
// first being cell `firstCell`.
void appendCellRows(std::string& out, std::string_view records, std::size_t firstCell,
                    RowFormat format);
// The JSON line of one record, by the JSON library: the form that appendCellRows makes directly.
void appendCellJsonLineByLibrary(std::string& out, std::size_t cell, const CellRecordBytes& bytes);

// The keys of a player's row: `player` (its number, from 1), `name`, `lastPlayed`, `field3` to
// `field10`, `realName`.
inline constexpr std::string_view PlayerKeys[] = {"player", "name",   "lastPlayed", "field3",
                                                  "field4", "field5", "field6",     "field7",
                                                  "field8", "field9", "field10",    "realName"};

// The CSV header of the players' rows (nothing for JSON Lines), then every entry of the
// roster, its fields as the field reading found them.
void appendPlayerRows(std::string& out, const Roster& roster, RowFormat format);

// A field's text as the rows show it: without its trailing spaces, as UTF-8.
std::string shownField(const CellRecordBytes& bytes, const CellField& field);

// ---- changes ----

// New values of fields of one cell, checked: each field given holds its new bytes in `values`
// (the rest of `values` is of no account).
struct CellEdit {
    std::size_t line = 0;  // of the input, from 1 (an import's)
    std::int64_t cell = 0;
    CellRecordBytes values{};
    std::uint32_t given = 0;  // bit i: CellFields[i] is given
    bool gives(std::size_t field) const { return (given >> field & 1) != 0; }
};

// Appends "cell N FIELD: OLD -> NEW\n" for every field whose bytes differ between the two
// records, in the record's field order; texts as JSON strings of what the rows show, numbers
// bare. Returns how many lines it added.
std::size_t appendChangeLines(std::string& out, std::size_t cell, const CellRecordBytes& before,
                              const CellRecordBytes& after);

// Puts the edit's fields onto the record's bytes.
void applyEdit(CellRecordBytes& bytes, const CellEdit& edit);

// The FIELD=VALUE operands of --set, each value checked (checkFieldValue). `refusal` is empty
// when all of them were taken; it names the operand otherwise, and `usage` tells an operand
// that is no FIELD=VALUE at all (a usage error) from a field unknown, given twice or refused.
struct SetOperands {
    CellEdit edit;
    std::string refusal;
    bool usage = false;
};
SetOperands readSetOperands(std::span<const std::string_view> operands);

// ---- import ----

// Every row of an import, or the first fault: "line N: ..." naming the field where there is
// one. Refused: input that is not JSON Lines or CSV as readJsonLines and readCsv take them, an
// unknown key, a value that is not what its field takes (in JSON Lines a number field takes a
// JSON integer and a text field a JSON string; in CSV both take text), a row without a cell,
// a cell that is no whole number, one given twice, and a CSV row of another number of fields
// than its header. Blank lines are skipped.
struct ImportReading {
    std::vector<CellEdit> edits;
    std::string error;
};
ImportReading readImport(std::string_view input, RowFormat format);

// The refusal of the first row whose cell a cell file of `records` whole records does not
// have ("line 3: no cell 1001: ZELK.DAT has 1000 cells"), or "" when every cell is there.
std::string cellsOutside(const ImportReading& reading, std::size_t records);

// A whole number as a command line or a row gives a cell or a player: an optional sign and
// decimal digits, nothing else (false otherwise). Beyond 2^62 either way it is taken as 2^62,
// which no file reaches.
bool readWholeNumber(std::string_view text, std::int64_t& number);

// "no cell 1001: ZELK.DAT has 1000 cells" (1 cell, no cells).
std::string noSuchCell(std::int64_t cell, std::size_t records);

}  // namespace zelk
