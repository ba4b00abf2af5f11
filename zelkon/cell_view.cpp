// The cell view screen: asks for a cell number and shows that cell's fifteen fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/input/checked_values.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkon/cell_lines.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// A line's values after its label: numbers by number-to-text, texts with every byte (or
// without their trailing spaces where the line trims), joined by the line's separator.
std::string lineValues(const CellLine& line, const CellRecordBytes& bytes) {
    std::string values;
    for (const LineField& shown : line.fields) {
        if (shown.field == nullptr) break;
        if (&shown != line.fields.data()) values += line.separator;
        const CellField& field = *shown.field;
        if (field.kind == FieldKind::Number) {
            values += integerToText(fieldNumber(bytes, field));
        } else if (line.trimmed) {
            values += trimRight(fieldText(bytes, field));
        } else {
            values += fieldText(bytes, field);
        }
    }
    return values;
}

// Asks for a cell number and gives its record number. Gives 0, with the cell file closed, when
// the operator goes back to the maintenance menu (0, empty, or a number out of range).
std::int32_t askCellNumber(CellFile& cells, float gameSize) {
    printText(" ENTER THE CELL BLOCK TO VIEW (1 TO ");
    printText(trimLeft(trimRight(singleToText(gameSize))));
    printLine(")");
    const auto typed = static_cast<float>(
        numericPromptedInput(" ==> ", PromptStyle::WithQuestionMark, NumberKind::Single));
    if (typed == 0) {
        cells.close();
        return 0;
    }
    // A number at most 0.5 would round to record 0, which does not exist.
    if (!(typed > 0.5f) || !(typed < gameSize + 1)) {
        printLine("");
        printLine(" NOT A PROPER SELECTION!");
        cells.close();
        return 0;
    }
    return roundToRecordNumberOrFail(typed);
}

void pauseAfterView() {
    printLine("");
    printLine("");
    promptedInput("                <PRESS ENTER TO CONTINUE>", PromptStyle::Plain);
    clearScreen();
}

}  // namespace

void showCellRecord(const CellRecord& r) {
    const CellRecordBytes bytes = encodeCellRecord(r);
    printLine("");
    printLine("");
    printLine("        CELL #" + integerToText(r.cellNumber));
    printLine("");
    for (const CellLine& line : CellLines)
        printLine(std::string(line.label) + lineValues(line, bytes));
}

void runCellView(CellFile& cells, float gameSize, CellEditorMode mode) {
    for (;;) {
        const std::int32_t recordNumber = askCellNumber(cells, gameSize);
        if (recordNumber == 0) return;
        if (mode == CellEditorMode::View) {
            CellRecord record;
            // Viewing takes no lock.
            if (FileFailure f = cells.readRecord(recordNumber, record)) failWith(f);
            showCellRecord(record);
            pauseAfterView();
            continue;  // the cell file stays open for the next cell
        }
        // Edit mode: one cell, shown again after every pass while the operator wants more.
        CellRecord record = readCellForEditing(cells, recordNumber);
        do {
            showCellRecord(record);
        } while (editCurrentCell(cells, record, recordNumber));
        return;
    }
}

}  // namespace zelk
