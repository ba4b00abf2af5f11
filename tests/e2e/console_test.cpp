// The console layer seen through zelkon's main menu prompt: the line editor's keys, long
// answers that wrap, "Redo from start", interruption, signals and the piped mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/harness.h"

namespace {

// Many numbers in the tests follow from this width: the cursor stands at column 30 before an empty
// answer, and 80 - 30 = 50 characters fit beside the prompt.
const std::string MenuPrompt = "                           ==>";  // 30 columns

// ESC [ then zeros (a parameter's leading zeros) then `tail`: `length` bytes in all.
std::string paddedCsi(std::size_t length, const std::string& tail) {
    // For a length of 32 and the tail "1;5D" this gives 2 + 26 zeros + 4 bytes. The length must be
    // at least the tail's plus 2; below that the unsigned subtraction wraps round and the string
    // constructor throws.
    return "\x1b[" + std::string(length - 2 - tail.size(), '0') + tail;
}

// Brings zelkon past its title screen and leaves it waiting at an empty menu prompt. The folder is
// declared before the session because the session starts in it, and so it is also destroyed after
// the session.
struct ZelkonAtMenu {
    e2e::TempFolder folder;
    e2e::TerminalSession session;
    // The screen row of the first menu prompt, from which the tests count; it no longer points at
    // that prompt once the screen has scrolled.
    int promptRow = -1;

