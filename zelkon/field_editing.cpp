// Cell field editing: change one field of the shown cell and write the record back.
#include <span>
#include <string>
#include <string_view>

#include "common/console/conversions.h"
#include "common/console/prompted_input.h"
#include "common/console/screen.h"
#include "common/console/text_file.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

void askText(std::string_view prompt, std::span<char> field) {
    promptedInputField(prompt, PromptStyle::Plain, field);
}

void askNumber(std::string_view prompt, std::int16_t& field) {
    // A 16-bit answer comes back exactly, widened to double.
    field = static_cast<std::int16_t>(
        numericPromptedInput(prompt, PromptStyle::Plain, NumberKind::Integer16));
}

// The field answers "1" to "15" by their line on the view screen; 0 for any other.
int fieldLine(std::string_view answer) {
    for (int n = 1; n <= 15; ++n)
        if (textEqual(answer, std::to_string(n))) return n;
    return 0;
}

// Asks for the new value or values of the field on `line` and stores each at once.
void editField(int line, CellRecord& r) {
    switch (line) {
        case 1:
            askText("         NEW LAST PERSON? ", r.lastPerson);
            break;
        case 2:
            askNumber("         NEW PATH1 ", r.path1);
            askNumber("         NEW PATH2 ", r.path2);
            askNumber("         NEW PATH3 ", r.path3);
            askNumber("         NEW PATH4 ", r.path4);
            break;
        case 3:
            askNumber("         NEW WEAPON? ", r.weapon);
            break;
        case 4:
            askText("         NEW GUARD? ", r.guard);
            break;
        case 5:
            askNumber("         NEW MONEY? ", r.money);
            break;
        case 6:
            askText("         NEW STORE? ", r.store);
            break;
        case 7:
            askText("         NEW OTHER PERSON #1? ", r.otherPerson1);
            askText("         NEW OTHER PERSON #2? ", r.otherPerson2);
            askText("         NEW OTHER PERSON #3? ", r.otherPerson3);
            break;
        case 8:
            askText("         BOMB IN CELL? ", r.bombInCell);
            break;
        case 9:
            askText("         WHO OWNS BOMB? ", r.bombOwner);
            break;
        case 10:
            askText("         PRISON INDUSTRY? ", r.prisonIndustry);
            break;
        case 11:
            askText("         OWNER OF INDUSTRY? ", r.industryOwner);
            break;
        case 12:
            askNumber("         # OF INMATES GUARDING CELL? ", r.guardCount);
            break;
        case 13:
            askText("         WHO OWNS THE GUARDS IN CELL? ", r.guardOwner);
            break;
        case 14:
            askNumber("         GANG INMATE GUARDS BELONG TO: ", r.guardGang);
            break;
        case 15:
            askNumber("         NEW CELLBLOCK # (BE CAREFUL!): ", r.cellNumber);
            break;
        default:  // an answer that names no field changes nothing
            break;
    }
}

}  // namespace

bool editCurrentCell() {
    printLine("");
    const std::string answer =
        promptedInput("         EDIT WHICH FIELD (1 - 6) => ", PromptStyle::Plain);
    editField(fieldLine(answer), currentRecord);
    // Always written back where it was read from, also when nothing changed.
    CellFile::writeRecord(roundToRecordNumber(typedCellNumber), currentRecord);
    printLine("");
    const std::string more = promptedInput("DO YOU WISH TO EDIT MORE IN THIS CELL? (Y/N) => ",
                                           PromptStyle::WithQuestionMark);
    if (textEqual(toUpper(more), "Y")) {
        clearScreen();
        return true;
    }
    closeAll();
    return false;
}

}  // namespace zelk
