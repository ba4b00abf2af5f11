// Cell field editing: change one field of the shown cell and write the record back.
//
// The game keeps writing ZELK.DAT while the operator types (players walk into the cell, pick
// up money), so the record on the screen may be old by the time an answer is in. At the
// write the record is read again under the lock and only the fields the operator answered
// are put onto it; everything else keeps what the file holds at that moment.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkon/cell_lines.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// The fields of the line that the field answer names ("1" to "15"); none for any other answer.
const CellLine* answeredLine(std::string_view answer) {
    for (std::size_t n = 1; n <= CellLines.size(); ++n)
        if (answer == std::to_string(n)) return &CellLines[n - 1];
    return nullptr;
}

// Asks for the new value of each field of the line in turn and stores each at once: a text by
// the rule of the fixed-width fields (cut, padded with spaces), a number as typed.
void editLine(const CellLine& line, CellRecordBytes& bytes) {
    for (const LineField& edited : line.fields) {
        if (edited.field == nullptr) break;
        const CellField& field = *edited.field;
        if (field.kind == FieldKind::Text) {
            std::string text(field.width, ' ');
            promptedInputField(edited.prompt, PromptStyle::Plain, text);
            setFieldText(bytes, field, text);
        } else {
            // A 16-bit answer comes back exactly, widened to double.
            setFieldNumber(bytes, field,
                           static_cast<std::int16_t>(numericPromptedInput(
                               edited.prompt, PromptStyle::Plain, NumberKind::Integer16)));
        }
    }
}

// Copies the fields of the line from the operator's record onto the record from the file.
void takeOperatorFields(const CellLine& line, const CellRecordBytes& from, CellRecordBytes& into) {
    for (const LineField& edited : line.fields) {
        if (edited.field == nullptr) break;
        copyField(from, into, *edited.field);
    }
}

}  // namespace

CellRecord readCellForEditing(CellFile& cells, std::int32_t n) {
    // What the screen shows so far is on it while the lock is waited for.
    flushOutput();
    if (FileFailure f = cells.lock()) failWith(f);
    CellRecord record;
    if (FileFailure f = cells.readRecord(n, record)) failWith(f);
    cells.unlock();
    return record;
}

bool editCurrentCell(CellFile& cells, CellRecord& record, std::int32_t recordNumber) {
    printLine("");
    // The prompt reads (1 - 6) as operators have always seen it; it takes 1 to 15.
    const std::string answer =
        promptedInput("         EDIT WHICH FIELD (1 - 6) => ", PromptStyle::Plain);
    const CellLine* line = answeredLine(answer);
    CellRecordBytes edited = encodeCellRecord(record);
    if (line != nullptr) editLine(*line, edited);
    // Always written back where it was read from, also when nothing changed: the record as
    // the file holds it now with the operator's fields on it. Where nobody else wrote, that
    // is the shown record with the answers, byte for byte.
    flushOutput();
    if (FileFailure f = cells.lock()) failWith(f);
    CellRecord onDisk;
    if (FileFailure f = cells.readRecord(recordNumber, onDisk)) failWith(f);
    CellRecordBytes written = encodeCellRecord(onDisk);
    if (line != nullptr) takeOperatorFields(*line, edited, written);
    record = decodeCellRecord(written);  // what "edit more" shows, and the next pass starts from
    if (FileFailure f = cells.writeRecord(recordNumber, record)) failWith(f);
    cells.unlock();
    printLine("");
    const std::string more = promptedInput("DO YOU WISH TO EDIT MORE IN THIS CELL? (Y/N) => ",
                                           PromptStyle::WithQuestionMark);
    if (toUpper(more) == "Y") {
        clearScreen();
        return true;
    }
    cells.close();
    return false;
}

}  // namespace zelk
