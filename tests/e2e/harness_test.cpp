// The harness itself, driven by small shell programs whose output is known.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace e2e {
namespace {

// Runs each script from its own temporary folder, either on a pseudo-terminal through
// TerminalSession or over plain pipes through runPiped, and compares what the harness reports with
// what the script must have produced. The script runs concurrently with the test, so a test waits
// for text, a prompt or the exit before it looks at the screen. The ShellRun is declared ahead of
// the session, so the session is destroyed first and the folder outlives the program running in
// it.
const std::string Shell = "/bin/sh";

// Runs `script` through the shell on the pseudo-terminal, from a file in the folder.
struct ShellRun {
    TempFolder folder;
    std::string program;
    explicit ShellRun(const std::string& script) {
        folder.write("run.sh", "#!/bin/sh\n" + script + "\n");
        program = folder.file("run.sh");
        // The script's own path is what gets started, so it needs the execute bit for its #! line
        // to take effect.
        chmod(program.c_str(), 0755);
    }
};

TEST(Harness, ScreenTextCursorColoursAndBell) {
    // The doubled backslashes leave the escapes to the shell's printf; the octal triples are the
    // UTF-8 bytes of the three block characters.
    ShellRun run(
        "printf '\\033[2J\\033[H\\033[91;40mRED\\033[96;40m CYAN\\033[0m\\r\\n"
        "\\342\\226\\210\\342\\226\\200\\342\\226\\204 plain\\007\\007'; "
        "printf '\\033[5;10Hx'; read answer; printf 'got %s' \"$answer\"");
    TerminalSession term(run.program, run.folder.path);
    // The shell waits in `read` once everything before it is written.
    ASSERT_TRUE(term.waitForPrompt([&] { return term.line(4) == "         x"; }))
        << term.screenText();
    EXPECT_EQ(term.line(0), "RED CYAN");
    EXPECT_EQ(term.line(1), "█▀▄ plain");
    // Each block takes three bytes but one column: 3 blocks, a space and 5 letters fill 9 of 80
    // columns.
    EXPECT_EQ(term.rawLine(1), "█▀▄ plain" + std::string(80 - 9, ' '));
    EXPECT_EQ(term.foreground(0, 0), LightRed);
    EXPECT_EQ(term.background(0, 0), Black);
    EXPECT_EQ(term.foreground(0, 4), LightCyan);
    EXPECT_EQ(term.foreground(1, 0), Default);
    EXPECT_EQ(term.background(1, 0), Default);
    EXPECT_EQ(term.bells(), 2);
    // The escape counts from 1, so 5;10 is row 4, column 9 here, and writing the x moves the
    // cursor on to column 10.
    EXPECT_EQ(term.cursorRow(), 4);
    EXPECT_EQ(term.cursorColumn(), 10);
    term.typeLine("hello");
    ASSERT_TRUE(term.waitForText("got hello")) << term.screenText();
    EXPECT_EQ(term.waitExit(), 0);
    // The raw output keeps the escape sequences that the screen has already consumed.
    EXPECT_NE(term.output().find("\033[91;40m"), std::string::npos);
}

TEST(Harness, StandardColoursAreTextModeNumbers) {
    // SGR order is black red green yellow blue magenta cyan white; text mode puts blue first.
    ShellRun run(
        "printf '\\033[30mA\\033[31mB\\033[32mC\\033[33mD\\033[34mE\\033[35mF\\033[36mG"
        "\\033[37mH\\033[90mI\\033[91mJ\\033[92mK\\033[93mL\\033[94mM\\033[95mN\\033[96mO"
        "\\033[97mP'");
    TerminalSession term(run.program, run.folder.path);
    ASSERT_EQ(term.waitExit(), 0);
    // Index i is the column of the letter: 33 colours D at column 3 Brown, 93 colours L at column
    // 11 Yellow.
    const int expected[16] = {Black,     Red,          Green,     Brown,      Blue,       Magenta,
                              Cyan,      LightGrey,    DarkGrey,  LightRed,   LightGreen, Yellow,
                              LightBlue, LightMagenta, LightCyan, BrightWhite};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(term.foreground(0, i), expected[i]);
    }
}

