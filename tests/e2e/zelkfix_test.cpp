// zelkfix end to end: the repair menu, occupant clearing, the news and mail reset and the cell
// renumbering, on an 80x25 pseudo-terminal and through pipes, with the exact bytes of every
// data file afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_file.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::limitFileSize;
using e2e::PipeResult;
using e2e::RecordSize;
using e2e::ResetMail;
using e2e::ResetNews;
using e2e::RunOptions;
using e2e::TempFolder;
using e2e::TerminalSession;

// Offsets of the three other-person fields and the width of each.
constexpr std::size_t OtherPersonOffsets[] = {94, 124, 154};
// The fields lie back to back: 94 + 30 = 124, 124 + 30 = 154, and the last one ends at byte 184.
// The literal offsets 94, 90 and 184 in the clearing tests rest on the same layout, so a change
// here must be made there too.
constexpr std::size_t OtherPersonWidth = 30;

// ---- fixtures ----

template <std::size_t N>
void put(std::array<char, N>& field, std::string_view text, char fill = ' ') {
    // Text longer than the field is cut at N characters and shorter text is padded with the fill,
    // so every byte of the array is set whatever the text. An empty text therefore gives a field
    // made wholly of the fill character.
    for (std::size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : fill;
}

// Record r of a well-used cell block: every field set, and the other-person fields in each of
// the forms that matter (a name, blank, zero bytes, spaces before a name).
zelk::CellRecord usedCell(int r) {
    // Most values depend on r, so records differ from one another and a repair that writes to the
    // wrong record, or disturbs bytes it should leave, shows up in the byte comparison.
    zelk::CellRecord c;
    // Record 1 gets 7 and record 1000 gets 7000 % 1000 = 0, so a renumbering that skips them
    // cannot pass by accident.
    c.cellNumber = static_cast<std::int16_t>((r * 7) % 1000);  // deliberately wrong numbers
    put(c.lastPerson, "LAST " + std::to_string(r));
    c.path1 = static_cast<std::int16_t>(r + 1);
    // Negative values, here and in path4, set the high bits of both bytes, so these fields also
    // show whether a repair keeps the full 16-bit pattern.
    c.path2 = static_cast<std::int16_t>(-r);
    c.path3 = static_cast<std::int16_t>(r * 3);
    c.path4 = -1;
    c.weapon = static_cast<std::int16_t>(r % 9);
    put(c.guard, "GUARD");
    // The largest record number used is 1000, which gives 31000 and still fits in 16 signed bits
    // (limit 32767). A cell file of more than 1057 records would go past that limit.
    c.money = static_cast<std::int16_t>(r * 31);
    put(c.store, "STORE " + std::to_string(r % 4));
    // The form depends on r % 4: record 4 holds a name, record 5 is blank, record 6 holds zero
    // bytes and record 7 has two spaces before its letter. Any run of four records covers them
    // all.
    switch (r % 4) {
        case 0:
            put(c.otherPerson1, "ABC");
            break;
        case 1:
            put(c.otherPerson1, "");
            break;
        case 2:
            // Zero bytes are not spaces, so the clearing is expected to turn this field into
            // spaces, unlike the blank field of case 1, which already has its final form.
            put(c.otherPerson1, "", '\0');
            break;
        default:
            // A check of the first character alone would take this field for blank. The expected
            // result looks at the whole width and clears it.
            put(c.otherPerson1, "  X");
            break;
    }
    // The cycles of 4, 3 and 5 have no common factor, so filled and blank fields meet in every
    // combination within 60 records. Record 60 is the first in which all three fields hold a name.
    put(c.otherPerson2, r % 3 == 0 ? "SNAKE" : "");
    // The name has 32 characters, so put() cuts it to 30 and the field is filled to its last byte
    // with no padding. Clearing one byte too few would leave a letter behind.
    put(c.otherPerson3, r % 5 == 0 ? "RAZOR JONES THE THIRD OF BLOCK C" : "");
    put(c.bombInCell, r % 2 ? "YES" : "NO");
    put(c.bombOwner, "BOMBER");
    put(c.prisonIndustry, "LAUNDRY");
    put(c.industryOwner, "OWNER");
    c.guardCount = static_cast<std::int16_t>(r % 12);
    put(c.guardOwner, "COBRA");
    c.guardGang = static_cast<std::int16_t>(r % 6 - 2);
    return c;
}

// The bytes of a cell file of `count` used records, cut (or not) to `length` bytes.
std::string cellFile(int count) {
    std::string bytes;
    // Record numbers start at 1, so record r begins at byte (r - 1) * RecordSize. With 313 bytes
    // to a record, record 2 starts at byte 313 and 1000 records make 313000 bytes. A count of 0
    // gives an empty string.
    for (int r = 1; r <= count; ++r) {
        const zelk::CellRecordBytes b = zelk::encodeCellRecord(usedCell(r));
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

// No choice of the menu is expected to touch the roster, so its content serves purely as a marker:
// the tests compare it byte for byte after a run.
const std::string RosterBytes =
    "\"SNAKE\",\"01-02-1991\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JOHN\"\r\n"
    "\"RAZOR\",\"03-04-1991\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JACK\"\r\n";
// This text is longer than the 96 bytes of a reset news file, so a reset that overwrote the start
// without shortening the file would leave a tail and fail the comparison.
const std::string OldNews =
    "\"                              ZELK NEWS\",\"12\"\r\n"
    "\"                              ---------\",\"12\"\r\n"
    "\"SNAKE ESCAPED\",\"12\"\r\n\"RAZOR BOMBED CELL 9\",\"12\"\r\n";
// The control byte 0x1A, which DOS text files use as an end mark, and the unbalanced quotes make
// this unfit for reading as ordinary records. It is also shorter than a reset mail file, so the
// reset has to lengthen it.
const std::string OldMail = "garbled\x1a mail \r\n\"\"\"";

// A game folder with all four files; `cells` records in ZELK.DAT.
void writeGame(const TempFolder& game, const std::string& cells) {
    // The files are written straight from the strings the tests keep, so those strings can be
    // compared later with what the program left behind.
    game.write("ZELK.DAT", cells);
    game.write("TAVOX.DAT", RosterBytes);
    game.write("ZELK.TXT", OldNews);
    game.write("MAIL.TXT", OldMail);
}

// ---- expected results, computed on the raw bytes ----

std::string grown(std::string bytes, int records) {
    // The text is made longer but never shorter: 500 records grown to 1000 gain 156500 zero bytes,
    // while 1000 records "grown" to 500 stay as they are. That second case is what keeps the tail
    // of a longer file in the expected result.
    if (bytes.size() < records * RecordSize) bytes.resize(records * RecordSize, '\0');
    return bytes;
}

// Records 1 to `size` with every other-person field that is not all spaces blanked.
std::string clearedCells(const std::string& before, int size) {
    // Growing comes first, so records added at the end are treated like the others. Their zero
    // bytes are not spaces, and the loop below turns the three fields of each added record into
    // spaces.
    std::string bytes = grown(before, size);
    for (int r = 0; r < size; ++r) {
        for (std::size_t offset : OtherPersonOffsets) {
            // Here r counts from 0, unlike in usedCell() and renumberedCells(), so no 1 is
            // subtracted.
            char* field = bytes.data() + r * RecordSize + offset;
            // The view has an explicit length because the fields carry no terminator and may hold
            // zero bytes. Without it the search would stop at the first zero byte or run on into
            // the next field.
            if (std::string_view(field, OtherPersonWidth).find_first_not_of(' ') !=
                std::string_view::npos) {
                std::memset(field, ' ', OtherPersonWidth);
            }
        }
    }
    return bytes;
}

// Records 1 to `count` with their own record number as the cell number, low byte first.
std::string renumberedCells(const std::string& before, int count) {
    // Padding to whole records before the loop keeps both index writes inside the string, even for
    // an empty or partly cut file.
    std::string bytes = grown(before, count);
    for (int r = 1; r <= count; ++r) {
        // For record 300 the low byte is 300 & 0xFF = 44 and the high byte is 300 >> 8 = 1, since
        // 256 + 44 = 300. Working on raw bytes keeps this expectation independent of
        // encodeCellRecord().
        bytes[(r - 1) * RecordSize] = static_cast<char>(r & 0xFF);
        bytes[(r - 1) * RecordSize + 1] = static_cast<char>(r >> 8);
    }
    return bytes;
}

// ---- screens ----

const std::vector<std::string> MenuLines = {
    "                       ZELK FIX FOR VERSION 3.0",
    "                       -------------------------",
    "",
    "                        1. FIX 500 CELL ZELK",  // its trailing space is not shown
    "                        2. FIX 1000 CELL ZELK",
    "                        3. FIX BAD NEWS OR MAIL FILE",
    "                        4. RENUMBER CELLS (500 OR 1000)",
    "                        5. QUIT",
    "",
    "                        WHICH?",
};
// The prompt is the tenth entry of MenuLines, and rows count from 0. Adding or removing a menu
// line moves it, along with the rows used in the colour checks.
constexpr int MenuPromptRow = 9;
// The prompt starts at column 24 and "WHICH? " takes 7 columns, which gives 31.
constexpr int MenuPromptEnd = 31;  // the cursor column after "WHICH? "

// The tests use the row of an entry as its screen row, so the blank entries matter: they hold the
// place of the empty rows between the texts.
const std::vector<std::string> RenumberLines = {
    "                       CELL RENUMBERING PROGRAM",
    "                       -------------------------",
    "                       (RUN IF PATHS SEEM WRONG)",
    "",
    "           YOU ALSO MAY RUN THIS PROGRAM FROM BATCH BY TYPING:",
    "                RENUMBER 1000 (FOR 1000 CELL VERSION)",
    "                RENUMBER 500  (FOR 500 CELL VERSION )",
    "",
    "",
    "                          RENUMBER WHICH?",
    "",
    "                        1. 1000 CELL GAME VERSION",
    "                        2.  500 CELL GAME VERSION",
    "                        3.  QUIT",
    "",
    "                          => ?",
};
constexpr int RenumberPromptRow = 15;
// The prompt starts at column 26 and takes 5 columns with its trailing space, which gives 31.
constexpr int RenumberPromptEnd = 31;  // after "=> ? "

// Three lines here put the question on row 3, while the two lines of ResetExplanation put its
// question on row 2. The cursor checks depend on these counts.
const std::vector<std::string> ClearingExplanation = {
    "THIS PROGRAM WILL FIX PROBLEMS WITH A USER NOT DISAPPEARING AFTER",
    "A FIGHT.  IF A PLAYER CAN KEEP FIGHTING ANOTHER OVER AND OVER",
    "DURING A GAME AND GAINING POINTS, RUN THIS PROGRAM.",
};
const std::vector<std::string> ResetExplanation = {
    "THIS PROGRAM WILL CORRECT ERRORS THAT ARE ENCOUNTERED DURING MAINTENANCE",
    "OR AN ERROR 62 WHEN A PLAYER TRIES TO READ THE MAIL OR NEWS FILES.",
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    // The parts are joined in the order given, so the result reads from the top of the screen
    // down: explanation, question with its answer, then messages.
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The whole visible screen: `expected` from the top, blank rows below it.
void expectScreen(const TerminalSession& session, std::vector<std::string> expected) {
    // The vector is taken by value because it is padded here with empty strings to the 25 rows of
    // the terminal. Comparing full screens also catches leftover text below the expected lines.
    expected.resize(25);
    EXPECT_EQ(session.lines(), expected) << session.screenText();
}

void expectColour(const TerminalSession& session, int row, int column, int colour) {
    EXPECT_EQ(session.foreground(row, column), colour) << "row " << row << " column " << column;
    // The background is checked along with the text colour, so each colour check also requires
    // black behind the character.
    EXPECT_EQ(session.background(row, column), e2e::Black) << "row " << row << " column " << column;
}

// Starts zelkfix in the folder and waits for its menu.
void startAtMenu(TerminalSession& session) {
    // The wait is for a prompt and not just for the text, because tests read the cursor position
    // or type right after this call.
    ASSERT_TRUE(session.waitForPrompt([&] {
        return session.screenText().find("WHICH?") != std::string::npos;
    })) << session.screenText();
}

// After a fatal report the program waits for a key, after a short pause that discards keys
// typed too early: keep pressing one until it ends.
int pressKeysUntilExit(TerminalSession& session) {
    // A key typed during the pause is thrown away, so one key may not be enough. At most 20 are
    // sent. A result of -1 from waitExit() counts as still running, and -1 is also returned when
    // no key ended the program, which then fails the comparison with 255.
    for (int attempt = 0; attempt < 20; ++attempt) {
        session.type("x");
        const int code = session.waitExit(250);
        if (code != -1) return code;
    }
    return -1;
}

// The lines of redirected output.
std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The end of the line is found in the loop condition, and the step moves past the line feed.
    // Empty lines are kept: "a\n\nb" gives "a", "" and "b".
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    // Text after the last line feed counts as a line, but output that ends with a line feed does
    // not gain an empty one.
    if (start < out.size()) lines.push_back(out.substr(start));
    return lines;
}

// True when `wanted` appear as whole lines of `out`, in this order (others may lie between).
// Redirected answers are echoed after their prompt with a line end, as on the screen.
bool hasLinesInOrder(const std::string& out, const std::vector<std::string>& wanted) {
    const std::vector<std::string> lines = outputLines(out);
    std::size_t next = 0;
    for (const std::string& line : lines) {
        // One pass is enough, because each output line can satisfy at most the next wanted line.
        // Lines must match whole, including their leading spaces, so a message shown at another
        // column does not count.
        if (next < wanted.size() && line == wanted[next]) ++next;
    }
    return next == wanted.size();
}

// The parentheses form a regex group and are not part of the expected text, which reads "Disk full
// in module ZELKFIX" and then two spaces. The address may be any two groups of four upper-case hex
// digits.
const std::regex FatalLine("(Disk full) in module ZELKFIX  at address [0-9A-F]{4}:[0-9A-F]{4}");

// ---- the repair menu ----

TEST(RepairMenu, ScreenColoursAndJudging) {
    TempFolder game;
    const std::string cells = cellFile(3);
    writeGame(game, cells);
    TerminalSession session(e2e::zelkfixPath(), game.path);
    startAtMenu(session);

    expectScreen(session, MenuLines);
    EXPECT_EQ(session.cursorRow(), MenuPromptRow);
    EXPECT_EQ(session.cursorColumn(), MenuPromptEnd);
    // Trailing spaces are missing from the lines compared by expectScreen(), so the raw row is
    // used here: 24 spaces and 21 characters of text, the last one a space, make 45.
    EXPECT_EQ(session.rawLine(3).substr(0, 45), "                        1. FIX 500 CELL ZELK ");
    expectColour(session, 0, 23, e2e::Yellow);
    expectColour(session, 1, 47, e2e::Yellow);
    for (int row = 3; row <= 7; ++row) expectColour(session, row, 24, e2e::LightRed);
    expectColour(session, MenuPromptRow, 24, e2e::BrightWhite);

    // Answers that name no choice draw the whole menu again, with no message.
    for (const char* answer : {"", "0", "6", "05", "5.0", "Q", "QUIT", "q", "1 2"}) {
        SCOPED_TRACE(std::string("answer \"") + answer + "\"");
        // The redrawn menu looks the same as the one already shown, so waiting for its text would
        // succeed at once. Counting the screen clears before typing tells the new screen from the
        // old one.
        const std::size_t clears = session.clears();
        session.typeLine(answer);
        ASSERT_TRUE(session.waitForPrompt([&] { return session.clears() > clears; }))
            << session.screenText();
        expectScreen(session, MenuLines);
        EXPECT_EQ(session.cursorRow(), MenuPromptRow);
        EXPECT_EQ(session.cursorColumn(), MenuPromptEnd);
        expectColour(session, 0, 23, e2e::Yellow);
    }

    // Blanks around the digit are dropped by the prompted input: " 5 " quits.
    session.typeLine(" 5 ");
    EXPECT_EQ(session.waitExit(), 0);
    std::vector<std::string> quit = MenuLines;
    // One space belongs to the prompt and the other was typed before the digit. The space typed
    // after it does not show in the trimmed line.
    quit.back() += "  5";
    quit.push_back("");
    quit.push_back("                      YOU QUIT THE PROGRAM!");
    expectScreen(session, quit);
    expectColour(session, 11, 22, e2e::BrightWhite);

    EXPECT_EQ(game.read("ZELK.DAT"), cells);
    EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
    // The exact list of names also shows that quitting leaves no backup or other extra file in the
    // folder.
    EXPECT_EQ(game.names(),
              (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
}

// ---- occupant clearing ----

TEST(OccupantClearing, FiveHundredOnALongerFileClearsOnlyTheFirstFiveHundred) {
    TempFolder game;
    const std::string cells = cellFile(1000);
    writeGame(game, cells);
    TerminalSession session(e2e::zelkfixPath(), game.path);
    startAtMenu(session);
    session.typeLine("1");
    ASSERT_TRUE(session.waitForPrompt([&] {
        return session.screenText().find("(Y OR N)?") != std::string::npos;
    })) << session.screenText();
    expectScreen(session, concat({ClearingExplanation, {"RUN THIS PROGRAM (Y OR N)?"}}));
    EXPECT_EQ(session.cursorRow(), 3);
    // "RUN THIS PROGRAM (Y OR N)? " is 27 characters long with its final space, so typing starts
    // at column 27.
    EXPECT_EQ(session.cursorColumn(), 27);
    expectColour(session, 0, 0, e2e::BrightWhite);

    session.typeLine("y");
    EXPECT_EQ(session.waitExit(), 0);
    expectScreen(session, concat({ClearingExplanation,
                                  {"RUN THIS PROGRAM (Y OR N)? y", "",
                                   "                      FIXING ZELK.DAT FILE ......", "", "",
                                   "                      ZELK FIX IS COMPLETE!!!!"}}));
    expectColour(session, 5, 22, e2e::BrightWhite);
    expectColour(session, 8, 22, e2e::LightMagenta);

    const std::string after = game.read("ZELK.DAT");
    EXPECT_EQ(after, clearedCells(cells, 500));
    // This compares the second half with the input itself and not with the helper's result, so a
    // mistake in clearedCells() could not hide a change past record 500.
    EXPECT_EQ(after.substr(500 * RecordSize), cells.substr(500 * RecordSize));
    EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
}

TEST(OccupantClearing, ScriptedThousandOnAShorterFileGrowsIt) {
    TempFolder game;
    const std::string cells = cellFile(500);
    writeGame(game, cells);
    // The first line of input answers the menu and the second the Y-or-N question. 500 records are
    // 156500 bytes, so the run has to double the file.
    const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, "2\ny\n");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(hasLinesInOrder(run.out, {"                        5. QUIT",
                                          "                      FIXING ZELK.DAT FILE ......",
                                          "                      ZELK FIX IS COMPLETE!!!!"}))
        << run.out;
    const std::string after = game.read("ZELK.DAT");
    // 1000 records of 313 bytes. This is an ASSERT because the substr() calls below would throw on
    // a file too short to contain their start positions.
    ASSERT_EQ(after.size(), 313000u);
    EXPECT_EQ(after, clearedCells(cells, 1000));
    // Record 60 held ABC, SNAKE and a name cut to 30: all three are spaces now, and the
    // bytes around them are as they were.
    const std::size_t record60 = 59 * RecordSize;
    EXPECT_EQ(after.substr(record60 + 94, 90), std::string(90, ' '));
    EXPECT_EQ(after.substr(record60, 94), cells.substr(record60, 94));
    // The rest of the record starts at 184, after the third field, and is 313 - 184 = 129 bytes
    // long.
    EXPECT_EQ(after.substr(record60 + 184, 129), cells.substr(record60 + 184, 129));
    // A record that was never written: spaces in the three fields, zero bytes elsewhere.
    EXPECT_EQ(after.substr(999 * RecordSize),
              std::string(94, '\0') + std::string(90, ' ') + std::string(129, '\0'));
    EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
}

TEST(OccupantClearing, MissingCellFileIsCreated) {
    TempFolder game;
    // Declining, or quitting the renumbering screen, opens no cell file: none is created.
    for (const char* input : {"1\nN\n", "4\n3\n"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(e2e::runPiped(e2e::zelkfixPath(), game.path, input).exitCode, 0);
        // Both inputs run in the same empty folder, so a file created by either of them would show
        // here.
        EXPECT_EQ(game.names(), std::vector<std::string>{});
    }
    const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, "1\nY\n");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Starting from an empty string, the expectation is 500 records of zero bytes with 90 spaces
    // each at offset 94, the same form as records added to a short file.
    EXPECT_EQ(game.read("ZELK.DAT"), clearedCells("", 500));
    EXPECT_EQ(game.names(), std::vector<std::string>{"ZELK.DAT"});
}

TEST(OccupantClearing, DeclinedOnTheTerminal) {
    TempFolder game;
    const std::string cells = cellFile(10);
    writeGame(game, cells);
    TerminalSession session(e2e::zelkfixPath(), game.path);
    startAtMenu(session);
    session.typeLine("2");
    ASSERT_TRUE(session.waitForText("(Y OR N)?")) << session.screenText();
    session.typeLine("N");
    EXPECT_EQ(session.waitExit(), 0);
    // After a refusal the message comes on the row right below the answer, whereas quitting from
    // the menu leaves a blank row between them.
    expectScreen(
        session,
        concat({ClearingExplanation,
                {"RUN THIS PROGRAM (Y OR N)? N", "                      YOU QUIT THE PROGRAM!"}}));
    EXPECT_EQ(game.read("ZELK.DAT"), cells);
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
}

TEST(OccupantClearing, OnlyYAfterUpperCasingRunsIt) {
    struct Case {
        const char* answer;
        bool runs;
    };
    // The whole answer has to be Y once outer blanks are dropped and case is ignored: "  y  " runs
    // the repair, while "YES" and "Y." do not, although they start with Y.
    for (const Case& c : {Case{"YES", false}, Case{"", false}, Case{"n", false}, Case{"Y.", false},
                          Case{"y", true}, Case{"  y  ", true}}) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        TempFolder game;
        const std::string cells = cellFile(10);
        writeGame(game, cells);
        const PipeResult run =
            e2e::runPiped(e2e::zelkfixPath(), game.path, std::string("1\n") + c.answer + "\n");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        // When the repair runs, the file grows from 10 records to 500 (3130 to 156500 bytes), so
        // the two outcomes differ in size as well as in content.
        EXPECT_EQ(game.read("ZELK.DAT"), c.runs ? clearedCells(cells, 500) : cells);
        EXPECT_EQ(hasLinesInOrder(run.out, {"                      YOU QUIT THE PROGRAM!"}),
                  !c.runs)
            << run.out;
    }
}

TEST(OccupantClearing, FullDiskEndsWithTheReport) {
    TempFolder game;
    const std::string cells = cellFile(10);
    writeGame(game, cells);
    RunOptions options;
    // The limit is 3130 bytes, exactly the size of the existing file. Rewriting records 1 to 10
    // stays within it, and the first write that needs more room fails.
    options.inChild = [] { limitFileSize(10 * RecordSize); };  // record 11 does not fit
    TerminalSession session(e2e::zelkfixPath(), game.path, options);
    startAtMenu(session);
    session.typeLine("1");
    ASSERT_TRUE(session.waitForText("(Y OR N)?")) << session.screenText();
    session.typeLine("Y");
    ASSERT_TRUE(session.waitForPrompt([&] {
        return session.screenText().find("Hit any key to return to system") != std::string::npos;
    })) << session.screenText();
    EXPECT_EQ(session.line(5), "                      FIXING ZELK.DAT FILE ......");
    EXPECT_EQ(session.line(6), "");
    EXPECT_TRUE(std::regex_match(session.line(7), FatalLine)) << session.screenText();
    EXPECT_EQ(session.line(8), "");
    EXPECT_EQ(session.line(9), "Hit any key to return to system");
    EXPECT_EQ(pressKeysUntilExit(session), 255);

    // Records 1 to 10 were cleared before the failure; nothing was written after it.
    EXPECT_EQ(game.read("ZELK.DAT"), clearedCells(cells, 10));
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
    EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
}

// ---- news and mail reset ----

TEST(NewsAndMailReset, AcceptedTwiceGivesTheSameHeadingFiles) {
    TempFolder game;
    const std::string cells = cellFile(10);
    writeGame(game, cells);
    {
        // The session lives in its own block so that it is gone before the second run starts in
        // the same folder.
        TerminalSession session(e2e::zelkfixPath(), game.path);
        startAtMenu(session);
        session.typeLine("3");
        ASSERT_TRUE(session.waitForPrompt([&] {
            return session.screenText().find("(Y OR N)") != std::string::npos;
        })) << session.screenText();
        expectScreen(session, concat({ResetExplanation, {"RUN THIS PROGRAM (Y OR N)"}}));
        EXPECT_EQ(session.cursorRow(), 2);
        EXPECT_EQ(session.cursorColumn(), 25);  // typed right after the parenthesis
        session.typeLine("y");
        EXPECT_EQ(session.waitExit(), 0);
        // The answer joins the prompt directly because this question ends at the parenthesis,
        // without the question mark and space of the clearing screen.
        expectScreen(session, concat({ResetExplanation,
                                      {"RUN THIS PROGRAM (Y OR N)y", "", "",
                                       "                      ZELK NEWS AND MAIL FIXED!"}}));
        expectColour(session, 0, 0, e2e::BrightWhite);
        expectColour(session, 5, 22, e2e::BrightWhite);
    }
    EXPECT_EQ(game.read("ZELK.TXT"), ResetNews);
    EXPECT_EQ(game.read("MAIL.TXT"), ResetMail);
    // The comparisons above rely on shared constants, so the literal sizes pin those constants
    // too. The full-disk test also needs 96 to be more than its limit.
    EXPECT_EQ(ResetNews.size(), 96u);
    EXPECT_EQ(ResetMail.size(), 96u);

    const PipeResult again = e2e::runPiped(e2e::zelkfixPath(), game.path, "3\nY\n");
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(hasLinesInOrder(again.out, {"                      ZELK NEWS AND MAIL FIXED!"}))
        << again.out;
    EXPECT_EQ(game.read("ZELK.TXT"), ResetNews);
    EXPECT_EQ(game.read("MAIL.TXT"), ResetMail);
    EXPECT_EQ(game.read("ZELK.DAT"), cells);
    EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
    // Each run keeps the files as they were before it: after the second, the reset ones.
    EXPECT_EQ(game.names(), (std::vector<std::string>{"MAIL.TXT", "MAIL.TXT.bak", "TAVOX.DAT",
                                                      "ZELK.DAT", "ZELK.TXT", "ZELK.TXT.bak"}));
    // The second run replaced the backups of the first, so the folder no longer holds the old news
    // and mail. One backup is kept per file, not a series.
    EXPECT_EQ(game.read("ZELK.TXT.bak"), ResetNews);
    EXPECT_EQ(game.read("MAIL.TXT.bak"), ResetMail);
}

TEST(NewsAndMailReset, MissingFilesAreCreated) {
    TempFolder game;
    const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, "3\ny\n");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(game.read("ZELK.TXT"), ResetNews);
    EXPECT_EQ(game.read("MAIL.TXT"), ResetMail);
    // With no earlier files there is nothing to back up, so no .bak names appear.
    EXPECT_EQ(game.names(), (std::vector<std::string>{"MAIL.TXT", "ZELK.TXT"}));
}

TEST(NewsAndMailReset, DeclinedLeavesBothFiles) {
    TempFolder game;
    const std::string cells = cellFile(3);
    writeGame(game, cells);
    {
        TerminalSession session(e2e::zelkfixPath(), game.path);
        startAtMenu(session);
        session.typeLine("3");
        ASSERT_TRUE(session.waitForText("(Y OR N)")) << session.screenText();
        // An answer that merely starts with Y counts as a refusal here too, just as on the
        // clearing screen.
        session.typeLine("YES");
        EXPECT_EQ(session.waitExit(), 0);
        expectScreen(session, concat({ResetExplanation,
                                      {"RUN THIS PROGRAM (Y OR N)YES",
                                       "                      YOU QUIT THE PROGRAM!"}}));
    }
    for (const char* answer : {"", "N"}) {
        SCOPED_TRACE(std::string("answer \"") + answer + "\"");
        const PipeResult run =
            e2e::runPiped(e2e::zelkfixPath(), game.path, std::string("3\n") + answer + "\n");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(hasLinesInOrder(run.out, {"                      YOU QUIT THE PROGRAM!"}))
            << run.out;
    }
    // The three refused runs share one folder, so a single check at the end covers the terminal
    // run and both piped ones.
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
    EXPECT_EQ(game.read("ZELK.DAT"), cells);
}

TEST(NewsAndMailReset, FullDiskKeepsTheOldNewsFile) {
    TempFolder game;
    writeGame(game, cellFile(3));
    RunOptions options;
    options.inChild = [] { limitFileSize(50); };  // the 96 bytes do not fit
    const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, "3\nY\n", options);
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    bool reported = false;
    // The report is searched for line by line, since the menu and the question come before it in
    // the redirected output and the address in it is not fixed.
    for (const std::string& line : outputLines(run.out)) {
        reported = reported || std::regex_match(line, FatalLine);
    }
    EXPECT_TRUE(reported) << run.out;
    EXPECT_FALSE(hasLinesInOrder(run.out, {"                      ZELK NEWS AND MAIL FIXED!"}));
    // The limit of 50 bytes would leave a cut news file if the old one were overwritten in place,
    // so getting the old bytes back shows that it is not given up before the new content is
    // complete.
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
    // No temporary file is left behind.
    EXPECT_EQ(game.names(),
              (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
}

TEST(NewsAndMailReset, ReadOnlyNewsFileIsRefusedAndKept) {
    const e2e::ProgramForNobody zelkfix = e2e::programForNobody(e2e::zelkfixPath());
    // File permissions do not hold back the superuser, so the program has to run as an ordinary
    // user. Where that cannot be arranged, the test is skipped with the reason and does not fail.
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    TempFolder game;
    writeGame(game, cellFile(3));
    // The folder is open to everyone, the news file may only be read: an operator who may not
    // write it gets a report, and the file is neither replaced nor emptied.
    ASSERT_EQ(chmod(game.path.c_str(), 0777), 0);
    // On POSIX systems, replacing a file by renaming needs write permission on the folder and not
    // on the file. With mode 0777 on the folder, a rename over the read-only file could succeed,
    // so the refusal has to come from the program looking at the file itself.
    ASSERT_EQ(chmod(game.file("ZELK.TXT").c_str(), 0444), 0);
    const PipeResult run = e2e::runPiped(zelkfix.path, game.path, "3\ny\n", e2e::asNobody());
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("\nPath/File access error in module ZELKFIX  at address "
                            "[0-9A-F]{4}:[0-9A-F]{4}\n")))
        << run.out;
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    // The mail file stays as it was too: once the news file is refused, the run does not go on to
    // reset the other one.
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
    EXPECT_EQ(game.names(),
              (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
}

// ---- cell renumbering ----

TEST(CellRenumbering, ScreenRedrawAndQuit) {
    TempFolder game;
    const std::string cells = cellFile(5);
    writeGame(game, cells);
    TerminalSession session(e2e::zelkfixPath(), game.path);
    startAtMenu(session);
    session.typeLine("4");
    ASSERT_TRUE(session.waitForPrompt([&] {
        return session.screenText().find("=> ?") != std::string::npos;
    })) << session.screenText();
    expectScreen(session, RenumberLines);
    EXPECT_EQ(session.rawLine(9).substr(0, 42), "                          RENUMBER WHICH? ");
    EXPECT_EQ(session.cursorRow(), RenumberPromptRow);
    EXPECT_EQ(session.cursorColumn(), RenumberPromptEnd);
    expectColour(session, 0, 23, e2e::Yellow);
    expectColour(session, 1, 23, e2e::Yellow);
    expectColour(session, 2, 23, e2e::LightBlue);
    expectColour(session, 4, 11, e2e::LightMagenta);
    expectColour(session, 5, 16, e2e::BrightWhite);
    expectColour(session, 6, 16, e2e::BrightWhite);
    expectColour(session, 9, 26, e2e::LightRed);
    for (int row = 11; row <= 13; ++row) expectColour(session, row, 24, e2e::BrightWhite);
    expectColour(session, RenumberPromptRow, 26, e2e::BrightWhite);

    // Anything but 1, 2 or 3 draws the renumbering screen again and touches nothing.
    for (const char* answer : {"", "4", "0", "1000", "01", "QUIT"}) {
        SCOPED_TRACE(std::string("answer \"") + answer + "\"");
        // As in the repair menu, the redrawn screen is identical, so the count of clears is taken
        // before the answer is typed.
        const std::size_t clears = session.clears();
        session.typeLine(answer);
        ASSERT_TRUE(session.waitForPrompt([&] { return session.clears() > clears; }))
            << session.screenText();
        expectScreen(session, RenumberLines);
        EXPECT_EQ(session.cursorRow(), RenumberPromptRow);
        EXPECT_EQ(session.cursorColumn(), RenumberPromptEnd);
    }

    session.typeLine("3");
    EXPECT_EQ(session.waitExit(), 0);
    std::vector<std::string> quit = RenumberLines;
    quit.back() += " 3";
    // The prompt is on row 15, so two blank rows put the closing message on row 18.
    quit.insert(quit.end(), {"", "", "                          SEE YOU LATER!"});
    expectScreen(session, quit);
    EXPECT_EQ(game.read("ZELK.DAT"), cells);
    EXPECT_EQ(game.names(),
              (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
}

TEST(CellRenumbering, ThousandOnAShorterFile) {
    TempFolder game;
    // 700 whole records and 100 bytes of a 701st.
    const std::string cells = cellFile(701).substr(0, 700 * RecordSize + 100);
    // The file is 700 * 313 + 100 = 219200 bytes long. The partial record has to keep its 100
    // bytes, apart from the number in the first two, and be filled up with zero bytes to a whole
    // record.
    writeGame(game, cells);
    TerminalSession session(e2e::zelkfixPath(), game.path);
    startAtMenu(session);
    session.typeLine("4");
    ASSERT_TRUE(session.waitForText("=> ?")) << session.screenText();
    session.typeLine("1");
    EXPECT_EQ(session.waitExit(), 0);
    std::vector<std::string> done = RenumberLines;
    done.back() += " 1";
    // The rows that follow from this list are 18 for the working message, 21 for COMPLETE and 22
    // for the last line, and the colour checks below use the first and last of them.
    done.insert(done.end(), {"", "", "                        ( WORKING! BE PATIENT!)", "", "",
                             "                           COMPLETE!!!!",
                             "                    CELLS HAVE BEEN RENUMBERED!"});
    expectScreen(session, done);
    expectColour(session, 18, 24, e2e::BrightWhite);
    expectColour(session, 22, 20, e2e::BrightWhite);

    const std::string after = game.read("ZELK.DAT");
    ASSERT_EQ(after.size(), 313000u);
    EXPECT_EQ(after, renumberedCells(cells, 1000));
    EXPECT_EQ(static_cast<unsigned char>(after[0]), 1);
    EXPECT_EQ(static_cast<unsigned char>(after[1]), 0);
    // 1000 is 3 * 256 + 232, so the low byte is 232 and the high byte 3. Fixed numbers check the
    // byte order without relying on renumberedCells().
    EXPECT_EQ(static_cast<unsigned char>(after[999 * RecordSize]), 232);
    EXPECT_EQ(static_cast<unsigned char>(after[999 * RecordSize + 1]), 3);
    // A record that was never written holds zero bytes apart from its number.
    EXPECT_EQ(after.substr(999 * RecordSize + 2, RecordSize - 2),
              std::string(RecordSize - 2, '\0'));
    EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
}

TEST(CellRenumbering, FiveHundredOnShorterLongerAndMissingFiles) {
    struct Case {
        const char* name;
        int records;  // -1: no cell file
    };
    for (const Case& c :
         {Case{"300 records", 300}, Case{"1000 records", 1000}, Case{"no cell file", -1}}) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        const std::string cells = c.records < 0 ? "" : cellFile(c.records);
        // No other game file is written in this test, so it also shows that renumbering works
        // without the roster, news and mail files.
        if (c.records >= 0) game.write("ZELK.DAT", cells);
        const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, "4\n2\n");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(hasLinesInOrder(run.out, {"                        ( WORKING! BE PATIENT!)",
                                              "                           COMPLETE!!!!",
                                              "                    CELLS HAVE BEEN RENUMBERED!"}))
            << run.out;
        const std::string after = game.read("ZELK.DAT");
        EXPECT_EQ(after, renumberedCells(cells, 500));
        // A longer file is not cut to the chosen size: with 1000 records the file keeps 313000
        // bytes, and records 501 to 1000 keep their old numbers. The other two cases end at 500 *
        // 313 = 156500 bytes.
        EXPECT_EQ(after.size(), c.records == 1000 ? 313000u : 156500u);
        // The file as it was is kept; a file the repair created has nothing to keep.
        if (c.records < 0) {
            EXPECT_EQ(game.names(), std::vector<std::string>{"ZELK.DAT"});
        } else {
            EXPECT_EQ(game.names(), (std::vector<std::string>{"ZELK.DAT", "ZELK.DAT.bak"}));
            // The backup has the original length as well: for the 300-record case it is 93900
            // bytes, not the 156500 of the repaired file.
            EXPECT_EQ(game.read("ZELK.DAT.bak"), cells);
        }
    }
}

}  // namespace
