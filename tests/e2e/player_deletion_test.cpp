// zelkon's player deletion on a pseudo-terminal: the delete screen, the list, the judging of
// answers, the confirmation and the bytes of TAVOX.DAT after a rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::TempFolder;
using e2e::TerminalSession;
using Lines = std::vector<std::string>;

const std::string Roster = "TAVOX.DAT";

// One entry as this system writes it: eleven quoted fields, CR LF.
std::string entryBytes(const std::string& name, const std::string& date,
                       const std::string& realName) {
    std::string line = "\"" + name + "\",\"" + date + "\"";
    // The counter itself is the field's content, so fields 3 to 10 hold "3" to "10". With the
    // name, the date and the real name that makes eleven, and a field that moves during a rewrite
    // shows up as a wrong number.
    for (int i = 3; i <= 10; ++i) line += ",\"" + std::to_string(i) + "\"";
    return line + ",\"" + realName + "\"\r\n";
}

std::string nameOf(int k) {
    return "PLAYER " + std::to_string(k);
}
std::string dateOf(int k) {
    // The day is padded by hand: 5 gives 03-05-92 and 10 gives 03-10-92. For larger k the result
    // is not a calendar date, as 03-51-92 for k = 51, which is enough here because the tests
    // compare it as text. Keep k below 100: k % 100 would turn 105 into 03-5-92.
    return "03-" + std::string(k < 10 ? "0" : "") + std::to_string(k % 100) + "-92";
}
std::string entryOf(int k) {
    return entryBytes(nameOf(k), dateOf(k), "REAL " + std::to_string(k));
}

// The entries are joined with nothing between or after them, so the expected file after a deletion
// can be built by adding up the entryOf() results that remain.
std::string rosterOf(int count) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) bytes += entryOf(k);
    return bytes;
}

// "  9  date    name": what the list shows for entry k of rosterOf().
std::string listLine(int k) {
    // The number fills three columns, as in "  9" and " 10". This holds up to 99.
    std::string number = " " + std::to_string(k);
    if (k < 10) number = " " + number;
    return number + "  " + dateOf(k) + "    " + nameOf(k);
}

// These are screen rows 0 to 6. The prompt row is stored without the blank that follows "==>?",
// because the captured lines are compared without trailing blanks.
const Lines DeleteScreen = {
    "",
    "                  ZELK TAVOX PLAYER DELETE",
    "                  ________________________",
    "",
    "",
    "WHICH PLAYER # DO YOU WISH TO DELETE (? TO LIST PLAYERS - E TO EXIT)",
    "==>?",
};
const Lines ListHeader = {"  #      DATE     PLAYER", std::string(43, '_')};

Lines firstLines(const TerminalSession& s, std::size_t n) {
    Lines all = s.lines();
    // A screen with fewer than n lines is filled up with empty strings, so a comparison then fails
    // or matches blank rows instead of reading past the end.
    all.resize(n);
    return all;
}

// Waits until the condition holds on the screen and the program waits for its answer.
bool waitFor(TerminalSession& s, const std::function<bool()>& condition) {
    return s.waitForPrompt(condition);
}

bool atDeleteScreen(TerminalSession& s) {
    // Eight rows are compared though the screen has seven: the empty row below the prompt rules
    // out text left over from an earlier answer. The cursor must stand in row 6, column 5, counted
    // from 0, one blank after the four characters of "==>?".
    return waitFor(s, [&] {
        return firstLines(s, 8) ==
                   Lines{DeleteScreen[0], DeleteScreen[1], DeleteScreen[2], DeleteScreen[3],
                         DeleteScreen[4], DeleteScreen[5], DeleteScreen[6], ""} &&
               s.cursorRow() == 6 && s.cursorColumn() == 5;
    });
}

// Title screen, main menu "2": the delete screen.
void enterPlayerDeletion(TerminalSession& s) {
    // A failed ASSERT in a helper returns from the helper and not from the test. The caller then
    // goes on and fails at its own next wait, so each test checks for the screen it expects after
    // this call.
    ASSERT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!")) << s.screenText();
    s.typeLine("");
    ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
    s.typeLine("2");
}

