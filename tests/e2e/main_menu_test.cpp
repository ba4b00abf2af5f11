// zelkon's title screen and main menu on an 80x25 terminal, and through pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Edges and empty lines of the title box: 14 spaces, the frame, 43 inner characters, the frame.
const std::string BoxTop = "              █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█";
const std::string BoxEmpty = "              █                                           █";
const std::string BoxBottom = "              █▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█";

const std::string TitlePrompt = "                  PRESS <ENTER> TO CONTINUE!? ";
const std::string MenuPrompt = "                           ==>";

// The title screen as shown, one string per row (trailing blanks removed).
const std::vector<std::string> TitleScreen = {
    "",
    BoxTop,
    BoxEmpty,
    BoxEmpty,
    "              █             ZELK TAVOX TOOLS!             █",
    BoxEmpty,
    "              █                VERSION 3.0                █",
    BoxEmpty,
    BoxEmpty,
    "              █        FOR USE WITH 500 & 1000 CELLS      █",
    BoxEmpty,
    "              █        CELL AND PLAYER MAINTENANCE        █",
    BoxEmpty,
    BoxBottom,
    "",
    "",
    "",
    "                  PRESS <ENTER> TO CONTINUE!?",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

const std::vector<std::string> MainMenu = {
    "",
    "",
    "",
    "",
    "",
    "                             ZELK TAVOX TOOLS!",
    "                             -----------------",
    "",
    "",
    "                           1. ZELK CELL EDITOR",
    "                           2. PLAYER EDITOR",
    "                           3. EXIT",
    "                           ==>",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

// A game folder with the sample files, so that player deletion finds its roster.
struct GameFolder : TempFolder {
    GameFolder() {
        std::string command = samplePath() + " " + path;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

bool showsMainMenu(const TerminalSession& term) {
    return term.lines() == MainMenu && term.cursorRow() == 12 && term.cursorColumn() == 30;
}

class MainMenuTest : public ::testing::Test {
  protected:
    GameFolder folder;
    TerminalSession term{zelkonPath(), folder.path};

    void passTitleScreen() {
        ASSERT_TRUE(term.waitForText("PRESS <ENTER> TO CONTINUE!")) << term.screenText();
        term.typeLine("");
        ASSERT_TRUE(term.waitUntil([&] { return showsMainMenu(term); })) << term.screenText();
    }

    // Types the answer at the menu prompt and waits until it stands there, then Enter.
    void answer(const std::string& text) {
        term.type(text);
        ASSERT_TRUE(term.waitUntil([&] { return term.line(12) == MenuPrompt + text; }))
            << term.screenText();
        term.type("\r");
    }
};

TEST_F(MainMenuTest, TitleScreenLinesColoursAndCursor) {
    ASSERT_TRUE(term.waitUntil([&] {
        return term.lines() == TitleScreen && term.cursorRow() == 17 && term.cursorColumn() == 46;
    })) << term.screenText();
    EXPECT_EQ(term.lines(), TitleScreen) << term.screenText();
    EXPECT_EQ(term.rawLine(17).substr(0, TitlePrompt.size()), TitlePrompt);
    EXPECT_EQ(term.cursorRow(), 17);
    EXPECT_EQ(term.cursorColumn(), 46);
    for (int row = 1; row <= 13; ++row) {
        SCOPED_TRACE(row);
        for (int column : {14, 15, 40, 57, 58}) {
            SCOPED_TRACE(column);
            EXPECT_EQ(term.foreground(row, column), BrightWhite);
            EXPECT_EQ(term.background(row, column), Black);
        }
    }
    for (int column : {18, 43, 44}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(term.foreground(17, column), LightRed);
        EXPECT_EQ(term.background(17, column), Black);
    }
}

TEST_F(MainMenuTest, TextTypedAtThePauseIsIgnored) {
    ASSERT_TRUE(term.waitForText("PRESS <ENTER> TO CONTINUE!")) << term.screenText();
    term.typeLine("3");  // not a menu answer: only the pause's
    ASSERT_TRUE(term.waitUntil([&] { return showsMainMenu(term); })) << term.screenText();
    term.settle();  // and stays: the "3" did not end the program
    EXPECT_TRUE(term.running());
}

TEST_F(MainMenuTest, MainMenuLinesColoursAndCursor) {
    passTitleScreen();
    EXPECT_EQ(term.foreground(5, 29), LightRed);
    EXPECT_EQ(term.foreground(6, 29), BrightWhite);
    for (int row = 9; row <= 11; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(term.foreground(row, 27), LightCyan);
        EXPECT_EQ(term.background(row, 27), Black);
    }
    EXPECT_EQ(term.foreground(12, 27), LightCyan);
    // The answer is echoed in the menu's colour.
    term.type("2");
    ASSERT_TRUE(term.waitForText("==>2")) << term.screenText();
    EXPECT_EQ(term.foreground(12, 30), LightCyan);
    EXPECT_EQ(term.background(12, 30), Black);
    EXPECT_EQ(term.cursorColumn(), 31);
}

TEST_F(MainMenuTest, RejectedAnswersRedrawTheMenu) {
    passTitleScreen();
    for (const char* rejected : {"", "0", "4", "-1", "ABC", "3.1", "99", "-3"}) {
        SCOPED_TRACE(std::string("answer \"") + rejected + "\"");
        const std::size_t clears = term.clears();
        answer(rejected);
        // Drawn again: cleared, and the whole menu with the cursor after the prompt.
        EXPECT_TRUE(term.waitUntil([&] { return term.clears() > clears && showsMainMenu(term); }))
            << term.screenText();
        EXPECT_TRUE(term.running());
    }
    EXPECT_EQ(term.bells(), 0);
}

TEST_F(MainMenuTest, ThreeClearsTheScreenAndEnds) {
    passTitleScreen();
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_EQ(term.lines(), std::vector<std::string>(25, "")) << term.screenText();
    EXPECT_EQ(term.cursorRow(), 0);
    EXPECT_EQ(term.cursorColumn(), 0);
}

// Needs player deletion: its screen is told by its heading.
TEST_F(MainMenuTest, OtherAnswersInRangeOpenPlayerDeletion) {
    passTitleScreen();
    for (const char* accepted : {"2", "1.0", "01", "2.5", "2.9", "3.0", "03", "1X", " 2"}) {
        SCOPED_TRACE(std::string("answer \"") + accepted + "\"");
        term.typeLine(accepted);
        ASSERT_TRUE(term.waitForText("ZELK TAVOX PLAYER DELETE")) << term.screenText();
        ASSERT_TRUE(term.waitUntil([&] { return term.cursorColumn() == 5; })) << term.screenText();
        // Back from player deletion: the whole menu again, never the title screen.
        term.typeLine("E");
        ASSERT_TRUE(term.waitUntil([&] { return showsMainMenu(term); })) << term.screenText();
    }
}

// Needs the cell editor: its caution screen is told by "CAUTION!!".
TEST_F(MainMenuTest, OneOpensTheCellEditorAndComesBack) {
    passTitleScreen();
    term.typeLine("1");
    // Keys typed once a screen is up wait for its prompt: nothing is read before it.
    ASSERT_TRUE(term.waitForText("CAUTION!!")) << term.screenText();
    term.typeLine("");
    ASSERT_TRUE(term.waitForText("1. 500 CELL VERSION")) << term.screenText();
    term.typeLine("1");
    ASSERT_TRUE(term.waitForText("ZELK MAINTENANCE MENU")) << term.screenText();
    term.typeLine("9");  // not offered: back to the main menu
    ASSERT_TRUE(term.waitUntil([&] { return showsMainMenu(term); })) << term.screenText();
}

TEST_F(MainMenuTest, CommaAnswerIsRedoneBeforeTheMenuJudgesIt) {
    passTitleScreen();
    answer("1,2");
    ASSERT_TRUE(term.waitUntil([&] { return term.line(15) == MenuPrompt; })) << term.screenText();
    EXPECT_EQ(term.line(12), MenuPrompt + "1,2");
    EXPECT_EQ(term.line(13), "");
    EXPECT_EQ(term.line(14), "Redo from start");
    EXPECT_EQ(term.line(15), MenuPrompt);
    EXPECT_EQ(term.cursorRow(), 15);
    EXPECT_EQ(term.cursorColumn(), 30);
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
}

TEST(MainMenuPiped, TranscriptOfEnterAndThree) {
    GameFolder folder;
    PipeResult result = runPiped(zelkonPath(), folder.path, "\n3\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    std::string expected = "\n";
    for (int row = 1; row <= 16; ++row) expected += TitleScreen[row] + "\n";
    expected += TitlePrompt + "\n";
    for (int row = 0; row < 12; ++row) expected += MainMenu[row] + "\n";
    expected += MenuPrompt + "3\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.out.find('\033'), std::string::npos);
}

TEST(MainMenuPiped, EndOfInputAtTheMenuIsFatalNotALoop) {
    GameFolder folder;
    PipeResult result = runPiped(zelkonPath(), folder.path, "\n4\n");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("Input past end of file"), std::string::npos) << result.out;
    // The menu was drawn twice: once at first, once after the rejected 4.
    std::size_t first = result.out.find("3. EXIT");
    ASSERT_NE(first, std::string::npos);
    std::size_t second = result.out.find("3. EXIT", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(result.out.find("3. EXIT", second + 1), std::string::npos);
}

}  // namespace
}  // namespace e2e
