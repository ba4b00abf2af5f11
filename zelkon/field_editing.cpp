// Cell field editing: change one field of the shown cell and write the record back.
//
// The game keeps writing ZELK.DAT while the operator types (players walk into the cell, pick
// up money), so the record on the screen may be old by the time an answer is in. At the
// write the record is read again under the lock and only the fields the operator answered
// are put onto it; everything else keeps what the file holds at that moment.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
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
        if (answer == std::to_string(n)) return n;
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

// Copies the fields of `line` (all four paths for 2, all three other persons for 7) from the
// operator's record onto the record from the file; any other line copies nothing.
void takeOperatorFields(int line, const CellRecord& from, CellRecord& into) {
    switch (line) {
        case 1:
            into.lastPerson = from.lastPerson;
            break;
        case 2:
            into.path1 = from.path1;
            into.path2 = from.path2;
            into.path3 = from.path3;
            into.path4 = from.path4;
            break;
        case 3:
            into.weapon = from.weapon;
            break;
        case 4:
            into.guard = from.guard;
            break;
        case 5:
            into.money = from.money;
            break;
        case 6:
            into.store = from.store;
            break;
        case 7:
            into.otherPerson1 = from.otherPerson1;
            into.otherPerson2 = from.otherPerson2;
            into.otherPerson3 = from.otherPerson3;
            break;
        case 8:
            into.bombInCell = from.bombInCell;
            break;
        case 9:
            into.bombOwner = from.bombOwner;
            break;
        case 10:
            into.prisonIndustry = from.prisonIndustry;
            break;
        case 11:
            into.industryOwner = from.industryOwner;
            break;
        case 12:
            into.guardCount = from.guardCount;
            break;
        case 13:
            into.guardOwner = from.guardOwner;
            break;
        case 14:
            into.guardGang = from.guardGang;
            break;
        case 15:
            into.cellNumber = from.cellNumber;
            break;
        default:
            break;
    }
}

}  // namespace

CellRecord readCellForEditing(std::int32_t n) {
    // What the screen shows so far is on it while the lock is waited for.
    flushOutput();
    CellFile::lock();
    const CellRecord record = CellFile::readRecord(n);
    CellFile::unlock();
    return record;
}

bool editCurrentCell(CellRecord& record, std::int32_t recordNumber) {
    printLine("");
    // The prompt reads (1 - 6) as operators have always seen it; it takes 1 to 15.
    const std::string answer =
        promptedInput("         EDIT WHICH FIELD (1 - 6) => ", PromptStyle::Plain);
    const int line = fieldLine(answer);
    CellRecord edited = record;
    editField(line, edited);
    // Always written back where it was read from, also when nothing changed: the record as
    // the file holds it now with the operator's fields on it. Where nobody else wrote, that
    // is the shown record with the answers, byte for byte.
    flushOutput();
    CellFile::lock();
    CellRecord written = CellFile::readRecord(recordNumber);
    takeOperatorFields(line, edited, written);
    CellFile::writeRecord(recordNumber, written);
    CellFile::unlock();
    record = written;  // what "edit more" shows, and the next pass starts from
    printLine("");
    const std::string more = promptedInput("DO YOU WISH TO EDIT MORE IN THIS CELL? (Y/N) => ",
                                           PromptStyle::WithQuestionMark);
    if (toUpper(more) == "Y") {
        clearScreen();
        return true;
    }
    closeAll();
    return false;
}

}  // namespace zelk