    // Fatal assertions cannot be used in a constructor, so a program that does not reach the menu
    // is recorded as a failure and the test body still runs.
    explicit ZelkonAtMenu(const e2e::RunOptions& options = {})
        : session(e2e::zelkonPath(), folder.path, options) {
        EXPECT_TRUE(session.waitForText("PRESS <ENTER> TO CONTINUE!?")) << session.screenText();
        session.typeLine("");
        // Waits for the cursor as well as the text, so that the keys of the test are not sent
        // before the prompt is complete.
        EXPECT_TRUE(session.waitUntil([&] {
            return session.cursorColumn() == 30 && session.line(session.cursorRow()) == MenuPrompt;
        })) << session.screenText();
        promptRow = session.cursorRow();
    }
};

TEST(ConsoleLineEditor, KeysTypedAndLineShownBeforeEnter) {
    // Some keys are written as two literals side by side because \x takes in every hexadecimal
    // digit that follows: "\x1bd" would be one escape, not Esc and the letter d. In "overwrite
    // first" two Lefts put the cursor on index 1, where X replaces the b. In "Tab" the answer is
    // filled with spaces up to index 8, so the c ends at 9. The rows of 32 and 33 bytes mark the
    // longest sequence taken as a key; one byte more is refused with a beep.
    const struct {
        const char* name;
        std::string keys;
        std::string shown;  // after the prompt
        // Counted in characters, not bytes: "café █" is 6 here, though it takes 9 bytes in UTF-8.
        int cursor;         // index in the answer
        // The exact number, as a refused key beeps once: the nine control keys of one row must
        // give 9.
        int beeps;
    } rows[] = {
        {"characters", "abc", "abc", 3, 0},
        {"overwrite first", "abc\x1b[D\x1b[DX", "aXc", 2, 0},
        {"Ins inserts", "abc\x1b[H\x1b[2~XY", "XYabc", 2, 0},
        {"Ctrl-R inserts", "abc\x0b\x12XY", "XYabc", 2, 0},
        {"Right ends insert", "abc\x1b[1~\x1b[2~\x1b[CX", "aXc", 2, 0},
        {"Backspace 127", "abc\x7f", "ab", 2, 0},
        {"Backspace 8", "abc\b\b", "a", 1, 0},
        {"Backspace at start", "abc\x1bOH\x7f", "bc", 0, 0},
        {"Del", "abc\x1b[D\x1b[D\x1b[3~", "ac", 1, 0},
        {"Ctrl-] and Ctrl-\\", "abc\x1d\x1d\x1cX", "abX", 3, 0},
        {"Home End", "abc\x1b[H\x1b[FX", "abcX", 4, 0},
        {"Home End by 4~ and O-F", "abc\x1b[1~\x1b[4~X\x1bOHY\x1bOFZ", "YbcXZ", 5, 0},
        {"Ctrl-K Ctrl-N", "abc\x0bX\x0eY", "XbcY", 4, 0},
        {"Esc then a key",
         "abc\x1b"
         "d",
         "d", 1, 0},
        {"lone Esc", "abc\x1b", "", 0, 0},
        {"Ctrl-U", "abc\x15", "", 0, 0},
        {"Ctrl-E", "abcdef\x0b\x1b[C\x1b[C\x05", "ab", 2, 0},
        {"Ctrl-End", "abcdef\x0b\x1b[C\x1b[1;5F", "a", 1, 0},
        {"Tab", "ab\tc", "ab      c", 9, 0},
        {"Ctrl-Left", "one two\x1b[1;5DX", "one Xwo", 5, 0},
        {"Ctrl-B", "one two\x02\x02X", "Xne two", 1, 0},
        {"Ctrl-Right", "one two\x0b\x1b[1;5CX", "one Xwo", 5, 0},
        {"Ctrl-F", "one two\x0b\x06X", "one Xwo", 5, 0},
        {"Ctrl-J ignored", "a\nb", "ab", 2, 0},
        {"cp437 character", "caf\xc3\xa9 \xe2\x96\x88", "café █", 6, 0},
        {"no cp437 byte", "a\xe2\x82\xac", "a", 1, 1},
        {"Up Down", "ab\x1b[A\x1b[B", "ab", 2, 2},
        {"Ctrl-Home Ctrl-PgDn", "ab\x1b[1;5H\x1b[6;5~", "ab", 2, 2},
        {"Ctrl-G Ctrl-L", "ab\x07\x0c", "ab", 2, 2},
        {"Ctrl-S Ctrl-Q Ctrl-Z arrive as keys",
         "a\x13\x11\x1a"
         "b",
         "ab", 2, 3},
        {"other control keys", "\x01\x04\x0f\x10\x14\x16\x17\x18\x19", "", 0, 9},
        {"Ctrl-Left of 32 bytes", "one two" + paddedCsi(32, "1;5D") + "X", "one Xwo", 5, 0},
        {"sequence of 33 bytes", "ab" + paddedCsi(33, "1;5D") + "c", "abc", 3, 1},
        {"long sequence cut by Ctrl-B", "ab" + paddedCsi(60, "1;1;1;") + "\x02X", "Xb", 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new program for each row, since the answer, the insert mode and the bell count would
        // otherwise carry over.
        ZelkonAtMenu z;
        // Needed for rows such as "lone Esc" and "Ctrl-U", whose expected line is the empty prompt
        // that stands there before any key is typed.
        const std::size_t before = z.session.output().size();
        z.session.type(row.keys);
        // The keys have been answered (nothing typed leaves the screen as it was) and the
        // expected line stands.
        EXPECT_TRUE(z.session.waitUntil([&] {
            return z.session.output().size() > before &&
                   z.session.line(z.promptRow) == MenuPrompt + row.shown &&
                   z.session.cursorColumn() == 30 + row.cursor && z.session.bells() == row.beeps;
        })) << z.session.screenText();
        // These repeat the condition of the wait one by one, so that after a timeout the report
        // tells which part was wrong.
        EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + row.shown) << z.session.screenText();
        EXPECT_EQ(z.session.cursorRow(), z.promptRow);
        EXPECT_EQ(z.session.cursorColumn(), 30 + row.cursor);
        EXPECT_EQ(z.session.bells(), row.beeps);
        EXPECT_TRUE(z.session.running());
    }
}

TEST(ConsoleLineEditor, The256thCharacterBeeps) {
    ZelkonAtMenu z;
    // An answer holds 255 characters; the last x is refused, so the bell rings once and the text
    // stays as it is.
    z.session.type(std::string(256, 'x'));
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.bells() == 1 && z.session.cursorRow() == z.promptRow + 3 &&
               z.session.cursorColumn() == 45;
    })) << z.session.screenText();
    EXPECT_EQ(z.session.bells(), 1);
    // 30 + 255 = 285 columns: three full lines and 45 characters on the fourth.
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + std::string(50, 'x'));
    // The fourth line is then reached with 50 + 80 + 80 + 45 = 255 characters.
    EXPECT_EQ(z.session.line(z.promptRow + 1), std::string(80, 'x'));
    EXPECT_EQ(z.session.line(z.promptRow + 3), std::string(45, 'x'));
    EXPECT_EQ(z.session.cursorRow(), z.promptRow + 3);
    EXPECT_EQ(z.session.cursorColumn(), 45);
}

