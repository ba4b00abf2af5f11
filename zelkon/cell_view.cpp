// The cell view screen: asks for a cell number and shows that cell's fifteen fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/input/checked_values.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// A text field as it stands in the record, every byte of it.
template <std::size_t N>
std::string allBytes(const std::array<char, N>& field) {
    return std::string(field.data(), N);
}

// The same without its trailing spaces.
template <std::size_t N>
std::string trimmed(const std::array<char, N>& field) {
    return trimRight(std::string_view(field.data(), N));
}

// Asks for a cell number and gives its record number. Gives 0, with every file closed, when
// the operator goes back to the maintenance menu (0, empty, or a number out of range).
std::int32_t askCellNumber(float gameSize) {
    printText(" ENTER THE CELL BLOCK TO VIEW (1 TO ");
    printText(trimLeft(trimRight(singleToText(gameSize))));
    printLine(")");
    const auto typed = static_cast<float>(
        numericPromptedInput(" ==> ", PromptStyle::WithQuestionMark, NumberKind::Single));
    if (typed == 0) {
        closeAll();
        return 0;
    }
    // A number at most 0.5 would round to record 0, which does not exist.
    if (!(typed > 0.5f) || !(typed < gameSize + 1)) {
        printLine("");
        printLine(" NOT A PROPER SELECTION!");
        closeAll();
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
    printLine("");
    printLine("");
    printLine("        CELL #" + integerToText(r.cellNumber));
    printLine("");
    printLine("        1.   LAST PERSON HERE: " + allBytes(r.lastPerson));
    printLine("        2.   PATH(S) = " + integerToText(r.path1) + "," + integerToText(r.path2) +
              "," + integerToText(r.path3) + "," + integerToText(r.path4));
    printLine("        3.   WEAPON  = " + integerToText(r.weapon));
    printLine("        4.   GUARD   = " + allBytes(r.guard));
    printLine("        5.   MONEY   = " + integerToText(r.money));
    printLine("        6.   STORE   = " + allBytes(r.store));
    printLine("        7.   OTHERS IN CELL = " + trimmed(r.otherPerson1) + ", " +
              trimmed(r.otherPerson2) + ", " + trimmed(r.otherPerson3));
    printLine("        8.   BOMB IN CELL = " + allBytes(r.bombInCell));
    printLine("        9.   WHO PLACED THE BOMB : " + allBytes(r.bombOwner));
    printLine("       10.   PRISON INDUSTRY: " + allBytes(r.prisonIndustry));
    printLine("       11.   OWNER OF INDUSTRY: " + allBytes(r.industryOwner));
    printLine("       12.   # OF INMATES GUARDING CELL : " + integerToText(r.guardCount));
    printLine("       13.   WHO GUARDS BELONG TO: " + allBytes(r.guardOwner));
    printLine("       14.   GANG INMATE GUARDS BELONG TO: " + integerToText(r.guardGang));
    printLine("       15.   CELL BLOCK NUMBER : " + integerToText(r.cellNumber));
}

void runCellView(float gameSize, CellEditorMode mode) {
    for (;;) {
        const std::int32_t recordNumber = askCellNumber(gameSize);
        if (recordNumber == 0) return;
        if (mode == CellEditorMode::View) {
            showCellRecord(CellFile::readRecord(recordNumber));  // viewing takes no lock
            pauseAfterView();
            continue;  // the cell file stays open for the next cell
        }
        // Edit mode: one cell, shown again after every pass while the operator wants more.
        CellRecord record = readCellForEditing(recordNumber);
        do {
            showCellRecord(record);
        } while (editCurrentCell(record, recordNumber));
        return;
    }
}

}  // namespace zelk