// The screen offers a capital E, and the small letter typed here has to work as well. Leaving
// through the main menu must end with status 0 and a roster that is unchanged to the byte.
TEST(PlayerDeletion, DeleteScreenAndExit) {
    TempFolder game;
    game.write(Roster, rosterOf(3));
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    EXPECT_EQ(s.foreground(1, 18), e2e::LightGreen);
    EXPECT_EQ(s.foreground(2, 18), e2e::BrightWhite);
    EXPECT_EQ(s.foreground(5, 0), e2e::BrightWhite);
    s.typeLine("e");
    ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
    s.typeLine("3");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(game.read(Roster), rosterOf(3));
}

// This is the page boundary: two header rows, 21 entries and the prompt fill 24 rows. The pause
// comes after entry 21 although no entry follows, and the next page then holds just the header, an
// empty line and the prompt.
TEST(PlayerDeletion, ListOf21PausesAfterTheLastEntry) {
    TempFolder game;
    game.write(Roster, rosterOf(21));
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("?");
    Lines page = ListHeader;
    for (int k = 1; k <= 21; ++k) page.push_back(listLine(k));
    page.push_back("PRESS <ENTER> TO CONTINUE?");
    ASSERT_TRUE(waitFor(s, [&] { return firstLines(s, 24) == page; })) << s.screenText();
    // Two rows are spelled out so that a mistake in listLine() or dateOf() cannot hide in the
    // expectation built from them. Entry 9 stands in row 10, after the two header rows.
    EXPECT_EQ(s.lines()[10], "  9  03-09-92    PLAYER 9");
    EXPECT_EQ(s.lines()[11], " 10  03-10-92    PLAYER 10");
    s.typeLine("");
    const Lines last = {ListHeader[0], ListHeader[1], "", "PRESS <ENTER> TO CONTINUE?", ""};
    ASSERT_TRUE(waitFor(s, [&] { return firstLines(s, 5) == last; })) << s.screenText();
    s.typeLine("");
    EXPECT_TRUE(atDeleteScreen(s)) << s.screenText();
}

TEST(PlayerDeletion, ListOf51OnThreePages) {
    TempFolder game;
    game.write(Roster, rosterOf(51));
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("?");
    // A page takes 21 entries, so the pages begin at 1, 22 and 43. The last one ends at min(63,
    // 51) = 51 and holds nine entries.
    for (int first : {1, 22, 43}) {
        SCOPED_TRACE(first);
        int lastEntry = std::min(first + 20, 51);
        Lines page = ListHeader;
        for (int k = first; k <= lastEntry; ++k) page.push_back(listLine(k));
        // The empty line before the prompt belongs to the end of the list. Pages that stop at 21
        // and 42 go straight to the prompt.
        if (lastEntry == 51) page.push_back("");
        page.push_back("PRESS <ENTER> TO CONTINUE?");
        // The number of compared rows follows the page: 24 for a full one, 13 for the last one
        // with its nine entries.
        ASSERT_TRUE(waitFor(s, [&] { return firstLines(s, page.size()) == page; }))
            << s.screenText();
        s.typeLine("");
    }
    EXPECT_TRUE(atDeleteScreen(s)) << s.screenText();
}