TEST(Harness, ExitCodesAndSignals) {
    {
        ShellRun run("exit 3");
        TerminalSession term(run.program, run.folder.path);
        EXPECT_EQ(term.waitExit(), 3);
        EXPECT_FALSE(term.running());
    }
    {
        ShellRun run("kill -TERM $$");
        TerminalSession term(run.program, run.folder.path);
        // The shell signals itself, so there is no exit status to pass on; the signal is reported
        // as 128 plus its number.
        EXPECT_EQ(term.waitExit(), 128 + SIGTERM);
    }
    {
        ShellRun run("sleep 30");
        TerminalSession term(run.program, run.folder.path);
        // A wait that runs out gives -1 and leaves the program running.
        EXPECT_EQ(term.waitExit(100), -1);
        EXPECT_TRUE(term.running());
        EXPECT_FALSE(term.waitForText("never", 100));
    }  // the destructor kills and reaps the sleeping program
}

TEST(Harness, TerminalSettingsAndHangUp) {
    // "ready" is printed after stty has finished, so seeing it proves the settings are in force.
    ShellRun run("stty raw -echo; printf ready; read x");
    TerminalSession term(run.program, run.folder.path);
    ASSERT_TRUE(term.waitForText("ready"));
    termios settings = term.terminalSettings();
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
    term.hangUp();
    int code = term.waitExit();
    // Only a timeout or a success is ruled out, as the shell may die of the hang-up or end on the
    // failed read.
    EXPECT_NE(code, -1);
    EXPECT_NE(code, 0);
}

TEST(Harness, FolderIsTheWorkingDirectory) {
    ShellRun run("printf 'data' > OUT.DAT; pwd");
    TerminalSession term(run.program, run.folder.path);
    ASSERT_EQ(term.waitExit(), 0);
    EXPECT_EQ(run.folder.read("OUT.DAT"), "data");
    EXPECT_TRUE(run.folder.exists("OUT.DAT"));
    EXPECT_FALSE(run.folder.exists("MISSING"));
    // A missing file reads like an empty one; exists() tells them apart.
    EXPECT_EQ(run.folder.read("MISSING"), "");
    EXPECT_EQ(run.folder.names(), (std::vector<std::string>{"OUT.DAT", "run.sh"}));
    EXPECT_NE(term.screenText().find(run.folder.path), std::string::npos) << term.screenText();
}

TEST(Harness, PipedRun) {
    // The loop ends only at end of input, so this also checks that the harness closes the pipe
    // after writing.
    ShellRun run(
        "while read line; do echo \"out:$line\"; echo \"err:$line\" >&2; done; "
        "[ -t 0 ] || echo notty; exit 4");
    PipeResult result = runPiped(run.program, run.folder.path, "a\nb\n");
    EXPECT_EQ(result.out, "out:a\nout:b\nnotty\n");
    EXPECT_EQ(result.err, "err:a\nerr:b\n");
    EXPECT_EQ(result.exitCode, 4);
}

TEST(Harness, PipedRunWithLargeInputAndOutput) {
    // More than a pipe's buffer each way: the harness must not deadlock.
    std::string input;
    // This makes 208,890 bytes, and cat writes while it still reads, so input and output must be
    // served together.
    for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\n";
    ShellRun run("cat");
    PipeResult result = runPiped(run.program, run.folder.path, input);
    EXPECT_EQ(result.out, input);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(Harness, PipedRunTimeoutAndChildSetUp) {
    ShellRun run("sleep 30");
    PipeResult result = runPiped(run.program, run.folder.path, "", {}, 200);
    EXPECT_EQ(result.exitCode, -1);

    // The final echo makes the script exit 0 even though head fails.
    ShellRun limited("head -c 2000 /dev/zero > BIG; echo $?");
    RunOptions options;
    options.inChild = [] {
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Limits and ignored signals survive exec; with SIGXFSZ ignored, writing past 1000 bytes
        // fails with an error instead of killing head.
        signal(SIGXFSZ, SIG_IGN);
    };
    result = runPiped(limited.program, limited.folder.path, "", options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(limited.folder.read("BIG").size(), 1000u);
}

TEST(Harness, ArgumentsReachTheProgramAsGiven) {
    // printf repeats its format for each argument, so the empty one shows up as [].
    ShellRun run("printf '[%s]' \"$@\"");
    RunOptions options;
    options.arguments = {"a b", "", "--x"};
    EXPECT_EQ(runPiped(run.program, run.folder.path, "", options).out, "[a b][][--x]");
    TerminalSession term(run.program, run.folder.path, options);
    EXPECT_EQ(term.waitExit(), 0);
    // Output may still be in the terminal when the exit is seen, and the comparison is exact.
    term.settle(50);
    EXPECT_EQ(term.output(), "[a b][][--x]");
}

}  // namespace
}  // namespace e2e
