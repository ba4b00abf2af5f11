// The command line of both programs: --help and --version print to standard output and end
// with 0, "--" alone is no argument, anything else is refused on standard error with 2; in
// every case before any data file is opened or any terminal setting changed. A command whose
// reader goes away ends by SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The name is what a program puts before its version and its messages, and what expectedOutput()
// chooses the help text by; the path serves to start it.
struct Program {
    std::string name;
    std::string path;
};

// The tests that loop over this list hold both programs to the same rows, so a difference between
// the two command lines shows up as a failure of one of them.
std::vector<Program> programs() {
    return {{"zelkon", zelkonPath()}, {"zelkfix", zelkfixPath()}};
}

// A game folder whose files must come out of a run byte for byte and with their times.
struct GameFolder {
    TempFolder folder;
    // The order matters: expectUntouched() compares this list element by element with
    // folder.names(), so a name added here must stand where that listing puts it.
    const std::vector<std::string> names{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"};
    GameFolder() {
        for (const std::string& name : names) {
            // Each file starts with its own name, so two files swapped or copied over each other
            // are noticed. The control byte, the byte that is not valid UTF-8 and the CR LF would
            // not survive a rewrite that converts text.
            folder.write(name, name + " \x01\xff\r\n");
            // Set after the write, which would otherwise move the times to the present. Both the
            // access and the modification time become the same fixed second long past.
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            utimensat(AT_FDCWD, folder.file(name).c_str(), times, 0);
        }
    }
    // A failed ASSERT in here returns from this function only; the test that called it goes on
    // with its next statement.
    void expectUntouched() const {
        // Comparing the whole listing also catches a file that was added, such as a NAME.bak, or
        // one that was removed.
        EXPECT_EQ(folder.names(), names);
        for (const std::string& name : names) {
            EXPECT_EQ(folder.read(name), name + " \x01\xff\r\n") << name;
            struct stat st {};
            ASSERT_EQ(stat(folder.file(name).c_str(), &st), 0);
            // A file rewritten with the same bytes passes the comparison above, but its
            // modification time would have moved to the present. The access time is left out, as
            // merely reading a file may change it.
            EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << name;
        }
    }
};

// The help of a program: its usage lines after the first, what it does, its options after
// --help and --version, its settings, the commands --charset may stand beside (for its
// heading), and its exit statuses.
struct Help {
    // Must end with a line feed of its own: helpOf() adds one more, which makes the empty line
    // before the next part.
    std::string usage;
    // Has no line feed at its end, unlike the usage lines: helpOf() adds the two that close it.
    std::string about;
    std::string options;
    // When empty, helpOf() leaves out the heading of this part too.
    std::string settings;
    // "--check" gives the heading "Character set, for the menus or with --check:", an empty string
    // "Character set, for the menus:".
    std::string withCharset;
    // The default is for a program without exit statuses of its own; the other one replaces the
    // whole list, not single lines.
    std::string exitStatuses =
        "  0    orderly end, also after Ctrl-C\n"
        "  2    a wrong command line\n"
        "  255  a fatal error, whose report the program prints before "
        "it ends\n";
};

// Builds the complete text, which the tests compare byte for byte. The wording both programs share
// stands here once, so a change of it in one program alone fails for that program.
std::string helpOf(const std::string& name, const Help& help) {
    return "Usage: " + name + " [--charset NAME]\n" + help.usage + "\n" + help.about +
           "\n\nOptions (one at a time):\n" + help.options +
           (help.settings.empty()
                ? ""
                : "\nSettings, beside a command that takes them:\n" + help.settings) +
           "\nCharacter set, for the menus" +
           (help.withCharset.empty() ? "" : " or with " + help.withCharset) +
           ":\n"
           "  --charset NAME, --charset=NAME\n"
           "             the terminal's character set in place of the locale's: UTF-8 or\n"
           "             a single-byte one such as CP437 or ISO-8859-1; redirected input\n"
           "             and output are then in it too (otherwise they are UTF-8)\n"
           "\nExit status:\n" +
           help.exitStatuses + "\nThe manual page tells the rest: man " + name + "\n";
}

// Designated initializers must keep the order in which Help declares its fields. The first usage
// line is missing here because helpOf() writes it.
const Help ZelkonHelp = {
    .usage =
        "       zelkon --help | --version | --find=TEXT\n"
        "       zelkon --export=cells|players [--format=FORMAT] [--cell=N]\n"
        "       zelkon --set=N FIELD=VALUE... [--dry-run]\n"
        "       zelkon --import=FILE [--format=FORMAT] [--dry-run]\n"
        "       zelkon --delete-player=N --expect-name=NAME\n",
    .about =
        "zelkon is the interactive editor of a ZELK TAVOX game's data files: it views\n"
        "and changes any field of any cell of the cell file ZELK.DAT, and lists the\n"
        "players of the roster TAVOX.DAT and deletes one of them. It works on the\n"
        "files of the current folder: run it in the game's folder. Without an\n"
        "argument it starts with its title screen; every change goes straight to the\n"
        "files, and each run keeps a file it changes as it was, as NAME.bak. The\n"
        "commands below do the same from a script, without a screen: UTF-8 data on\n"
        "standard output, messages on standard error.",
    .options =
        "  --help           show this help and exit\n"
        "  --version        show the version and exit\n"
        "  --export=cells|players\n"
        "                   write the cells of ZELK.DAT or the players of\n"
        "                   TAVOX.DAT on standard output, a row each: JSON Lines,\n"
        "                   or CSV with a header row; --cell=N: cell N alone\n"
        "  --set=N          change fields of cell N in place: a number field\n"
        "                   takes -32768 to 32767, a text field at most its\n"
        "                   width (the empty value: spaces); prints a line per\n"
        "                   field changed: cell N FIELD: OLD -> NEW\n"
        "  --import=FILE    apply the rows of an export (-: standard input),\n"
        "                   each checked first: nothing is written when one is\n"
        "                   refused; then the fields that differ are written\n"
        "  --delete-player=N\n"
        "                   delete player N of TAVOX.DAT as the player editor\n"
        "                   does, when its name is NAME exactly\n"
        "  --find=TEXT      print every text field of a cell or a player that\n"
        "                   holds TEXT (ASCII letters in either case), as JSON\n"
        "                   Lines; exit status 1 when none does\n",
    .settings =
        "  --format=FORMAT  jsonl (JSON Lines, the default) or csv\n"
        "  --cell=N         the one cell to export\n"
        "  --dry-run        print the change lines and write nothing\n"
        "  --expect-name=NAME\n"
        "                   the name that player N must have\n",
    .withCharset = "",
    .exitStatuses =
        "  0    orderly end, also after Ctrl-C; a command done\n"
        "  1    a command refused: a bad value, no such cell or player, a name\n"
        "       that does not match, a missing data file, --find without a match\n"
        "  2    a wrong command line\n"
        "  75   a data file locked by another program for 5 seconds\n"
        "  255  a fatal error, whose report the program prints before it ends\n",
};

// The exit statuses are taken from a default Help, so they follow any change of the default in the
// struct.
const Help ZelkfixHelp = {
    .usage =
        "       zelkfix [--charset NAME] --check [--format=FORMAT]\n"
        "       zelkfix --help | --version | --map[=CELL[:DEPTH]]\n",
    .about =
        "zelkfix is the repair program of a ZELK TAVOX game's data files. Each run\n"
        "carries out one repair, chosen on its menu: clear the other persons of every\n"
        "cell of ZELK.DAT, reset the news file ZELK.TXT and the mail file MAIL.TXT to\n"
        "their heading lines, or renumber the cells of ZELK.DAT. It works on the\n"
        "files of the current folder: run it in the game's folder. A repair keeps\n"
        "each file it changes as it was, as NAME.bak: cp -p NAME.bak NAME undoes it.",
    .options =
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"
        "  --check    report per repair what it would change, and change nothing.\n"
        "             Exit status 0: no defect; 1: a defect (a cell number not its\n"
        "             record's, a partial record, news or mail without their\n"
        "             headings, a missing file, one the programs refuse to open or\n"
        "             one that cannot be read, a roster the player editor stops on or\n"
        "             refuses); 255: the report could not be written. In a crontab,\n"
        "             mailing the report only when it finds something:\n"
        "             0 6 * * * cd /srv/zelk && out=$(zelkfix --check) || echo \"$out\"\n"
        "             With --format=json: one JSON object, UTF-8.\n"
        "  --map[=CELL[:DEPTH]]\n"
        "             print the cells of ZELK.DAT and their paths as a graph in the DOT\n"
        "             language for Graphviz to draw, and change nothing:\n"
        "             zelkfix --map | sfdp -Tsvg -o block.svg\n"
        "             With CELL, only the cells within DEPTH paths of it (default 2),\n"
        "             either way, and those one path further: --map=17 or --map=17:4.\n"
        "             Exit status 0; 1: no such cell; 255: a fatal error (a missing\n"
        "             ZELK.DAT), reported on standard error.\n",
    .settings = "  --format=FORMAT  text (the default) or json\n",
    .withCharset = "--check",
    .exitStatuses = Help{}.exitStatuses,
};

// Any option but --version gets the help text, and any name but zelkon the help of zelkfix, so a
// third program or option needs a case of its own here.
std::string expectedOutput(const std::string& name, const std::string& option) {
    if (option == "--version") return name + " " + ZELK_VERSION + "\n";
    return helpOf(name, name == "zelkon" ? ZelkonHelp : ZelkfixHelp);
}

// Input waits on the pipe during the first run: a program that went on to its menu would find
// answers there, and what it then printed would fail the comparison.
TEST(CommandLine, HelpAndVersionGoToStandardOutputAndTouchNoFile) {
    for (const Program& program : programs()) {
        for (const std::string option : {"--help", "--version"}) {
            SCOPED_TRACE(program.name + " " + option);
            GameFolder game;
            RunOptions options;
            options.arguments = {option};
            const PipeResult r = runPiped(program.path, game.folder.path, "3\n5\n", options);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, expectedOutput(program.name, option));
            EXPECT_EQ(r.err, "");
            game.expectUntouched();

            // The second run has no data files at all, so an option that needed one, or created a
            // missing one, would be found out here.
            TempFolder empty;
            const PipeResult inEmpty = runPiped(program.path, empty.path, "", options);
            EXPECT_EQ(inEmpty.exitCode, 0);
            // Compared with the first run: the text must not depend on what the folder holds.
            EXPECT_EQ(inEmpty.out, r.out);
            EXPECT_TRUE(empty.names().empty());  // no data file created
        }
    }
}