TEST(PlayerDeletion, JudgingWithFiveEntries) {
    struct Case {
        std::string answer;
        std::string shown;  // the line below the answer's empty line
    };
    // The limits are judged on the number as typed, before rounding: 5.3 is too high although it
    // would round to 5, and 0.6 is refused although it would round to 1. Inside the limits a half
    // goes to the even neighbour, so 2.5 picks 2, 3.5 picks 4 and 4.5 picks 4. Empty and
    // non-numeric answers get the same refusal as numbers that are too low.
    const Case cases[] = {
        {"5", "YOU WISH TO DELETE:  PLAYER 5"},
        {"5.3", "SORRY NO PLAYER THAT HIGH!"},
        {"6", "SORRY NO PLAYER THAT HIGH!"},
        {"4.5", "YOU WISH TO DELETE:  PLAYER 4"},
        {"2.5", "YOU WISH TO DELETE:  PLAYER 2"},
        {"3.5", "YOU WISH TO DELETE:  PLAYER 4"},
        {"1", "YOU WISH TO DELETE:  PLAYER 1"},
        {"0.6", "NO A PROPER CHOICE!"},
        {"", "NO A PROPER CHOICE!"},
        {"0", "NO A PROPER CHOICE!"},
        {"-3", "NO A PROPER CHOICE!"},
        {"X", "NO A PROPER CHOICE!"},
        {"??", "NO A PROPER CHOICE!"},
    };
    // One session runs through all the cases, so each answer also has to leave the program ready
    // for the next one.
    TempFolder game;
    game.write(Roster, rosterOf(5));
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.answer + "\"");
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        s.typeLine(c.answer);
        bool confirmation = c.shown.starts_with("YOU");
        Lines expected = {"==>? " + c.answer, "", c.shown};
        // For the empty answer the expected row would end in the prompt's blank, which the
        // captured line does not have.
        if (expected[0].back() == ' ') expected[0].pop_back();
        if (confirmation) {
            // The entry is taken from the last digit of the expected name, which works for entries
            // 1 to 9. For the answer 4.5 this gives 4, so the real name and the date must come
            // from the same entry as the name.
            int k = c.shown.back() - '0';
            expected.push_back("REAL NAME: REAL " + std::to_string(k));
            expected.push_back("LAST PLAYED : " + dateOf(k));
            expected.push_back("(Y OR N) ===>?");
        } else {
            expected.push_back("");
            expected.push_back("PRESS <ENTER> TO CONTINUE!?");
        }
        // The comparison starts at the prompt in row 6 and covers six rows for a confirmation,
        // five for a refusal. Both iterators have to come from the one copy in shown.
        ASSERT_TRUE(waitFor(s, [&] {
            Lines shown = s.lines();
            return Lines(shown.begin() + 6, shown.begin() + 6 + expected.size()) == expected;
        })) << s.screenText();
        // The confirmations are answered with N, which is why the roster can be compared with its
        // first state at the end.
        s.typeLine(confirmation ? "N" : "");
    }
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    EXPECT_EQ(game.read(Roster), rosterOf(5));
}

TEST(PlayerDeletion, OnlyYDeletes) {
    TempFolder game;
    game.write(Roster, rosterOf(3));
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    // "YES" begins with the right letter and still must not delete: the answer has to be the
    // single letter. An empty answer counts as no.
    for (const char* answer : {"YES", "N", "", "n"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        s.typeLine("2");
        ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
        s.typeLine(answer);
    }
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    EXPECT_EQ(game.read(Roster), rosterOf(3));

    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    s.typeLine("y");
    // The confirmation prompt stands in row 11, after the answer, an empty line and three lines
    // about the player. The rewrite therefore fills rows 12 to 14, and the message checked for its
    // colour below is in row 16.
    const Lines rewrite = {
        "(Y OR N) ===>? y",
        "RE-WRITING PLAYER 1",
        " *** DELETING PLAYER 2",
        "RE-WRITING PLAYER 3",
        "",
        "PLAYER 2 WAS DELETED!",
        "",
        "",
        " PRESS <ENTER> TO CONTINUE!?",
    };
    ASSERT_TRUE(waitFor(s, [&] {
        Lines shown = s.lines();
        return Lines(shown.begin() + 11, shown.begin() + 11 + rewrite.size()) == rewrite;
    })) << s.screenText();
    EXPECT_EQ(s.foreground(16, 0), e2e::LightRed);
    EXPECT_EQ(s.foreground(12, 0), e2e::BrightWhite);
    // The file is read while the program waits at the prompt, so the rewrite has to be complete
    // before the prompt appears. The old roster's backup remains beside it.
    EXPECT_EQ(game.read(Roster), entryOf(1) + entryOf(3));
    EXPECT_EQ(game.names(), (Lines{Roster, "TAVOX.DAT.bak"}));

    // Read again: the list numbers the remaining entries from 1.
    s.typeLine("");
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("?");
    // listLine() ties the number to the entry's own k, so it cannot build the second row, where
    // number 2 now stands before the data of entry 3.
    const Lines list = {ListHeader[0],
                        ListHeader[1],
                        listLine(1),
                        "  2  " + dateOf(3) + "    " + nameOf(3),
                        "",
                        "PRESS <ENTER> TO CONTINUE?"};
    EXPECT_TRUE(waitFor(s, [&] { return firstLines(s, list.size()) == list; })) << s.screenText();
}

TEST(PlayerDeletion, GameFormsAreWrittenBackQuoted) {
    TempFolder game;
    // The first entry mixes unquoted numbers with a quoted field that holds a comma, and byte 0x1A
    // follows the last entry. Deleting the second entry forces the first through reading and
    // writing: its numbers come back quoted, "SMITH, JO" is still one field, and the closing byte
    // is gone.
    game.write(Roster,
               "\"A\",\"01-01-92\",1,2,3,4,5,6,7,8,\"SMITH, JO\"\r\n"
               "\"B\",\"01-02-92\",\"x\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"R\"\r\n\x1a");
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("B WAS DELETED!")) << s.screenText();
    EXPECT_EQ(
        game.read(Roster),
        "\"A\",\"01-01-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"SMITH, JO\"\r\n");
}

