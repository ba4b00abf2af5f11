// The cell file while the game runs: the game writes ZELK.DAT in place, taking no lock, while
// zelkon waits for an answer or zelkfix repairs; our own programs lock the file around each
// read and write. A field write puts only the operator's fields onto the record as the file
// holds it at that moment; a lock that another holder keeps is waited for, then reported.
// The other writer is this test, writing into the file while a program waits on a screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/zelkon_screens.h"

namespace {

using e2e::answer;
using e2e::Editor;
using e2e::HeldLock;
using e2e::reachMenu;
using e2e::RecordSize;
using e2e::TempFolder;
using e2e::TerminalSession;
using e2e::withRecord;
using namespace e2e::cellLayout;

// A lock wait (5 s) and the report after it, with room for a busy machine.
constexpr int AfterTheLockWaitMs = 20000;

// Cell 3 of the fixture, every field set (texts filled up with spaces, no control byte).
std::string cell3() {
    std::string r = e2e::fullCellRecord();
    putText(r, Guard, "OFFICER KRUPKE");
    putText(r, Store, "CANTEEN");
    return r;
}

// Five records, record n numbered n, named "PERSON n" and with "GUEST n" its first other
// person, record 3 being cell3(). Expected bytes are records changed at the layout's named
// offsets, not records run through the program's encoder.
std::string fixture() {
    std::string bytes;
    for (int n = 1; n <= 5; ++n) {
        std::string r = e2e::personRecord(n);
        putText(r, OtherPerson1, "GUEST " + std::to_string(n));
        bytes += n == 3 ? cell3() : r;
    }
    return bytes;
}

// How the other writer behaves: the game takes no lock; our own programs do.
enum class Writer { Game, Locking };

// Writes record n of ZELK.DAT in place, as the game does when a player moves.
void writeRecordInPlace(const TempFolder& folder, int n, const std::string& record, Writer writer) {
    const int fd = open(folder.file("ZELK.DAT").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (writer == Writer::Locking) {
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
    }
    EXPECT_EQ(pwrite(fd, record.data(), record.size(), (n - 1) * RecordSize),
              static_cast<ssize_t>(RecordSize));
    close(fd);  // releases the lock
}

// ---- zelkon ----

// On to the field question of cell 3 in edit mode.
void reachFieldQuestion(TerminalSession& term) {
    reachMenu(term, "1");
    answer(term, "2", "ENTER THE CELL BLOCK");
    answer(term, "3", "EDIT WHICH FIELD");
}

// On to the money prompt of cell 3 in edit mode.
void reachMoneyPrompt(TerminalSession& term) {
    reachFieldQuestion(term);
    answer(term, "5", "NEW MONEY?");
}

// Says no to editing more and quits from the maintenance menu.
void quitEditor(TerminalSession& term) {
    answer(term, "N", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
}

// One field pass of cell 3 with another writer changing the record before the last answer.
struct LiveEdit {
    const char* name;
    Writer writer;
    std::function<void(std::string&)> meanwhile;  // what the other writer puts into cell 3
    const char* field;
    std::vector<std::pair<const char*, const char*>> prompts;  // {shown text, answer}
    std::function<void(std::string&)> operatorFields;          // what the operator's answers set
};

TEST(LiveCells, FieldWriteKeepsWhatWasWrittenMeanwhile) {
    const auto newcomer = [](std::string& r) { putText(r, OtherPerson2, "THE DUTCHMAN"); };
    const auto money250 = [](std::string& r) { putInteger(r, Money, 250); };
    const LiveEdit cases[] = {
        {"a new other person, the money edited",
         Writer::Game,
         newcomer,
         "5",
         {{"NEW MONEY?", "250"}},
         money250},
        {"the same, the writer taking the lock",
         Writer::Locking,
         newcomer,
         "5",
         {{"NEW MONEY?", "250"}},
         money250},
        {"both changed the money: the operator's value",
         Writer::Game,
         [](std::string& r) {
             putInteger(r, Money, 1000);
             putText(r, LastPerson, "THE DUTCHMAN");
         },
         "5",
         {{"NEW MONEY?", "250"}},
         money250},
        {"line 7 answered: all three persons are the operator's",
         Writer::Game,
         [](std::string& r) {
             putText(r, OtherPerson2, "NEWBIE");
             putInteger(r, Money, 1000);
         },
         "7",
         {{"NEW OTHER PERSON #1?", "LEFTY"},
          {"NEW OTHER PERSON #2?", ""},
          {"NEW OTHER PERSON #3?", "MOUSE"}},
         [](std::string& r) {
             putText(r, OtherPerson1, "LEFTY");
             putText(r, OtherPerson2, "");
             putText(r, OtherPerson3, "MOUSE");
         }},
        {"line 2 answered unchanged: all four paths are the operator's",
         Writer::Game,
         [](std::string& r) {
             putInteger(r, Path3, 99);
             putInteger(r, Weapon, 7);
         },
         "2",
         {{"NEW PATH1", "12"}, {"NEW PATH2", "13"}, {"NEW PATH3", "0"}, {"NEW PATH4", "-1"}},
         [](std::string& r) {
             putInteger(r, Path1, 12);
             putInteger(r, Path2, 13);
             putInteger(r, Path3, 0);
             putInteger(r, Path4, -1);
         }},
        {"the cell number answered, the last person moved",
         Writer::Locking,
         [](std::string& r) { putText(r, LastPerson, "THE DUTCHMAN"); },
         "15",
         {{"NEW CELLBLOCK # (BE CAREFUL!):", "7"}},
         [](std::string& r) { putInteger(r, CellNumber, 7); }},
        {"an answer naming no field undoes nothing",
         Writer::Game,
         [](std::string& r) {
             putText(r, OtherPerson1, "THE DUTCHMAN");
             putInteger(r, GuardCount, 9);
         },
         "16",
         {},
         [](std::string&) {}},
        {"an empty answer, the writer taking the lock",
         Writer::Locking,
         newcomer,
         "",
         {},
         [](std::string&) {}},
    };
    for (const LiveEdit& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(fixture());
        TerminalSession& term = *editor.term;
        reachFieldQuestion(term);
        std::string onDisk = cell3();
        c.meanwhile(onDisk);
        if (c.prompts.empty()) writeRecordInPlace(editor.folder, 3, onDisk, c.writer);
        term.typeLine(c.field);
        for (std::size_t i = 0; i < c.prompts.size(); ++i) {
            ASSERT_TRUE(term.waitForPrompt([&] {
                return term.screenText().find(c.prompts[i].first) != std::string::npos;
            })) << term.screenText();
            if (i + 1 == c.prompts.size()) writeRecordInPlace(editor.folder, 3, onDisk, c.writer);
            term.typeLine(c.prompts[i].second);
        }
        ASSERT_TRUE(term.waitForPrompt([&] {
            return term.screenText().find("DO YOU WISH TO EDIT MORE") != std::string::npos;
        })) << term.screenText();
        std::string expected = onDisk;
        c.operatorFields(expected);
        EXPECT_EQ(editor.folder.read("ZELK.DAT"), withRecord(editor.original, 3, expected));
        quitEditor(term);
        EXPECT_EQ(editor.folder.read("ZELK.DAT"), withRecord(editor.original, 3, expected));
    }
}

TEST(LiveCells, EditingMoreShowsTheRecordAsWritten) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMoneyPrompt(term);
    std::string moved = cell3();
    putText(moved, OtherPerson2, "THE DUTCHMAN");
    putText(moved, LastPerson, "THE DUTCHMAN");
    writeRecordInPlace(editor.folder, 3, moved, Writer::Game);
    answer(term, "250", "DO YOU WISH TO EDIT MORE");
    answer(term, "Y", "EDIT WHICH FIELD");
    const std::vector<std::string> shown = {
        "",
        "",
        "        CELL # 3",
        "",
        "        1.   LAST PERSON HERE: THE DUTCHMAN",
        "        2.   PATH(S) =  12, 13, 0,-1",
        "        3.   WEAPON  =  4",
        "        4.   GUARD   = OFFICER KRUPKE",
        "        5.   MONEY   =  250",
        "        6.   STORE   = CANTEEN",
        "        7.   OTHERS IN CELL = SLICK WILLIE, THE DUTCHMAN, MOUSE",
        "        8.   BOMB IN CELL = YES",
        "        9.   WHO PLACED THE BOMB : MAD MAX",
        "       10.   PRISON INDUSTRY: LAUNDRY",
        "       11.   OWNER OF INDUSTRY: BIG SAL",
        "       12.   # OF INMATES GUARDING CELL :  5",
        "       13.   WHO GUARDS BELONG TO: ROCKY",
        "       14.   GANG INMATE GUARDS BELONG TO:  2",
        "       15.   CELL BLOCK NUMBER :  3",
        "",
        "         EDIT WHICH FIELD (1 - 6) =>",
    };
    for (std::size_t row = 0; row < shown.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(term.line(static_cast<int>(row)), shown[row]);
    }
    // The next pass starts from the record written, not from the one first shown.
    answer(term, "3", "NEW WEAPON?");
    answer(term, "9", "DO YOU WISH TO EDIT MORE");
    quitEditor(term);
    putInteger(moved, Money, 250);
    putInteger(moved, Weapon, 9);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), withRecord(editor.original, 3, moved));
}