TEST(CommandLine, VersionIsTheProgramNameAndTheProjectVersion) {
    TempFolder folder;
    RunOptions options;
    options.arguments = {"--version"};
    // The number is spelled out here, while expectedOutput() takes it from ZELK_VERSION. A new
    // version therefore has to be entered in this line as well.
    EXPECT_EQ(runPiped(zelkonPath(), folder.path, "", options).out, "zelkon 3.0\n");
}

TEST(CommandLine, AnyOtherArgumentIsRefusedWithExitTwo) {
    // The rows also fix which argument is reported. With "-h" "--help" the first is already wrong
    // and is named; with "--help" "x" the first is good, so the second is named as one too many.
    // In the row of odd bytes a tab comes out as \x09, a backslash doubled, and the two bytes of a
    // UTF-8 letter as \xc3\xa9, byte by byte.
    const struct {
        std::vector<std::string> arguments;
        std::string report;  // after "<program>: "
    } rows[] = {
        {{"help"}, "unknown argument 'help'"},
        {{"-h"}, "unknown argument '-h'"},
        {{"--", "--help"}, "unknown argument '--help'"},  // "--" ends the options
        {{"--HELP"}, "unknown argument '--HELP'"},
        {{"--help="}, "unknown argument '--help='"},
        {{"--version=1"}, "unknown argument '--version=1'"},
        // No abbreviation, not even one that names a single option.
        {{"--hel"}, "unknown argument '--hel'"},
        {{"--vers"}, "unknown argument '--vers'"},
        {{"--chec"}, "unknown argument '--chec'"},
        {{"--c"}, "unknown argument '--c'"},
        {{""}, "unknown argument ''"},
        {{"--help", "x"}, "unexpected second argument 'x'"},
        {{"--version", "--help"}, "unexpected second argument '--help'"},
        {{"-h", "--help"}, "unknown argument '-h'"},
        // Control bytes, the backslash and bytes beyond ASCII never reach the terminal as such.
        {{"a\x1b[2J\x07\tb\\\x7f\xc3\xa9"},
         "unknown argument 'a\\x1b[2J\\x07\\x09b\\\\\\x7f\\xc3\\xa9'"},
        {{"ZELK.DAT"}, "unknown argument 'ZELK.DAT'"},
    };
    for (const Program& program : programs()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(program.name + " " + row.report);
            // A new folder for each row, so that a row that did change a file cannot make the
            // following rows fail.
            GameFolder game;
            RunOptions options;
            options.arguments = row.arguments;
            const PipeResult r = runPiped(program.path, game.folder.path, "3\n5\n", options);
            EXPECT_EQ(r.exitCode, 2);
            // Nothing may reach standard output, where a script would take the refusal for data.
            EXPECT_EQ(r.out, "");
            // The whole of standard error is compared; the first row gives "zelkon: unknown
            // argument 'help'; try 'zelkon --help'" and a line feed.
            EXPECT_EQ(r.err,
                      program.name + ": " + row.report + "; try '" + program.name + " --help'\n");
            game.expectUntouched();
        }
    }
}

