// The cell view screen: asks for a cell number and shows that cell's fifteen fields.
#include <string>
#include <string_view>

#include "common/input/checked_values.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkon/zelkon.h"

namespace zelk {

CellRecord currentRecord;
float typedCellNumber = 0;

namespace {

template <std::size_t N>
std::string_view allBytes(const std::array<char, N>& field) {
    return std::string_view(field.data(), N);
}

// Asks for a cell number. Returns false, with every file closed, when the operator goes
// back to the maintenance menu (0, empty, or a number out of range).
bool askCellNumber() {
    printText(" ENTER THE CELL BLOCK TO VIEW (1 TO ");
    printText(trimLeft(trimRight(singleToText(gameSize))));
    printLine(")");
    typedCellNumber = static_cast<float>(
        numericPromptedInput(" ==> ", PromptStyle::WithQuestionMark, NumberKind::Single));
    if (typedCellNumber == 0) {
        closeAll();
        return false;
    }
    // A number at most 0.5 would round to record 0, which does not exist.
    if (!(typedCellNumber > 0.5f) || !(typedCellNumber < gameSize + 1)) {
        printLine("");
        printLine(" NOT A PROPER SELECTION!");
        closeAll();
        return false;
    }
    return true;
}

void pauseAfterView() {
    printLine("");
    printLine("");
    promptedInput("                <PRESS ENTER TO CONTINUE>", PromptStyle::Plain);
    clearScreen();
}

}  // namespace

void showCurrentRecord() {
    const CellRecord& r = currentRecord;
    printLine("");
    printLine("");
    printLine("        CELL #" + integerToText(r.cellNumber));
    printLine("");

    std::string line = "        1.   LAST PERSON HERE: ";
    printLine(line.append(allBytes(r.lastPerson)));
    printLine("        2.   PATH(S) = " + integerToText(r.path1) + "," + integerToText(r.path2) +
              "," + integerToText(r.path3) + "," + integerToText(r.path4));
    printLine("        3.   WEAPON  = " + integerToText(r.weapon));
    line = "        4.   GUARD   = ";
    printLine(line.append(allBytes(r.guard)));
    printLine("        5.   MONEY   = " + integerToText(r.money));
    line = "        6.   STORE   = ";
    printLine(line.append(allBytes(r.store)));
    printLine("        7.   OTHERS IN CELL = " + trimRight(allBytes(r.otherPerson1)) + ", " +
              trimRight(allBytes(r.otherPerson2)) + ", " + trimRight(allBytes(r.otherPerson3)));
    line = "        8.   BOMB IN CELL = ";
    printLine(line.append(allBytes(r.bombInCell)));
    line = "        9.   WHO PLACED THE BOMB : ";
    printLine(line.append(allBytes(r.bombOwner)));
    line = "       10.   PRISON INDUSTRY: ";
    printLine(line.append(allBytes(r.prisonIndustry)));
    line = "       11.   OWNER OF INDUSTRY: ";
    printLine(line.append(allBytes(r.industryOwner)));
    printLine("       12.   # OF INMATES GUARDING CELL : " + integerToText(r.guardCount));
    line = "       13.   WHO GUARDS BELONG TO: ";
    printLine(line.append(allBytes(r.guardOwner)));
    printLine("       14.   GANG INMATE GUARDS BELONG TO: " + integerToText(r.guardGang));
    printLine("       15.   CELL BLOCK NUMBER : " + integerToText(r.cellNumber));
}

void runCellView() {
    for (;;) {
        if (!askCellNumber()) return;
        const std::int32_t n = roundToRecordNumberOrFail(typedCellNumber);
        if (cellEditorMode == CellEditorMode::View) {
            currentRecord = CellFile::readRecord(n);  // viewing takes no lock
            showCurrentRecord();
            pauseAfterView();
            continue;  // the cell file stays open for the next cell
        }
        // Edit mode: one cell, shown again after every pass while the operator wants more.
        currentRecord = readCellForEditing(n);
        do {
            showCurrentRecord();
        } while (editCurrentCell());
        return;
    }
}

}  // namespace zelk