TEST(PlayerDeletion, OnlyEntryAndSameNames) {
    {
        SCOPED_TRACE("only entry");
        TempFolder game;
        game.write(Roster, rosterOf(1));
        TerminalSession s(e2e::zelkonPath(), game.path);
        enterPlayerDeletion(s);
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        s.typeLine("1");
        ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
        s.typeLine("Y");
        ASSERT_TRUE(s.waitForText(" PRESS <ENTER> TO CONTINUE!?")) << s.screenText();
        // Deleting the last remaining entry leaves an empty file in place; the roster is not
        // removed.
        EXPECT_EQ(game.read(Roster), "");
        EXPECT_TRUE(game.exists(Roster));
        s.typeLine("");
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        s.typeLine("?");
        const Lines list = {ListHeader[0], ListHeader[1], "", "PRESS <ENTER> TO CONTINUE?", ""};
        EXPECT_TRUE(waitFor(s, [&] { return firstLines(s, list.size()) == list; }))
            << s.screenText();
        s.typeLine("");
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        // With no entries left, even 1 lies above the highest number.
        s.typeLine("1");
        EXPECT_TRUE(s.waitForText("SORRY NO PLAYER THAT HIGH!")) << s.screenText();
    }
    {
        SCOPED_TRACE("same names");
        TempFolder game;
        const std::string first = entryBytes("TWIN", "01-01-92", "FIRST");
        const std::string second = entryBytes("TWIN", "01-02-92", "SECOND");
        // The twins stand at positions 2 and 4 and differ in date and real name. Choosing 4 must
        // take out that position alone; a deletion that matched names would also hit entry 2.
        game.write(Roster, entryOf(1) + first + entryOf(3) + second);
        TerminalSession s(e2e::zelkonPath(), game.path);
        enterPlayerDeletion(s);
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        s.typeLine("4");
        ASSERT_TRUE(s.waitForText("REAL NAME: SECOND")) << s.screenText();
        s.typeLine("Y");
        ASSERT_TRUE(s.waitForText("TWIN WAS DELETED!")) << s.screenText();
        EXPECT_EQ(game.read(Roster), entryOf(1) + first + entryOf(3));
    }
}