// Compares two runs with each other instead of with a fixed text, so the test holds when the
// wording of the menus changes. The files are not compared, since here the programs really run.
TEST(CommandLine, DoubleDashAloneIsNoArgument) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        GameFolder plain;
        const PipeResult without = runPiped(program.path, plain.folder.path, "\n3\n5\n");
        // The second run gets a folder of its own, filled like the first, because the first run
        // may have changed its files.
        GameFolder dashed;
        RunOptions options;
        options.arguments = {"--"};
        const PipeResult with = runPiped(program.path, dashed.folder.path, "\n3\n5\n", options);
        EXPECT_EQ(with.exitCode, without.exitCode);
        EXPECT_EQ(with.out, without.out);
        EXPECT_EQ(with.err, without.err);
        // Two runs that both printed nothing would be equal too; this makes sure there was
        // something to compare.
        EXPECT_NE(with.out.find("ZELK"), std::string::npos) << with.out;  // the menus ran
    }
}

// A reader that goes away ends a command as it ends cat: by SIGPIPE, without a word, also where
// the parent leaves SIGPIPE ignored or blocked. A full disk stays a failure that is reported.
TEST(CommandLine, AClosedPipeEndsACommandBySigpipeAFullDiskIsReported) {
    // None of these commands is given any input, and each has something to write, which is what
    // the closed pipe and the full disk need.
    const struct {
        Program program;
        std::string option;
    } commands[] = {
        {{"zelkon", zelkonPath()}, "--help"},
        {{"zelkon", zelkonPath()}, "--version"},
        {{"zelkfix", zelkfixPath()}, "--check"},
        {{"zelkfix", zelkfixPath()}, "--map"},
    };
    // An ignored signal and a blocked one both stay so across exec. A program that took them over
    // unchanged would get a write error instead of the signal, so it has to undo either by itself.
    const struct {
        std::string parent;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*leave)();  // what the parent leaves the program, in the child before exec
    } parents[] = {
        {"SIGPIPE at its default", [] {}},
        {"SIGPIPE ignored", [] { signal(SIGPIPE, SIG_IGN); }},
        {"SIGPIPE blocked",
         [] {
             sigset_t pipeSignal;
             sigemptyset(&pipeSignal);
             sigaddset(&pipeSignal, SIGPIPE);
             // SIG_BLOCK adds to the mask the child already has instead of replacing it.
             sigprocmask(SIG_BLOCK, &pipeSignal, nullptr);
         }},
    };
    for (const auto& command : commands) {
        for (const auto& parent : parents) {
            SCOPED_TRACE(command.program.name + " " + command.option + ", " + parent.parent);
            GameFolder game;
            RunOptions options;
            options.arguments = {command.option};
            // The reference to the row stays valid, since the array outlives the run.
            options.inChild = [&parent] {
                parent.leave();
                int pipeEnds[2];
                // Status 98 is expected nowhere, so a setup that fails cannot pass for a result.
                // _exit() leaves without running the exit handlers and flushing the buffers the
                // child inherited from the test.
                if (pipe(pipeEnds) != 0) _exit(98);
                // The pipe is made in the child, so this is the last read end. It is closed before
                // the program starts, and already the first write meets a pipe without a reader,
                // whatever the timing.
                close(pipeEnds[0]);  // nobody reads the output
                dup2(pipeEnds[1], STDOUT_FILENO);
            };
            const PipeResult r = runPiped(command.program.path, game.folder.path, "", options);
            // An end by signal is expected as 128 plus its number, as shells report it: SIGPIPE is
            // 13, which makes 141.
            EXPECT_EQ(r.exitCode, 128 + SIGPIPE);
            EXPECT_EQ(r.err, "");
            game.expectUntouched();
        }
        SCOPED_TRACE(command.program.name + " " + command.option + " on a full disk");
        GameFolder game;
        RunOptions options;
        options.arguments = {command.option};
        // Opening /dev/full succeeds and writing to it fails with "no space left", so the program
        // learns of the full disk only when its output is really written.
        options.inChild = [] {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(98);
        };
        const PipeResult r = runPiped(command.program.path, game.folder.path, "", options);
        // With SIGPIPE out of play the program itself must notice the failed write. A program that
        // did not check its output would end with 0 or with the status of its findings.
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.err, command.program.name +
                             ": cannot write to standard output: No space left on device\n");
        game.expectUntouched();
    }
}