TEST(LiveCells, TwoEditorsOnOneCellKeepBothFields) {
    Editor first(fixture());
    TerminalSession second(e2e::zelkonPath(), first.folder.path);
    reachFieldQuestion(*first.term);
    reachFieldQuestion(second);
    answer(*first.term, "5", "NEW MONEY?");
    answer(second, "3", "NEW WEAPON?");
    answer(*first.term, "250", "DO YOU WISH TO EDIT MORE");
    answer(second, "9", "DO YOU WISH TO EDIT MORE");
    quitEditor(*first.term);
    quitEditor(second);
    std::string both = cell3();
    putInteger(both, Money, 250);
    putInteger(both, Weapon, 9);
    EXPECT_EQ(first.folder.read("ZELK.DAT"), withRecord(first.original, 3, both));
}

TEST(LiveCells, ClearingWhileTheValuePromptWaitsIsNotUndone) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMoneyPrompt(term);
    const e2e::PipeResult fix = e2e::runPiped(e2e::zelkfixPath(), editor.folder.path, "1\nY\n");
    ASSERT_EQ(fix.exitCode, 0) << fix.out << fix.err;
    const std::string cleared = e2e::changedUpTo(editor.original, 500, e2e::clearedRecord);
    ASSERT_EQ(editor.folder.read("ZELK.DAT"), cleared);
    answer(term, "250", "DO YOU WISH TO EDIT MORE");
    quitEditor(term);
    std::string expected = cell3();
    putText(expected, OtherPerson1, "");
    putText(expected, OtherPerson3, "");
    putInteger(expected, Money, 250);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), withRecord(cleared, 3, expected));
}