// A paste of an endless escape sequence is one refused key, taken up to its final byte or
// until nothing more comes; none of it is typed, and the next key is read as usual.
TEST(ConsoleLineEditor, PastedEscapeSequenceOfManyParametersIsOneBeep) {
    // Grows to 204800 bytes, far beyond the 32 a key may have, and ends in a semicolon, which
    // leaves the sequence open for what the row adds.
    std::string paste = "\x1b[";
    while (paste.size() < std::size_t{200} * 1024) paste += "1;";
    const struct {
        const char* name;
        // "D" would be the Left key if the parameters were dropped; the c would then replace the b
        // and give "ac".
        std::string end;  // typed with the paste
    } rows[] = {
        {"ended by its final byte", "D"},
        {"ended when nothing more comes", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ZelkonAtMenu z;
        z.session.type("ab" + paste + row.end);
        // The beep comes once the sequence has ended, so the next key is a key of its own.
        ASSERT_TRUE(z.session.waitUntil([&] { return z.session.bells() > 0; }))
            << z.session.screenText();
        // Sent only after the beep: c could itself be the final byte of a sequence, so in the row
        // without an end it would be swallowed if it came too early.
        z.session.type("c");
        ASSERT_TRUE(z.session.waitForText(MenuPrompt + "abc")) << z.session.screenText();
        z.session.settle();  // nothing more comes: no second beep, no stray characters
        EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + "abc");
        // Parameters taken as text would have run over into this line.
        EXPECT_EQ(z.session.line(z.promptRow + 1), "");
        EXPECT_EQ(z.session.cursorRow(), z.promptRow);
        EXPECT_EQ(z.session.cursorColumn(), 33);
        EXPECT_EQ(z.session.bells(), 1);
        EXPECT_TRUE(z.session.running());
    }
}

TEST(ConsoleLineEditor, LongAnswerWrapsAndEditsAcrossLines) {
    ZelkonAtMenu z;
    std::string answer;
    // The repeated alphabet makes a character that is lost or moved at the wrap visible, which a
    // row of equal letters would not.
    for (int i = 0; i < 120; ++i) answer += static_cast<char>('a' + i % 26);
    z.session.type(answer);
    // 30 + 120 = 150 columns: 80 on the first line and 70 on the second.
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.cursorRow() == z.promptRow + 1 && z.session.cursorColumn() == 70;
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + answer.substr(0, 50));
    EXPECT_EQ(z.session.line(z.promptRow + 1), answer.substr(50));
    EXPECT_EQ(z.session.cursorRow(), z.promptRow + 1);
    EXPECT_EQ(z.session.cursorColumn(), 70);
    // Home goes back to the first line; inserting there pushes the text over the wrap.
    const std::string edited = "#" + answer;
    // Ins is needed because typing overwrites by default; without it the # would replace the a and
    // nothing would move.
    z.session.type("\x1b[H\x1b[2~#");
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(z.promptRow + 1) == edited.substr(50) &&
               z.session.cursorColumn() == 31;
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + edited.substr(0, 50));
    EXPECT_EQ(z.session.line(z.promptRow + 1), edited.substr(50));
    EXPECT_EQ(z.session.cursorRow(), z.promptRow);
    EXPECT_EQ(z.session.cursorColumn(), 31);
    // Erasing to the end empties the second line again.
    z.session.type("\x05");
    ASSERT_TRUE(z.session.waitUntil([&] { return z.session.line(z.promptRow + 1).empty(); }))
        << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + "#");
    EXPECT_EQ(z.session.line(z.promptRow + 1), "");
}