TEST(CommandLine, OnATerminalNothingButTheTextIsWrittenAndTheSettingsStayAsTheyWere) {
    // The child leaves the terminal in a mode no program would choose (no echo, odd VMIN and
    // VTIME); an option must neither change it nor write any escape sequence.
    for (const Program& program : programs()) {
        // The type is spelled out because the loop cannot deduce one from nested braces. "-h"
        // stands for the refused arguments.
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"-h"}}) {
            SCOPED_TRACE(program.name + " " + arguments[0]);
            GameFolder game;
            RunOptions options;
            options.arguments = arguments;
            options.inChild = [] {
                termios t{};
                tcgetattr(STDIN_FILENO, &t);
                t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                // With ICANON still on, these two do not affect reading. They serve as marks that
                // a program which set its own mode and put back a standard one would wipe out.
                t.c_cc[VMIN] = 7;
                t.c_cc[VTIME] = 3;
                tcsetattr(STDIN_FILENO, TCSANOW, &t);
            };
            TerminalSession session(program.path, game.folder.path, options);
            const bool refused = arguments[0] == "-h";
            EXPECT_EQ(session.waitExit(), refused ? 2 : 0);  // and all its output read
            // The refusal goes to standard error, but the terminal shows both streams, so one
            // comparison with the session's output serves both cases.
            std::string expected = refused ? program.name + ": unknown argument '-h'; try '" +
                                                 program.name + " --help'\n"
                                           : expectedOutput(program.name, arguments[0]);
            // The terminal turns each line feed into carriage return and line feed.
            std::string shown;
            // "zelkon 3.0" and its line feed, for example, are expected as "zelkon 3.0", carriage
            // return, line feed.
            for (const char c : expected)
                shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
            EXPECT_EQ(session.output(), shown);
            // Read after the program has ended, so a change it made and did not take back is seen
            // as well.
            const termios after = session.terminalSettings();
            EXPECT_EQ(after.c_lflag & ECHO, 0u);
            // The child did not touch ICANON, so it must still be on: the program has not left the
            // terminal in a raw mode.
            EXPECT_NE(after.c_lflag & ICANON, 0u);
            EXPECT_EQ(after.c_cc[VMIN], 7);
            EXPECT_EQ(after.c_cc[VTIME], 3);
            game.expectUntouched();
        }
    }
}

}  // namespace
}  // namespace e2e