TEST(LiveCells, WriteWaitsForTheLockAndMergesWhatItsHolderWrote) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMoneyPrompt(term);
    std::string moved = cell3();
    putText(moved, OtherPerson2, "THE DUTCHMAN");
    {
        // The answer comes while another program holds the lock and writes the record:
        // whether zelkon reaches its lock before or after the release, nothing is lost.
        HeldLock held(editor.folder, "ZELK.DAT");
        term.typeLine("250");
        writeRecordInPlace(editor.folder, 3, moved, Writer::Game);  // the holder's write
    }
    ASSERT_TRUE(term.waitForPrompt(
        [&] { return term.screenText().find("DO YOU WISH TO EDIT MORE") != std::string::npos; },
        AfterTheLockWaitMs))
        << term.screenText();
    quitEditor(term);
    putInteger(moved, Money, 250);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), withRecord(editor.original, 3, moved));
}

// The fatal report of a lock that another program kept for the whole wait.
const char* const ZelkonLockReport = "Permission denied in module ZELKON   at address 2000:0070";

TEST(LiveCells, LockKeptThroughTheWaitEndsTheFieldWriteWithTheReport) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMoneyPrompt(term);
    HeldLock held(editor.folder, "ZELK.DAT");
    answer(term, "250", "Hit any key to return to system", AfterTheLockWaitMs);
    const int row = term.cursorRow();
    EXPECT_EQ(term.line(row - 4), "         NEW MONEY? 250");
    EXPECT_EQ(term.line(row - 3), "");
    EXPECT_EQ(term.line(row - 2), ZelkonLockReport);
    EXPECT_EQ(term.line(row - 1), "");
    EXPECT_EQ(term.line(row), "Hit any key to return to system");
    term.type("x");
    EXPECT_EQ(term.waitExit(), 255);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

TEST(LiveCells, LockKeptThroughTheWaitEndsTheReadForEditingWithTheReport) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "2", "ENTER THE CELL BLOCK");
    HeldLock held(editor.folder, "ZELK.DAT");
    answer(term, "3", "Hit any key to return to system", AfterTheLockWaitMs);
    const int row = term.cursorRow();
    EXPECT_EQ(term.line(row - 4), " ==> ? 3");
    EXPECT_EQ(term.line(row - 2), ZelkonLockReport);
    EXPECT_EQ(term.screenText().find("CELL #"), std::string::npos) << term.screenText();
    term.type("x");
    EXPECT_EQ(term.waitExit(), 255);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