TEST(ConsoleLineEditor, AnswerOfExactlyAFullLineLeavesNoEmptyLine) {
    ZelkonAtMenu z;
    // The comma makes the menu refuse the answer, so a new prompt appears whose row can be
    // checked.
    z.session.typeLine("1," + std::string(48, 'x'));  // 30 + 50 = 80 columns
    // The new prompt comes three rows down, as after a short answer. If the full line moved the
    // cursor on and Enter did so again, it would be four.
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(z.promptRow + 3) == MenuPrompt && z.session.cursorColumn() == 30;
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow + 1), "");
    EXPECT_EQ(z.session.line(z.promptRow + 2), "Redo from start");
    EXPECT_EQ(z.session.line(z.promptRow + 3), MenuPrompt);
}

TEST(ConsoleLineEditor, WrapsAtColumn80OnAWiderTerminal) {
    e2e::RunOptions wide;
    wide.columns = 100;
    wide.rows = 30;
    ZelkonAtMenu z(wide);
    // 30 + 60 = 90 columns would fit on this terminal of 100, yet ten characters must go to the
    // next line.
    z.session.type(std::string(60, 'y'));
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(z.promptRow + 1) == std::string(10, 'y');
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + std::string(50, 'y'));
    EXPECT_EQ(z.session.line(z.promptRow + 1), std::string(10, 'y'));
    // Ten of the eleven Backspaces empty the second line; the last crosses back over the wrap and
    // removes the 50th y, whose place the Z takes.
    z.session.type("\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7fZ");
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(z.promptRow) == MenuPrompt + std::string(49, 'y') + "Z";
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + std::string(49, 'y') + "Z");
    EXPECT_EQ(z.session.line(z.promptRow + 1), "");
}

TEST(ConsoleLineEditor, LongAnswerAtTheBottomLineScrolls) {
    ZelkonAtMenu z;
    // Each refused answer adds the answer line, an empty line and "Redo from start".
    const auto redos = [&] {
        std::size_t count = 0;
        for (std::size_t at = 0;
             (at = z.session.output().find("Redo from start", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    // Moves the prompt down to row 24, the bottom line with rows counted from 0. From there on the
    // screen scrolls, so the prompt cannot go past it.
    while (z.session.cursorRow() < 24) {
        // Before the typed answer is shown, the old prompt already looks like the new one; the
        // higher count tells them apart.
        const std::size_t before = redos();
        z.session.typeLine("1,2");
        ASSERT_TRUE(z.session.waitUntil([&] {
            return redos() > before && z.session.cursorColumn() == 30 &&
                   z.session.line(z.session.cursorRow()) == MenuPrompt;
        })) << z.session.screenText();
    }
    ASSERT_EQ(z.session.line(24), MenuPrompt);
    z.session.type(std::string(100, 'z'));
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(24) == std::string(50, 'z') && z.session.cursorColumn() == 50;
    })) << z.session.screenText();
    // The answer needs a second line: the screen has scrolled up by one.
    EXPECT_EQ(z.session.line(23), MenuPrompt + std::string(50, 'z'));
    EXPECT_EQ(z.session.line(24), std::string(50, 'z'));
    EXPECT_EQ(z.session.cursorRow(), 24);
    EXPECT_EQ(z.session.cursorColumn(), 50);
    // Home has to find the start of the answer where it stands after the scrolling. The A
    // overwrites the first z there, so 49 of them follow it.
    z.session.type("\x1b[HA");
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(23) == MenuPrompt + "A" + std::string(49, 'z') &&
               z.session.cursorColumn() == 31;
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(23), MenuPrompt + "A" + std::string(49, 'z'));
    EXPECT_EQ(z.session.cursorRow(), 23);
    EXPECT_EQ(z.session.cursorColumn(), 31);
}

