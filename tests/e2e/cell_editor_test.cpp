// The cell editor of zelkon on a pseudo-terminal: its menus, the cell view and field
// editing, with the exact bytes of ZELK.DAT afterwards.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/zelkon_screens.h"

namespace {

using e2e::answer;
using e2e::Editor;
using e2e::reachCaution;
using e2e::reachMenu;
using e2e::TempFolder;
using e2e::TerminalSession;
using namespace e2e::cellLayout;

// The fixture cell file: 500 records, record n numbered n and named "PERSON n", except
// record 3 (fullCellRecord). Expected bytes are this file with bytes put at the layout's named
// offsets, not records run through the program's encoder.
std::string fixtureCells() {
    // The number of records matters to several tests: 500 records of 313 bytes make 156500 bytes,
    // so record 501 would begin exactly at the end of the file. Record 3 is the one with distinct
    // values in its fields, which lets a field shown or stored in the wrong place be noticed.
    std::string bytes;
    for (int n = 1; n <= 500; ++n) bytes += n == 3 ? e2e::fullCellRecord() : e2e::personRecord(n);
    return bytes;
}
// Built once, before the tests run, and constant, so a test cannot spoil it for the next. Tests
// compare the file on disk with the Editor's own `original`, or with `originalWith`, which applies
// a change to one record.
const std::string Fixture = fixtureCells();

// Prompts as the screen shows them (trailing blanks are not told apart from empty cells).
const char* const CautionPrompt = "                         <PRESS ENTER TO CONTINUE>";
// This constant holds no trailing blank, so the tests find the blank after a prompt through the
// cursor: FieldPrompt is 36 characters long and the cursor is expected in column 37.
const char* const MenuPrompt = "                                    =>";
const char* const FieldPrompt = "         EDIT WHICH FIELD (1 - 6) =>";

// Checks as many rows as there are entries and no more. An empty string therefore demands a blank
// row, and the tests end a list with one where nothing may follow. The checks do not stop at the
// first wrong row, and the trace names the screen row, counted from 0.
void expectLines(const TerminalSession& term, int firstRow, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(firstRow + i));
        EXPECT_EQ(term.line(firstRow + static_cast<int>(i)), lines[i]);
    }
}

// Record 3 as drawn, one entry a row: the heading, a blank row and the fifteen fields, 17 rows in
// all. EditingMoreShowsTheChangedRecord replaces entries by index, so the order counts. A number
// that is not negative has a blank where the minus sign would stand, hence ` 0,-1` in the paths.
const std::vector<std::string> FullCellLines = {
    "        CELL # 3",
    "",
    "        1.   LAST PERSON HERE: BRUNO THE BRUTE",
    "        2.   PATH(S) =  12, 13, 0,-1",
    "        3.   WEAPON  =  4",
    "        4.   GUARD   = OFFICER KRUPKE",
    "        5.   MONEY   = -250",
    "        6.   STORE   = ♥CANTEEN",
    "        7.   OTHERS IN CELL = SLICK WILLIE, , MOUSE",
    "        8.   BOMB IN CELL = YES",
    "        9.   WHO PLACED THE BOMB : MAD MAX",
    "       10.   PRISON INDUSTRY: LAUNDRY",
    "       11.   OWNER OF INDUSTRY: BIG SAL",
    "       12.   # OF INMATES GUARDING CELL :  5",
    "       13.   WHO GUARDS BELONG TO: ROCKY",
    "       14.   GANG INMATE GUARDS BELONG TO:  2",
    "       15.   CELL BLOCK NUMBER :  3",
};

// ---------------------------------------------------------------------------------------
// Caution screen, game-size screen, maintenance menu
// ---------------------------------------------------------------------------------------