TEST(LiveCells, ViewingTakesNoLock) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    HeldLock held(editor.folder, "ZELK.DAT");
    answer(term, "1", "ENTER THE CELL BLOCK");
    answer(term, "3", "<PRESS ENTER TO CONTINUE>");
    EXPECT_NE(term.screenText().find("        7.   OTHERS IN CELL = SLICK WILLIE, , MOUSE\n"),
              std::string::npos)
        << term.screenText();
    answer(term, "", "ENTER THE CELL BLOCK");
    answer(term, "0", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

TEST(LiveCells, CellFileReplacedWhileEditingTakesTheWrite) {
    Editor editor(fixture());
    TerminalSession& term = *editor.term;
    reachMoneyPrompt(term);
    // Another file is renamed over ZELK.DAT: the name leads to it now, and so does the write.
    std::string other = cell3();
    putText(other, LastPerson, "FROM THE NEW FILE");
    const std::string replacement = withRecord(editor.original, 3, other);
    editor.folder.write("ZELK.NEW", replacement);
    ASSERT_EQ(
        std::rename(editor.folder.file("ZELK.NEW").c_str(), editor.folder.file("ZELK.DAT").c_str()),
        0);
    answer(term, "250", "DO YOU WISH TO EDIT MORE");
    quitEditor(term);
    putInteger(other, Money, 250);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), withRecord(editor.original, 3, other));
    // Kept as it was before the run's first write: the file that had the name then.
    EXPECT_EQ(editor.folder.names(), (std::vector<std::string>{"ZELK.DAT", "ZELK.DAT.bak"}));
    EXPECT_EQ(editor.folder.read("ZELK.DAT.bak"), replacement);
}

// ---- zelkfix ----

struct Repair {
    const char* name;
    const char* choice;        // on the repair menu
    const char* shown;         // the end of the next screen's prompt
    const char* confirmation;  // its answer
    const char* lastLine;      // the line printed before the pass
    std::string (*change)(std::string, int);
    int records;
};

const Repair Repairs[] = {
    {"clearing", "1", "(Y OR N)?", "Y", "                      FIXING ZELK.DAT FILE ......",
     e2e::clearedRecord, 500},
    {"renumbering", "4", "=> ?", "2", "                        ( WORKING! BE PATIENT!)",
     e2e::renumberedRecord, 500},
};

TEST(LiveCells, RepairWithTheLockKeptThroughTheWaitEndsWithTheReport) {
    for (const Repair& repair : Repairs) {
        SCOPED_TRACE(repair.name);
        TempFolder game;
        const std::string original = fixture();
        game.write("ZELK.DAT", original);
        HeldLock held(game, "ZELK.DAT");
        const e2e::PipeResult run = e2e::runPiped(
            e2e::zelkfixPath(), game.path,
            std::string(repair.choice) + "\n" + repair.confirmation + "\n", {}, AfterTheLockWaitMs);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string(repair.lastLine) +
                               "\n\nPermission denied in module ZELKFIX  at address 2000:0070\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(game.read("ZELK.DAT"), original);
    }
}

TEST(LiveCells, RepairWaitingForTheLockRepairsWhatItsHolderWrote) {
    for (const Repair& repair : Repairs) {
        SCOPED_TRACE(repair.name);
        TempFolder game;
        const std::string original = fixture();
        game.write("ZELK.DAT", original);
        std::string moved = cell3();
        putInteger(moved, CellNumber, 33);
        putText(moved, OtherPerson2, "THE DUTCHMAN");
        const std::string written = withRecord(original, 3, moved);
        {
            HeldLock held(game, "ZELK.DAT");
            TerminalSession fix(e2e::zelkfixPath(), game.path);
            ASSERT_TRUE(fix.waitForText("WHICH?")) << fix.screenText();
            fix.typeLine(repair.choice);
            ASSERT_TRUE(fix.waitForPrompt([&] {
                return fix.screenText().find(repair.shown) != std::string::npos;
            })) << fix.screenText();
            fix.typeLine(repair.confirmation);
            const std::string_view last(repair.lastLine);
            ASSERT_TRUE(fix.waitForText(last.substr(last.find_first_not_of(' '))))
                << fix.screenText();
            // The pass cannot have begun: the holder's write is one it repairs.
            writeRecordInPlace(game, 3, moved, Writer::Game);
            held.release();
            ASSERT_TRUE(fix.waitForText("!!!!", AfterTheLockWaitMs)) << fix.screenText();
            EXPECT_EQ(fix.waitExit(), 0);
        }
        EXPECT_EQ(game.read("ZELK.DAT"), e2e::changedUpTo(written, repair.records, repair.change));
    }
}

}  // namespace