TEST(ConsolePromptedInput, UnquotedCommaAtTheMenuIsRedoFromStart) {
    ZelkonAtMenu z;
    z.session.typeLine("1,2");
    // The new prompt is the last thing drawn, so once it stands the lines above it can be checked
    // without further waiting.
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(z.promptRow + 3) == MenuPrompt && z.session.cursorColumn() == 30;
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + "1,2");
    EXPECT_EQ(z.session.line(z.promptRow + 1), "");
    EXPECT_EQ(z.session.line(z.promptRow + 2), "Redo from start");
    EXPECT_EQ(z.session.line(z.promptRow + 3), MenuPrompt);
    EXPECT_EQ(z.session.cursorRow(), z.promptRow + 3);
    EXPECT_EQ(z.session.cursorColumn(), 30);
}

// True when line input, echo, the signal keys, carriage return to line feed on input and output
// processing are all on. It does not compare with saved settings, but relies on a new terminal
// having these on.
bool saneSettings(const termios& t) {
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) &&
           (t.c_iflag & ICRNL) && (t.c_oflag & OPOST);
}

TEST(ConsoleProgramEnd, CtrlCInterruptsWithExitZeroAndRestoresTheTerminal) {
    ZelkonAtMenu z;
    // The terminal passes byte 3 on as a key while the line editor reads, so the program itself
    // shows ^C behind the answer.
    z.session.type("ab\x03");
    ASSERT_TRUE(z.session.waitUntil([&] {
        return z.session.line(z.promptRow + 1) == "Hit any key to return to system";
    })) << z.session.screenText();
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + "ab^C");
    EXPECT_EQ(z.session.line(z.promptRow + 1), "Hit any key to return to system");
    // The program waits for this key; without it, it would not end and the exit code could not be
    // read.
    z.session.type("q");
    // The Ctrl-C key gives 0, while a SIGINT sent from outside ends the program by that signal, as
    // the test of the termination signals expects.
    EXPECT_EQ(z.session.waitExit(), 0);
    EXPECT_TRUE(saneSettings(z.session.terminalSettings()));
    // The colours are back to the terminal's default; the screen stays.
    EXPECT_NE(z.session.output().rfind("\x1b[0m"), std::string::npos);
    // An end that cleared the screen would have removed this line.
    EXPECT_EQ(z.session.line(z.promptRow), MenuPrompt + "ab^C");
}

TEST(ConsoleProgramEnd, CtrlCOnACookedTerminalWithOutputRedirectedIsAnInterruption) {
    // Standard output goes to a file, so the terminal stays in its own mode and sends
    // SIGINT for Ctrl-C itself: still the operator's interruption, exit code 0.
    e2e::TempFolder folder;
    const std::string outPath = folder.path + "/out.txt";
    e2e::RunOptions options;
    // Runs in the child before zelkon starts; input and standard error stay on the terminal. The
    // path is captured by copy.
    options.inChild = [outPath] {
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
    };
    e2e::TerminalSession session(e2e::zelkonPath(), folder.path, options);
    // Reads the whole file anew on each call, since the program goes on writing to it while the
    // test waits.
    const auto written = [&] {
        std::ifstream in(outPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(
        session.waitUntil([&] { return written().find("PRESS <ENTER>") != std::string::npos; }));
    session.typeLine("");
    // Ctrl-C must come when the menu waits for an answer. The wait also needs the prompt to reach
    // the file before the program starts reading.
    ASSERT_TRUE(session.waitUntil([&] { return written().ends_with(MenuPrompt); })) << written();
    session.type("ab\x03");
    EXPECT_EQ(session.waitExit(), 0);
    const std::string out = written();
    // "ab" is missing because the terminal held it for a line that was never finished, and its own
    // echo does not go to the file. If there were no line feed at all, npos + 1 would be 0 and the
    // whole text would be compared.
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), MenuPrompt + "^C");
}