TEST(CellEditorMenus, CautionGameSizeAndMaintenanceMenuScreens) {
    // The session belongs to the Editor, so `term` is valid only while `editor` lives. The
    // temporary folder and the expected bytes are reached through the same object.
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    reachCaution(term);
    expectLines(term, 0,
                {
                    "",
                    "                              ZELK EDITOR",
                    "                              -----------",
                    "",
                    "",
                    "                                CAUTION!!",
                    "",
                    "  THIS PROGRAM WILL ALLOW YOU TO VIEW OR ALTER THE PLAY AREA OF ZELK TAVOX.",
                    "  USE OF THIS PROGRAM CAN NEGATIVELY IMPACT ON THE GAME PLAY OF ZELK",
                    "  TAVOX!!.  I WOULD RECOMMEND NOT USING THIS UNLESS ABSOLUTLY NEEDED.  ALSO",
                    "  CAREFUL ADHERENCE TO THE INSTRUCTIONS THAT CAME WITH THE GAME IS NEEDED.",
                    "",
                    "",
                    "",
                    CautionPrompt,
                    "",
                });
    // Positions are row, then column, both from 0, and each names the first character of a text:
    // row 1, column 30 is the Z of the title. A text that moves needs its colour check moved too.
    EXPECT_EQ(term.foreground(1, 30), e2e::LightRed);
    EXPECT_EQ(term.foreground(5, 32), e2e::Yellow);
    EXPECT_EQ(term.foreground(7, 2), e2e::LightCyan);
    EXPECT_EQ(term.foreground(14, 25), e2e::LightBlue);
    EXPECT_EQ(term.background(14, 25), e2e::Black);
    EXPECT_EQ(term.cursorRow(), 14);
    // The prompt is 25 blanks and 25 characters, so the cursor stands right behind it in column
    // 50.
    EXPECT_EQ(term.cursorColumn(), 50);

    // This pause takes a whole line and pays no heed to what it says.
    answer(term, "ignored", "ZELK TAVOX VERSION");
    const std::vector<std::string> sizeScreen = {
        "",
        "",
        "",
        "",
        "",
        "                           ZELK TAVOX VERSION",
        "",
        "                          1. 500 CELL VERSION",
        "                          2. 1000 CELL VERSION",
        "                          ==>?",
        "",
    };
    expectLines(term, 0, sizeScreen);
    EXPECT_EQ(term.foreground(5, 27), e2e::LightBlue);
    EXPECT_EQ(term.foreground(7, 26), e2e::BrightWhite);
    EXPECT_EQ(term.cursorRow(), 9);
    // The prompt ends in column 29; one blank follows it, which puts the cursor in column 31.
    EXPECT_EQ(term.cursorColumn(), 31);

    // Each of these redraws the screen: the answer does not stay behind the prompt.
    for (const char* rejected : {"", "0", "3", "ABC", "1.5", "01", "2.0", "1X"}) {
        // The answer is compared as text, not as a number: `01` and `2.0` are refused although
        // their values are 1 and 2.
        SCOPED_TRACE(rejected);
        // The redrawn screen has the same text as the old one, so waiting for a text would succeed
        // at once on the stale screen. Counting the clears before typing gives the wait something
        // that only the redraw can change.
        const std::size_t clears = term.clears();
        term.typeLine(rejected);
        ASSERT_TRUE(term.waitForPrompt([&] { return term.clears() > clears; }))
            << term.screenText();
        expectLines(term, 0, sizeScreen);
        EXPECT_EQ(term.cursorRow(), 9);
        EXPECT_EQ(term.cursorColumn(), 31);
    }

    answer(term, "1", "ZELK MAINTENANCE MENU");
    expectLines(term, 0,
                {
                    "",
                    "",
                    "                            ZELK MAINTENANCE MENU",
                    "                            ---------------------",
                    "",
                    "                             1.  VIEW CELL BLOCK",
                    "                             2.  EDIT CELL BLOCK",
                    "                             3.  QUIT PROGRAM",
                    "",
                    MenuPrompt,
                    "",
                });
    // The menu line is padded with 21 blanks, which `line()` cannot show because it drops trailing
    // blanks. Only the raw output can prove them.
    EXPECT_NE(term.output().find("1.  VIEW CELL BLOCK" + std::string(21, ' ')), std::string::npos);
    EXPECT_EQ(term.foreground(2, 28), e2e::Yellow);
    EXPECT_EQ(term.cursorRow(), 9);
    EXPECT_EQ(term.cursorColumn(), 39);

    answer(term, "1", "ENTER THE CELL BLOCK");
    EXPECT_EQ(term.line(0), " ENTER THE CELL BLOCK TO VIEW (1 TO 500)");
    EXPECT_EQ(term.line(1), " ==> ?");
    EXPECT_EQ(term.cursorRow(), 1);
    EXPECT_EQ(term.cursorColumn(), 7);
    EXPECT_EQ(term.foreground(0, 1), e2e::Yellow);

    // Zero at the cell question is the way back to the menu, not an error; an empty answer does
    // the same in the next test.
    answer(term, "0", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    // The menu must still be on the screen after the program has ended.
    EXPECT_EQ(term.line(2), "                            ZELK MAINTENANCE MENU");  // not cleared
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

TEST(CellEditorMenus, OtherAnswersLeaveForTheMainMenuAndTheSizeCanChange) {
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    // Begins with the 1000 cell version, so that the range in the question can be seen to change
    // once the 500 cell version is chosen below.
    reachMenu(term, "2");
    answer(term, "1", "ENTER THE CELL BLOCK");
    EXPECT_EQ(term.line(0), " ENTER THE CELL BLOCK TO VIEW (1 TO 1000)");
    answer(term, "", "ZELK MAINTENANCE MENU");
    // Only 1, 2 and 3, typed exactly so, have a meaning in this menu; `1.0` leaves for the main
    // menu like the rest. Each round walks back in through the caution and size screens, so the
    // next answer again meets the maintenance menu.
    for (const char* leave : {"0", "4", "1.0", "Y", ""}) {
        SCOPED_TRACE(leave);
        answer(term, leave, "1. ZELK CELL EDITOR");
        answer(term, "1", "CAUTION!!");
        answer(term, "", "ZELK TAVOX VERSION");
        answer(term, "1", "ZELK MAINTENANCE MENU");
    }
    answer(term, "2", "ENTER THE CELL BLOCK");
    // The range is now 500, so the size comes from the latest pass through the size screen and not
    // from the first.
    EXPECT_EQ(term.line(0), " ENTER THE CELL BLOCK TO VIEW (1 TO 500)");
    answer(term, "", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
}

TEST(CellEditorMenus, MissingCellFileIsCreatedEmpty) {
    TempFolder folder;
    // The session is started directly on an empty folder, because an Editor would be given a cell
    // file to begin with.
    TerminalSession term(e2e::zelkonPath(), folder.path);
    reachMenu(term, "1");
    // Walking through the menus does not touch the disk. The file appears when the cell question
    // is reached, before a number has been typed.
    EXPECT_FALSE(folder.exists("ZELK.DAT"));
    answer(term, "1", "ENTER THE CELL BLOCK");
    EXPECT_TRUE(folder.exists("ZELK.DAT"));
    answer(term, "7", "<PRESS ENTER TO CONTINUE>");
    // Cell 7 is within the range, but the empty file has no such record, so it is shown as zero
    // bytes. The heading prints the number stored in the record, not the one typed, and so reads
    // 0.
    EXPECT_EQ(term.line(4), "        CELL # 0");
    answer(term, "", "ENTER THE CELL BLOCK");
    answer(term, "", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    // Viewing creates the file but writes no record into it.
    EXPECT_EQ(folder.read("ZELK.DAT"), "");
}

// ---------------------------------------------------------------------------------------
// Cell view
// ---------------------------------------------------------------------------------------

TEST(CellView, ShowsTheFifteenLinesAndPausesInViewMode) {
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "1", "ENTER THE CELL BLOCK");
    answer(term, "3", "<PRESS ENTER TO CONTINUE>");
    // The view is drawn below the question, which stays with its answer in rows 0 and 1. The
    // record takes rows 4 to 20, and the pause follows in row 23.
    expectLines(term, 0, {" ENTER THE CELL BLOCK TO VIEW (1 TO 500)", " ==> ? 3", "", ""});
    expectLines(term, 4, FullCellLines);
    expectLines(term, 21, {"", "", "                <PRESS ENTER TO CONTINUE>", ""});
    EXPECT_EQ(term.cursorRow(), 23);
    // 16 blanks and the 25 characters of the prompt give column 41.
    EXPECT_EQ(term.cursorColumn(), 41);
    EXPECT_EQ(term.foreground(6, 8), e2e::Yellow);

    // Enter clears the screen and asks again, with the file still open.
    answer(term, "", "ENTER THE CELL BLOCK");
    expectLines(term, 0, {" ENTER THE CELL BLOCK TO VIEW (1 TO 500)", " ==> ?", ""});
    answer(term, "", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

TEST(CellView, ZeroByteRecordBeyondTheEnd) {
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "1", "ENTER THE CELL BLOCK");
    // 500.7 rounds to record 501, which begins at byte 156500, the end of the file. It gets past
    // the range check, although 501 typed as such does not.
    answer(term, "500.7", "<PRESS ENTER TO CONTINUE>");
    // Line 7 is 124 characters long and runs on over the next screen line, so everything
    // after it sits one row lower.
    const std::string blanks(30, ' ');
    // The 124 characters are a label of 30, three names of 30 zero bytes drawn as blanks, and two
    // separators of 2. The first comma falls in column 60. The second name starts in column 62,
    // has 18 characters on this row and 12 on the next, so its comma is in column 12 there. Names
    // padded with blanks are shown without their padding, which is why record 3 fits on one row.
    expectLines(term, 4,
                {
                    "        CELL # 0",
                    "",
                    "        1.   LAST PERSON HERE:",
                    "        2.   PATH(S) =  0, 0, 0, 0",
                    "        3.   WEAPON  =  0",
                    "        4.   GUARD   =",
                    "        5.   MONEY   =  0",
                    "        6.   STORE   =",
                    "        7.   OTHERS IN CELL = " + blanks + ",",
                    std::string(12, ' ') + ",",
                    "        8.   BOMB IN CELL =",
                    "        9.   WHO PLACED THE BOMB :",
                    "       10.   PRISON INDUSTRY:",
                    "       11.   OWNER OF INDUSTRY:",
                    "       12.   # OF INMATES GUARDING CELL :  0",
                    "       13.   WHO GUARDS BELONG TO:",
                    "       14.   GANG INMATE GUARDS BELONG TO:  0",
                    "       15.   CELL BLOCK NUMBER :  0",
                    "",
                    "",
                    "                <PRESS ENTER TO CONTINUE>",
                });
    answer(term, "", "ENTER THE CELL BLOCK");
    answer(term, "0", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);  // reading never grows it
}

TEST(CellView, CellNumberAnswers) {
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    struct Case {
        const char* typed;
        const char* heading;  // the record shown, or nullptr for the way back to the menu
        bool improper;        // " NOT A PROPER SELECTION!" printed on the way back
    };
    // Fractions are rounded to the nearest whole number and halves to the even one: 1.5 and 2.5
    // both give record 2, and 0.5 gives 0. Only a plain 0 or an empty answer goes back silently;
    // 0.3 and 0.5 also come to 0 but bring the message.
    const Case cases[] = {
        {"1", "        CELL # 1", false},
        {"500", "        CELL # 500", false},
        {"1.5", "        CELL # 2", false},
        {"2.5", "        CELL # 2", false},
        {"0.7", "        CELL # 1", false},
        {"500.7", "        CELL # 0", false},
        {"501", nullptr, true},
        {"-3", nullptr, true},
        {"0.3", nullptr, true},
        {"0.5", nullptr, true},
        {"0", nullptr, false},
        {"", nullptr, false},
    };
    answer(term, "1", "ENTER THE CELL BLOCK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Earlier rounds leave the same message in the output, so the search has to begin where
        // this answer begins. Otherwise one refused number would make the later silent answers
        // appear to print it too.
        const std::size_t mark = term.output().size();
        if (c.heading) {
            answer(term, c.typed, "<PRESS ENTER TO CONTINUE>");
            EXPECT_EQ(term.line(4), c.heading);
            answer(term, "", "ENTER THE CELL BLOCK");
        } else {
            answer(term, c.typed, "ZELK MAINTENANCE MENU");
            // After the answer's line end, an empty line, then the message.
            const bool printed = term.output().find("\r\n\r\n NOT A PROPER SELECTION!\r\n", mark) !=
                                 std::string::npos;
            EXPECT_EQ(printed, c.improper);
            // Both branches end at the cell question, where the next case starts.
            answer(term, "1", "ENTER THE CELL BLOCK");
        }
    }
    // Text that is not a number is refused by the input itself, before the range is looked at.
    // Only the short prompt is repeated, not the question above it, and the screen is not cleared.
    answer(term, "ABC", "Redo from start");
    expectLines(term, 0,
                {" ENTER THE CELL BLOCK TO VIEW (1 TO 500)", " ==> ? ABC", "", "Redo from start",
                 " ==> ?"});
    answer(term, "0", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

// ---------------------------------------------------------------------------------------
// Field editing
// ---------------------------------------------------------------------------------------

// Edit mode on record 3: answer the field question, answer each prompt, say no to more.
struct EditCase {
    // Typed as it stands at the field question. The empty answer and others that name no field are
    // cases too; they have no prompts and change nothing.
    const char* field;
    // In the order they must appear. A refused answer is a step of its own: the next entry waits
    // for the refusal and gives the new answer.
    std::vector<std::pair<const char*, const char*>> prompts;  // {shown text, answer}
    // Puts the expected bytes into a copy of the record, so the expectation covers the whole file
    // and a stray byte in a neighbouring field or record fails the test.
    std::function<void(std::string&)> change;                  // on the record's 313 bytes
};

TEST(FieldEditing, EachKindOfFieldIsStoredAndWrittenBack) {
    // The first case keeps a bare pointer into this string, so it must be declared before `cases`
    // and outlive it.
    const std::string name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
    // The cases cover the odd inputs as well as the plain ones. A comma splits an answer into two
    // items, so SMITH, JOHN is refused until it is quoted. 40000 is above 32767, the most a 16-bit
    // integer holds. 2.5 is stored as 2. The 21 characters typed for the store lose their last
    // one, as the field holds 20.
    const EditCase cases[] = {
        {"1",
         {{"NEW LAST PERSON?", name35.c_str()}},
         [&](std::string& r) { putText(r, LastPerson, name35); }},
        {"1",
         {{"NEW LAST PERSON?", "SMITH, JOHN"}, {"Redo from start", "\"SMITH, JOHN\""}},
         [](std::string& r) { putText(r, LastPerson, "SMITH, JOHN"); }},
        {"2",
         {{"NEW PATH1", "5"}, {"NEW PATH2", "-6"}, {"NEW PATH3", "32767"}, {"NEW PATH4", ""}},
         [](std::string& r) {
             putInteger(r, Path1, 5);
             putInteger(r, Path2, -6);
             putInteger(r, Path3, 32767);
             // An empty answer to a number prompt stores 0; it does not keep the old value, which
             // was -1 here.
             putInteger(r, Path4, 0);
         }},
        {"3", {{"NEW WEAPON?", "9"}}, [](std::string& r) { putInteger(r, Weapon, 9); }},
        {"4",
         {{"NEW GUARD?", "SGT. HAMMOND"}},
         [](std::string& r) { putText(r, Guard, "SGT. HAMMOND"); }},
        {"5",
         {{"NEW MONEY?", "40000"}, {"Overflow", ""}},  // refused, then empty gives 0
         [](std::string& r) { putInteger(r, Money, 0); }},
        {"6",
         {{"NEW STORE?", "TWENTY-ONE CHARACTERS"}},
         [](std::string& r) { putText(r, Store, "TWENTY-ONE CHARACTER"); }},
        {"7",
         {{"NEW OTHER PERSON #1?", "LEFTY"},
          {"NEW OTHER PERSON #2?", ""},
          {"NEW OTHER PERSON #3?", "TINY"}},
         [](std::string& r) {
             // One field number asks for all three names in turn. There is no way shown to keep a
             // name: an empty answer stores an empty one.
             putText(r, OtherPerson1, "LEFTY");
             putText(r, OtherPerson2, "");
             putText(r, OtherPerson3, "TINY");
         }},
        {"8", {{"BOMB IN CELL?", "ABC"}}, [](std::string& r) { putText(r, BombInCell, "ABC"); }},
        {"9", {{"WHO OWNS BOMB?", "SHIV"}}, [](std::string& r) { putText(r, BombOwner, "SHIV"); }},
        {"10",
         {{"PRISON INDUSTRY?", "KITCHEN"}},
         [](std::string& r) { putText(r, PrisonIndustry, "KITCHEN"); }},
        {"11",
         {{"OWNER OF INDUSTRY?", "TINY"}},
         [](std::string& r) { putText(r, IndustryOwner, "TINY"); }},
        {"12",
         {{"# OF INMATES GUARDING CELL?", "-32768"}},
         [](std::string& r) { putInteger(r, GuardCount, -32768); }},
        {"13",
         {{"WHO OWNS THE GUARDS IN CELL?", ""}},
         [](std::string& r) { putText(r, GuardOwner, ""); }},
        {"14",
         {{"GANG INMATE GUARDS BELONG TO:", "2.5"}},
         [](std::string& r) { putInteger(r, GuardGang, 2); }},
        {"15",
         {{"NEW CELLBLOCK # (BE CAREFUL!):", "7"}},
         [](std::string& r) { putInteger(r, CellNumber, 7); }},
        {"", {}, [](std::string&) {}},
        {"01", {}, [](std::string&) {}},
        {"1.0", {}, [](std::string&) {}},
        {"16", {}, [](std::string&) {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string("field ") + c.field);
        // A new folder and program for each case, so that one edit cannot show up in the
        // expectation of the next.
        Editor editor(Fixture);
        TerminalSession& term = *editor.term;
        reachMenu(term, "1");
        answer(term, "2", "ENTER THE CELL BLOCK");
        answer(term, "3", "EDIT WHICH FIELD");
        // Edit mode draws the same 17 rows from row 4 as the view does, then one blank row, then
        // this prompt in place of the pause.
        EXPECT_EQ(term.line(22), FieldPrompt);
        // Typed without waiting for a fixed text, since what comes next depends on the case: a
        // prompt for a value, or at once the question about editing more.
        term.typeLine(c.field);
        for (const auto& [shown, typed] : c.prompts) {
            ASSERT_TRUE(term.waitForText(shown)) << term.screenText();
            term.typeLine(typed);
        }
        // The record has been written by the time this question appears, so the file may be read
        // only after this wait. Reading it sooner would race with the program.
        ASSERT_TRUE(term.waitForPrompt([&] {
            return term.screenText().find("DO YOU WISH TO EDIT MORE") != std::string::npos;
        })) << term.screenText();
        // On disk before the question is answered.
        EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.originalWith(3, c.change));
        // The file is compared again after the exit, to show that leaving the editor writes
        // nothing further.
        answer(term, "N", "ZELK MAINTENANCE MENU");
        term.typeLine("3");
        EXPECT_EQ(term.waitExit(), 0);
        EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.originalWith(3, c.change));
    }
}

TEST(FieldEditing, EditingMoreShowsTheChangedRecord) {
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "2", "ENTER THE CELL BLOCK");
    answer(term, "3", "EDIT WHICH FIELD");
    answer(term, "2", "NEW PATH1");
    answer(term, "5", "NEW PATH2");
    answer(term, "6", "NEW PATH3");
    answer(term, "7", "NEW PATH4");
    answer(term, "8", "DO YOU WISH TO EDIT MORE");
    // The row is taken from the cursor, because it depends on how many prompts the field had.
    EXPECT_EQ(term.line(term.cursorRow()), "DO YOU WISH TO EDIT MORE IN THIS CELL? (Y/N) => ?");
    EXPECT_EQ(term.line(term.cursorRow() - 1), "");
    // A small y is accepted as well as a capital one.
    answer(term, "y", "EDIT WHICH FIELD");
    // Changes the number stored in the record while it is being edited. The writes must still go
    // to position 3, which was fixed by the number typed at the cell question.
    answer(term, "15", "NEW CELLBLOCK #");
    answer(term, "7", "DO YOU WISH TO EDIT MORE");
    answer(term, "Y", "EDIT WHICH FIELD");
    // The screen was cleared: the record from memory, then the field question.
    std::vector<std::string> shown = FullCellLines;
    // Index 0 is the heading, 3 the paths and 16 the cell number, which appears twice because the
    // heading prints it too. The paths show that the earlier edit was kept.
    shown[0] = "        CELL # 7";
    shown[3] = "        2.   PATH(S) =  5, 6, 7, 8";
    shown[16] = "       15.   CELL BLOCK NUMBER :  7";
    expectLines(term, 0, {"", ""});
    // With no cell question above it, the record starts in row 2 instead of row 4. It ends in row
    // 18, so the field prompt stands in row 20 and not in row 22.
    expectLines(term, 2, shown);
    expectLines(term, 19, {"", FieldPrompt, ""});
    EXPECT_EQ(term.cursorRow(), 20);
    EXPECT_EQ(term.cursorColumn(), 37);
    answer(term, "", "DO YOU WISH TO EDIT MORE");
    // Only the single letter counts as yes; the whole word ends the editing like other answers.
    answer(term, "YES", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.originalWith(3, [](std::string& r) {
        putInteger(r, Path1, 5);
        putInteger(r, Path2, 6);
        putInteger(r, Path3, 7);
        putInteger(r, Path4, 8);
        putInteger(r, CellNumber, 7);  // record 7 itself is not touched
    }));
}

TEST(FieldEditing, RewritingARecordBeyondTheEndGrowsTheFile) {
    Editor editor(Fixture);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "2", "ENTER THE CELL BLOCK");
    answer(term, "501", "ZELK MAINTENANCE MENU");  // out of range for 500 cells
    answer(term, "2", "ENTER THE CELL BLOCK");
    // Rounds to 501 and is let through, unlike the 501 typed just before.
    answer(term, "500.6", "EDIT WHICH FIELD");
    // No field is chosen, yet the record is still written back as it was read. In edit mode that
    // alone makes the file longer.
    answer(term, "", "DO YOU WISH TO EDIT MORE");
    answer(term, "", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    // The growth is exactly one record of 313 zero bytes; the 500 records before it are unchanged.
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original + std::string(313, '\0'));
}

TEST(FieldEditing, ReadOnlyCellFileIsViewedAndTheFirstWriteFails) {
    // Root may write a file whatever its mode, so the refusal can only be seen by running the
    // program as another user. Where that cannot be arranged, the test is skipped with the reason.
    const e2e::ProgramForNobody zelkon = e2e::programForNobody(e2e::zelkonPath());
    if (zelkon.path.empty()) GTEST_SKIP() << zelkon.skipReason;
    // The folder and the file belong to root: readable, not writable.
    Editor editor(Fixture, e2e::asNobody(), zelkon.path);
    // The program is already running here, but it does not open the cell file until a menu choice
    // is made, so the mode is in place in time.
    chmod(editor.folder.file("ZELK.DAT").c_str(), 0644);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "1", "ENTER THE CELL BLOCK");
    answer(term, "3", "<PRESS ENTER TO CONTINUE>");
    expectLines(term, 4, FullCellLines);
    answer(term, "", "ENTER THE CELL BLOCK");
    answer(term, "0", "ZELK MAINTENANCE MENU");
    // Edit mode also opens the file and shows the record without complaint. The failure comes only
    // once a new value has been given and the record is to be written.
    answer(term, "2", "ENTER THE CELL BLOCK");
    answer(term, "3", "EDIT WHICH FIELD");
    answer(term, "5", "NEW MONEY?");
    answer(term, "250", "Hit any key to return to system");
    // The cursor is on the last line of the error report, so the lines above it are counted back
    // from there, wherever the report landed on the screen.
    const int row = term.cursorRow();
    EXPECT_EQ(term.line(row - 4), "         NEW MONEY? 250");
    EXPECT_EQ(term.line(row - 3), "");
    EXPECT_EQ(term.line(row - 2), "Path/File access error in module ZELKON   at address 2000:0060");
    EXPECT_EQ(term.line(row - 1), "");
    EXPECT_EQ(term.line(row), "Hit any key to return to system");
    // One key without Enter is enough to end the program, and its exit status tells of the error.
    term.type("x");
    EXPECT_EQ(term.waitExit(), 255);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

TEST(FieldEditing, FullDiskOnWriteIsReportedAndTheFileStaysWhole) {
    // Starting with `rlim_t{500}` makes the product 156500 in the limit's own type, and
    // `constexpr` lets the lambda below use it without a capture.
    constexpr rlim_t size = rlim_t{500} * 313;  // exactly the fixture: no room for record 501
    e2e::RunOptions fullDisk;
    // The limit is set by a hook handed over with the run options, so that it binds the program
    // and not the test process.
    fullDisk.inChild = [] { e2e::limitFileSize(size); };
    Editor editor(Fixture, fullDisk);
    TerminalSession& term = *editor.term;
    reachMenu(term, "1");
    answer(term, "2", "ENTER THE CELL BLOCK");
    // Record 501 starts exactly at the limit, so not one byte of it fits. A rewrite of record 500
    // or lower would stay below the limit and succeed.
    answer(term, "500.6", "EDIT WHICH FIELD");
    answer(term, "3", "NEW WEAPON?");
    answer(term, "1", "Hit any key to return to system");
    EXPECT_EQ(term.line(term.cursorRow() - 2), "Disk full in module ZELKON   at address 2000:0060");
    term.type("x");
    EXPECT_EQ(term.waitExit(), 255);
    // A failed write must leave no part of the new record behind: the file keeps its length as
    // well as its contents.
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.original);
}

}  // namespace