// A roster that a rewrite would spoil is not rewritten: after Y, two light-red lines say why,
// then the pause, and the delete screen comes back with the roster as it was.
TEST(PlayerDeletion, ARosterARewriteWouldSpoilIsRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines refusal;  // the screen's rows from the row of the answer Y on
    };
    const Case cases[] = {
        {"a double quote in a field",
         rosterOf(2) + "\"Q\",\"01-01-92\",1,2,3,4,5,6,7,X\"Y,\"R\"\r\n",
         {"(Y OR N) ===>? Y", "",
          "CANNOT DELETE: ENTRY 3 OF TAVOX.DAT HOLDS A DOUBLE QUOTE (\") IN A FIELD,",
          "WHICH THE FILE CANNOT CARRY. TAVOX.DAT WAS NOT CHANGED.", "",
          "PRESS <ENTER> TO CONTINUE!?"}},
        // Bytes after a byte 26, which the reading never sees and a rewrite would drop. The
        // first line is 82 characters: the terminal wraps it.
        {"bytes after the end mark",
         rosterOf(1) + "\x1a" + entryOf(2),
         {"(Y OR N) ===>? Y", "",
          "CANNOT DELETE: TAVOX.DAT HOLDS 65 BYTES AFTER ITS END MARK (BYTE 26) AT OFFSET 6", "5,",
          "WHICH A REWRITE WOULD DROP. TAVOX.DAT WAS NOT CHANGED.", "",
          "PRESS <ENTER> TO CONTINUE!?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        game.write(Roster, c.bytes);
        TerminalSession s(e2e::zelkonPath(), game.path);
        enterPlayerDeletion(s);
        ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
        s.typeLine("1");
        ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
        s.typeLine("Y");
        ASSERT_TRUE(s.waitForText("TAVOX.DAT WAS NOT CHANGED.")) << s.screenText();
        ASSERT_TRUE(waitFor(s, [&] {
            Lines shown = s.lines();
            return Lines(shown.begin() + 11, shown.begin() + 11 + c.refusal.size()) == c.refusal;
        })) << s.screenText();
        EXPECT_EQ(s.foreground(13, 0), e2e::LightRed);
        EXPECT_EQ(s.foreground(static_cast<int>(11 + c.refusal.size() - 3), 0), e2e::LightRed);
        s.typeLine("");
        EXPECT_TRUE(atDeleteScreen(s)) << s.screenText();
        EXPECT_EQ(game.read(Roster), c.bytes);
        EXPECT_EQ(game.names(), Lines{Roster});
    }
}

TEST(PlayerDeletion, SymbolicLinkKeepsTheLink) {
    TempFolder game;
    ASSERT_EQ(mkdir(game.file("DATA").c_str(), 0755), 0);
    game.write("DATA/ROSTER.DAT", rosterOf(2));
    // A relative link target is resolved from the folder that holds the link, so this points into
    // DATA inside the game folder.
    ASSERT_EQ(symlink("DATA/ROSTER.DAT", game.file(Roster).c_str()), 0);
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("PLAYER 1 WAS DELETED!")) << s.screenText();
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the regular file. A
    // rewrite that put a new file under the roster's name would fail here.
    ASSERT_EQ(lstat(game.file(Roster).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(game.read("DATA/ROSTER.DAT"), entryOf(2));
    // No new name may appear beside the link. The contents of DATA are not part of this list.
    EXPECT_EQ(game.names(), (Lines{"DATA", Roster}));
}

// The fatal report at the cursor: a line end, the text with the module and place, a line
// end; then the key prompt.
void expectFatalReport(TerminalSession& s, const std::string& text) {
    ASSERT_TRUE(s.waitForPrompt([&] {
        return s.screenText().find("Hit any key to return to system") != std::string::npos;
    })) << s.screenText();
    // The cursor waits in the row of the key prompt, and the report begins three rows higher: with
    // the cursor in row 9 it fills rows 6 to 9. The check that follows keeps a negative row from
    // being used as an index.
    const int row = s.cursorRow() - 3;
    ASSERT_GE(row, 0) << s.screenText();
    // The address varies, so it is matched by its form of twice four hexadecimal digits. The text
    // goes into the pattern unescaped; a message with characters such as a dot or a bracket would
    // need escaping first.
    const std::regex report(text + " in module ZELKON   at address [0-9A-F]{4}:[0-9A-F]{4}");
    Lines shown = s.lines();
    EXPECT_EQ(shown[row], "");
    EXPECT_TRUE(std::regex_match(shown[row + 1], report)) << s.screenText();
    EXPECT_EQ(shown[row + 2], "");
    EXPECT_EQ(shown[row + 3], "Hit any key to return to system");
    EXPECT_TRUE(s.running());
    // A single key without Enter must be enough to end the program, which until then has to be
    // still running.
    s.type("x");
    EXPECT_EQ(s.waitExit(), 255);
}

TEST(PlayerDeletion, MissingRosterIsFatal) {
    TempFolder game;
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    // The roster is read on the way into the delete screen, so the error comes before any player
    // number is asked for. The failed attempt must not create the file.
    ASSERT_TRUE(s.waitForText("File not found")) << s.screenText();
    expectFatalReport(s, "File not found");
    EXPECT_EQ(game.names(), Lines{});
}

TEST(PlayerDeletion, FullDiskLeavesTheOldRoster) {
    TempFolder game;
    const std::string bytes = rosterOf(6);
    game.write(Roster, bytes);
    e2e::RunOptions options;
    // The limit is set in the child so that the test process itself can go on writing files. By
    // default SIGXFSZ would kill the program; an ignored signal and a resource limit both survive
    // an exec. The limit applies to files and does not stop the terminal output.
    options.inChild = [] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        // Each entry here takes 65 bytes, so the five to be kept need 325 and the limit of 100
        // falls inside the second one.
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    TerminalSession s(e2e::zelkonPath(), game.path, options);
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("6");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("Disk full")) << s.screenText();
    // The screen lines of the rewrite came first, one per entry.
    EXPECT_NE(s.screenText().find("RE-WRITING PLAYER 5\n *** DELETING PLAYER 6\n"),
              std::string::npos)
        << s.screenText();
    expectFatalReport(s, "Disk full");
    // The old roster must survive whole, and no partly written file may remain beside it.
    EXPECT_EQ(game.read(Roster), bytes);
    EXPECT_EQ(game.names(), Lines{Roster});
}

TEST(PlayerDeletion, ReadOnlyRosterIsRefused) {
    // Root passes the permission checks, so the program has to run as another user for the file
    // modes to count. Where that cannot be arranged the test is skipped.
    const e2e::ProgramForNobody zelkon = e2e::programForNobody(e2e::zelkonPath());
    if (zelkon.path.empty()) GTEST_SKIP() << zelkon.skipReason;
    TempFolder game;
    const std::string bytes = rosterOf(2);
    game.write(Roster, bytes);
    // The folder is open to everyone, so a new file could be created and moved over the roster.
    // The refusal must therefore come from the roster's own mode, 0444.
    ASSERT_EQ(chmod(game.path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(game.file(Roster).c_str(), 0444), 0);
    TerminalSession s(zelkon.path, game.path, e2e::asNobody());
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("Path/File access error")) << s.screenText();
    // Refused before anything was written: no rewrite line came first.
    EXPECT_EQ(s.screenText().find("RE-WRITING"), std::string::npos) << s.screenText();
    expectFatalReport(s, "Path/File access error");
    EXPECT_EQ(game.read(Roster), bytes);
    EXPECT_EQ(game.names(), Lines{Roster});
}

TEST(PlayerDeletion, UnwritableFolderIsWrittenInPlace) {
    const e2e::ProgramForNobody zelkon = e2e::programForNobody(e2e::zelkonPath());
    if (zelkon.path.empty()) GTEST_SKIP() << zelkon.skipReason;
    TempFolder game;
    game.write(Roster, rosterOf(2));
    // This is the reverse of the read-only case: the roster may be written but nothing can be
    // created beside it, so the new content has to go into the existing file.
    ASSERT_EQ(chmod(game.file(Roster).c_str(), 0666), 0);
    ASSERT_EQ(chmod(game.path.c_str(), 0755), 0);  // owned by root: nobody may not create here
    TerminalSession s(zelkon.path, game.path, e2e::asNobody());
    enterPlayerDeletion(s);
    ASSERT_TRUE(atDeleteScreen(s)) << s.screenText();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("PLAYER 2 WAS DELETED!")) << s.screenText();
    EXPECT_EQ(game.read(Roster), entryOf(1));
    struct stat st;
    ASSERT_EQ(stat(game.file(Roster).c_str(), &st), 0);
    // The owner is still root. A file newly created by the program would belong to nobody, so this
    // shows that the roster was not replaced.
    EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