TEST(ConsoleProgramEnd, TerminationSignalRestoresTheTerminalAndEndsWithTheSignal) {
    // SIGINT stands among them because, sent by kill, it is no key of the operator: it must end
    // the program by signal, with 128 + 2 = 130.
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        ZelkonAtMenu z;
        z.session.type("ab");
        // Once "ab" is shown the line editor is at work, so the signal arrives while the terminal
        // is in the program's mode and there is something to restore.
        ASSERT_TRUE(
            z.session.waitUntil([&] { return z.session.line(z.promptRow) == MenuPrompt + "ab"; }));
        kill(z.session.pid(), signal);
        EXPECT_EQ(z.session.waitExit(), 128 + signal);
        // The default action of a signal would end the program without this, so the settings have
        // to be put back first.
        EXPECT_TRUE(saneSettings(z.session.terminalSettings()));
    }
}

// With its terminal gone the settings cannot be read back (the pseudo-terminal pair is gone
// with it); a hang-up signal with the terminal still there is the neighbour's SIGHUP row.
TEST(ConsoleProgramEnd, TerminalThatGoesAwayEndsTheProgram) {
    ZelkonAtMenu z;
    z.session.type("ab");
    ASSERT_TRUE(
        z.session.waitUntil([&] { return z.session.line(z.promptRow) == MenuPrompt + "ab"; }));
    z.session.hangUp();
    const int code = z.session.waitExit();
    // The terminal's end comes as SIGHUP, or as the end of the input (the fatal report).
    EXPECT_TRUE(code == 128 + SIGHUP || code == 255) << code;
    // The folder was empty at the start, so any name in it would come from the program.
    EXPECT_TRUE(z.folder.names().empty());  // nothing was created on the way out
}

TEST(ConsolePiped, PlainTextWithoutEscapesAndEchoedAnswers) {
    e2e::TempFolder folder;
    // The first answer ends in CR LF and must count as empty; the last has no line feed and must
    // still be taken, which ends the program in good order.
    const e2e::PipeResult r = e2e::runPiped(e2e::zelkonPath(), folder.path, "\r\n1,2\n3");
    EXPECT_EQ(r.exitCode, 0);
    // No escape sequence, no bell and no carriage return, although a refused answer and a CR in
    // the input are part of the run.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\a'), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_NE(r.out.find("PRESS <ENTER> TO CONTINUE!? \n"), std::string::npos);
    // Through a pipe nobody echoes the answers, so the program writes each one behind its prompt,
    // and the output reads like the screen.
    EXPECT_NE(r.out.find(MenuPrompt + "1,2\n\nRedo from start\n" + MenuPrompt + "3\n"),
              std::string::npos)
        << r.out;
}

TEST(ConsolePiped, EndOfInputIsAFatalError) {
    e2e::TempFolder folder;
    // The one line feed answers the title screen, so the input ends just as the menu asks.
    const e2e::PipeResult r = e2e::runPiped(e2e::zelkonPath(), folder.path, "\n");
    EXPECT_EQ(r.exitCode, 255);
    const std::string report =
        MenuPrompt + "\nInput past end of file in module ZELKON   at address 1100:0010\n";
    // Guards the subtraction below: with a shorter output it would wrap round and substr() would
    // throw instead of giving a readable failure.
    ASSERT_GE(r.out.size(), report.size());
    // Compares the end alone, so the title and the menu above the prompt may change without
    // touching this test.
    EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report);
}

}  // namespace
