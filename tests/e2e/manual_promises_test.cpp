// Promises of the manual pages and the README that no other test holds to: the examples run on
// a sample game folder, no environment variable read but the terminal's, redirected answers of
// at most 255
// characters, no key awaited after a fatal report when a side is redirected, the files closed
// before that report, a stop signal from outside, zelkfix's interruptions, and the owner, group
// and mode of a replaced roster.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/zelkon_screens.h"

namespace {

using e2e::PipeResult;
using e2e::RunOptions;
using e2e::TempFolder;
using e2e::TerminalSession;
using Lines = std::vector<std::string>;

const std::string ZelkonMenuPrompt = "                           ==>";  // 30 columns
const Lines GameFiles = {"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"};

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// A sample game folder from the generator, in `folder`/sample.
std::string makeSample(const TempFolder& folder) {
    std::string sample = folder.file("sample");
    const std::string command = e2e::samplePath() + " " + sample;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return sample;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder and their bytes.
std::vector<std::pair<std::string, std::string>> contentsOf(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string path = folder;
            path += '/';
            path += name;
            files.emplace_back(name, readFile(path));
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a shell command line in `folder` with both programs on the PATH, as an operator would.
PipeResult runShell(const std::string& folder, const std::string& commands) {
    RunOptions options;
    options.arguments = {"-c", "PATH=" + folderOf(e2e::zelkonPath()) + ":" +
                                   folderOf(e2e::zelkfixPath()) + ":$PATH; " + commands};
    return e2e::runPiped("/bin/sh", folder, "", options);
}

bool saneSettings(const termios& t) {
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) &&
           (t.c_iflag & ICRNL) && (t.c_oflag & OPOST);
}

// ---- the EXAMPLES of the manual pages and the README's command lines ----

TEST(ManualExamples, RunOnASampleFolder) {
    const struct Case {
        const char* name;
        std::string commands;
        int exitCode;
        std::string file;                  // the log the commands leave, "" for standard output
        std::vector<std::string> shown;    // texts in it, in this order
        std::vector<std::string> changed;  // the game files that change, the others stay
    } cases[] = {
        {"zelkon: cell 17 of a 1000-cell game",
         "printf '\\n1\\n\\n2\\n1\\n17\\n\\n0\\n3\\n' | zelkon > cell17.txt",
         0,
         "cell17.txt",
         {" ENTER THE CELL BLOCK TO VIEW (1 TO 1000)", "        CELL # 17\n",
          "       15.   CELL BLOCK NUMBER :  17\n", "                                    => 3\n"},
         {}},
        {"README: cell 17 of a 500-cell game",
         "printf '\\n1\\n\\n1\\n1\\n17\\n\\n0\\n3\\n' | zelkon > cell17.txt",
         0,
         "cell17.txt",
         {" ENTER THE CELL BLOCK TO VIEW (1 TO 500)", "        CELL # 17\n"},
         {}},
        {"zelkon --version", "zelkon --version", 0, "", {"zelkon 3.0\n"}, {}},
        {"zelkfix --version", "zelkfix --version", 0, "", {"zelkfix 3.0\n"}, {}},
        {"zelkfix: renumber 1000 cells",
         "printf '4\\n1\\n' | zelkfix > renumber.log",
         0,
         "renumber.log",
         {"CELLS HAVE BEEN RENUMBERED!"},
         {"ZELK.DAT"}},
        {"zelkfix: reset the news and mail",
         "printf '3\\nY\\n' | zelkfix > reset.log",
         0,
         "reset.log",
         {"ZELK NEWS AND MAIL FIXED!"},
         {"MAIL.TXT", "ZELK.TXT"}},
        {"zelkfix: clear 500 cells from a script",
         "if ! printf '1\\nY\\n' | zelkfix > clear.log; then\n"
         "    echo \"zelkfix failed, see clear.log\" >&2\n"
         "    exit 1\n"
         "fi",
         0,
         "clear.log",
         {"ZELK FIX IS COMPLETE!!!!"},
         {"ZELK.DAT"}},
        {"cron line: a healthy folder says nothing",
         "cd . && out=$(zelkfix --check) || echo \"$out\"",
         0,
         "",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string sample = makeSample(folder);
        const auto before = contentsOf(sample);
        const PipeResult run = runShell(sample, c.commands);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const std::string log = c.file.empty() ? run.out : readFile(sample + "/" + c.file);
        if (c.file.empty() && c.shown.empty()) {
            EXPECT_EQ(run.out, "");
        }
        std::size_t at = 0;
        for (const std::string& text : c.shown) {
            at = log.find(text, at);
            EXPECT_NE(at, std::string::npos) << text << "\n" << log;
        }
        EXPECT_EQ(log.find('\x1b'), std::string::npos);
        // The game files: the ones named changed, each kept as it was beside it (NAME.bak),
        // the others byte for byte as they were.
        const auto after = contentsOf(sample);
        std::vector<std::string> names;
        for (const auto& file : after) {
            const std::string& name = file.first;
            names.push_back(name);
            if (name == c.file) continue;
            if (name.ends_with(".bak")) {
                const std::string kept = name.substr(0, name.size() - 4);
                EXPECT_NE(std::find(c.changed.begin(), c.changed.end(), kept), c.changed.end())
                    << name;
                const auto old = std::find_if(before.begin(), before.end(), [&](const auto& entry) {
                    return entry.first == kept;
                });
                ASSERT_NE(old, before.end()) << name;
                EXPECT_EQ(file.second, old->second) << name;
                continue;
            }
            const auto old = std::find_if(before.begin(), before.end(),
                                          [&](const auto& entry) { return entry.first == name; });
            ASSERT_NE(old, before.end()) << name;
            const bool changed =
                std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end();
            EXPECT_EQ(old->second != file.second, changed) << name;
        }
        Lines expected = GameFiles;
        if (!c.file.empty()) expected.push_back(c.file);
        for (const std::string& changed : c.changed) expected.push_back(changed + ".bak");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST(ManualExamples, TheCronLineAndTheScriptSpeakWhenSomethingIsWrong) {
    TempFolder folder;
    const std::string sample = makeSample(folder);
    // A record numbered wrongly is a defect: the cron line prints the report.
    std::string cells = readFile(sample + "/ZELK.DAT");
    e2e::cellLayout::putInteger(cells, (17 - 1) * e2e::RecordSize, 99);
    {
        std::ofstream out(sample + "/ZELK.DAT", std::ios::binary | std::ios::trunc);
        out << cells;
    }
    PipeResult run = runShell(sample, "cd . && out=$(zelkfix --check) || echo \"$out\"");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("ZELK.DAT: 500 records (156,500 bytes)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\ndefects: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("defects: none"), std::string::npos) << run.out;

    // A repair that fails stops the script with its message, after the program's own line that
    // names the file and says that nothing was changed.
    ASSERT_EQ(unlink((sample + "/ZELK.DAT").c_str()), 0);
    ASSERT_EQ(mkdir((sample + "/ZELK.DAT").c_str(), 0755), 0);
    run = runShell(sample,
                   "if ! printf '1\\nY\\n' | zelkfix > clear.log; then\n"
                   "    echo \"zelkfix failed, see clear.log\" >&2\n"
                   "    exit 1\n"
                   "fi");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "zelkfix: ZELK.DAT: not a regular file (no file was changed)\n"
              "zelkfix failed, see clear.log\n");
    EXPECT_TRUE(
        e2e::hasReport(readFile(sample + "/clear.log"), "Path/File access error", "ZELKFIX "))
        << readFile(sample + "/clear.log");
}

// The README's and the manual's map of the block, drawn by Graphviz where it is installed.
TEST(ManualExamples, TheMapDrawnBySfdp) {
    const PipeResult which = runShell(".", "command -v sfdp");
    if (which.exitCode != 0)
        GTEST_SKIP() << "Graphviz is not installed (Debian: apt-get install graphviz), so sfdp "
                        "does not draw the map here";
    TempFolder folder;
    const std::string sample = makeSample(folder);
    const auto before = contentsOf(sample);
    const struct {
        const char* command;
        const char* picture;
        const char* label;
    } examples[] = {
        {"cd . && zelkfix --map | sfdp -Tsvg -o block.svg", "block.svg",
         "ZELK.DAT: 500 cells of a 500&#45;cell game"},
        {"cd . && zelkfix --map=137 | sfdp -Tsvg -o cell137.svg", "cell137.svg",
         "ZELK.DAT: the cells within 2 paths of cell 137 (13 of 500 cells of a 500&#45;cell "
         "game)"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.command);
        const PipeResult run = runShell(sample, example.command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        const std::string svg = readFile(sample + "/" + example.picture);
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << svg.substr(0, 200);
        EXPECT_NE(svg.find(example.label), std::string::npos);
    }
    auto after = contentsOf(sample);
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const auto& file) {
                                   return file.first == "block.svg" || file.first == "cell137.svg";
                               }),
                after.end());
    EXPECT_EQ(after, before);  // the game files byte for byte, and nothing else made
}

// ---- no environment variable but the terminal's (TERM, NO_COLOR, the locale), no settings
// file ----

// The whole output of a short run on the terminal: through the first screens to the end.
std::string terminalRun(const std::string& program, const std::vector<std::string>& environment,
                        const TempFolder& game) {
    RunOptions options;
    std::string path = program;
    if (!environment.empty()) {
        path = "/usr/bin/env";
        options.arguments = environment;
        options.arguments.push_back(program);
    }
    TerminalSession s(path, game.path, options);
    if (program == e2e::zelkonPath()) {
        EXPECT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!")) << s.screenText();
        e2e::answer(s, "", "3. EXIT");
        e2e::answer(s, "1", "CAUTION!!");
        e2e::answer(s, "", "ZELK TAVOX VERSION");
        e2e::answer(s, "2", "ZELK MAINTENANCE MENU");
        e2e::answer(s, "1", "ENTER THE CELL BLOCK");
        e2e::answer(s, "17", "<PRESS ENTER TO CONTINUE>");
        e2e::answer(s, "", "ENTER THE CELL BLOCK");
        e2e::answer(s, "", "ZELK MAINTENANCE MENU");
        s.typeLine("3");
    } else {
        EXPECT_TRUE(s.waitForText("WHICH?")) << s.screenText();
        s.typeLine("5");
    }
    EXPECT_EQ(s.waitExit(), 0);
    return s.output();
}

// TERM, NO_COLOR and the locale's LC_ALL, LC_CTYPE and LANG are read (the terminals' tests);
// every other variable, the locale's other categories among them, changes nothing.
TEST(Environment, NoOtherVariableChangesWhatTheProgramsDo) {
    const std::vector<std::string> odd = {"COLUMNS=40",
                                          "LINES=10",
                                          "LC_MESSAGES=de_DE.ISO-8859-1",
                                          "LC_NUMERIC=de_DE.ISO-8859-1",
                                          "LC_TIME=de_DE.ISO-8859-1",
                                          "LANGUAGE=de",
                                          "HOME=/nowhere",
                                          "TMPDIR=/nowhere",
                                          "POSIXLY_CORRECT=1",
                                          "TZ=Asia/Tokyo",
                                          "ZELK=1"};
    const std::vector<std::string> none = {"-i", "TERM=xterm"};
    for (const std::string& program : {e2e::zelkonPath(), e2e::zelkfixPath()}) {
        SCOPED_TRACE(program);
        TempFolder folder;
        const std::string sample = makeSample(folder);
        TempFolder game;
        for (const auto& [name, bytes] : contentsOf(sample)) game.write(name, bytes);
        const std::string plain = terminalRun(program, {}, game);
        EXPECT_EQ(terminalRun(program, none, game), plain);
        EXPECT_EQ(terminalRun(program, odd, game), plain);
        EXPECT_EQ(game.names(), GameFiles);

        // Redirected, with a roster deletion whose temporary file must not go to TMPDIR.
        const std::string input = program == e2e::zelkonPath() ? "\n2\n1\nY\n\nE\n3\n" : "3\nY\n";
        std::vector<PipeResult> runs;
        std::vector<std::vector<std::pair<std::string, std::string>>> folders;
        for (const std::vector<std::string>* environment : {&none, &odd}) {
            for (const auto& [name, bytes] : contentsOf(sample)) game.write(name, bytes);
            RunOptions options;
            options.arguments = *environment;
            options.arguments.push_back(program);
            runs.push_back(e2e::runPiped("/usr/bin/env", game.path, input, options));
            folders.push_back(contentsOf(game.path));
        }
        EXPECT_EQ(runs[0].exitCode, 0) << runs[0].out << runs[0].err;
        EXPECT_EQ(runs[1].exitCode, 0) << runs[1].out << runs[1].err;
        EXPECT_EQ(runs[1].out, runs[0].out);
        EXPECT_EQ(runs[1].err, runs[0].err);
        EXPECT_EQ(folders[1], folders[0]);
        EXPECT_NE(folders[0], contentsOf(sample));  // the run did change the folder
    }
}

// ---- redirected answers ----

TEST(RedirectedInput, AtMost255CharactersOfALineAreKept) {
    const std::string line(300, 'x');
    const struct {
        std::string program, input, prompt;
    } cases[] = {
        {e2e::zelkonPath(), "\n" + line + "\n3\n", ZelkonMenuPrompt},
        {e2e::zelkfixPath(), line + "\n5\n", "WHICH? "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempFolder game;
        const PipeResult run = e2e::runPiped(c.program, game.path, c.input);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        // The answer is echoed as it was kept: 255 characters, the rest of the line dropped
        // (it is not read as the next answer).
        EXPECT_NE(run.out.find(c.prompt + std::string(255, 'x') + "\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find(std::string(256, 'x')), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\nxxxxx"), std::string::npos) << run.out;
    }
}

TEST(RedirectedInput, ZelkfixAsksAgainForAnAnswerWithAnUnquotedComma) {
    TempFolder game;
    const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, "1,2\n5\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string prompt = "                        WHICH? ";
    EXPECT_NE(run.out.find(prompt + "1,2\n\nRedo from start\n" + prompt + "5\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(game.names().empty());
}

// A fatal report on a terminal waits for a key; with either side redirected it does not.
TEST(RedirectedInput, NoKeyIsAwaitedAfterAFatalReportWhenEitherSideIsRedirected) {
    for (const bool inputRedirected : {true, false}) {
        SCOPED_TRACE(inputRedirected ? "input from a file" : "output to a file");
        TempFolder game;  // no TAVOX.DAT: the player editor's read is fatal
        TempFolder side;
        side.write("in.txt", "\n2\n");
        const std::string inPath = side.file("in.txt"), outPath = side.file("out.txt");
        RunOptions options;
        options.inChild = [=] {
            const int fd = inputRedirected ? open(inPath.c_str(), O_RDONLY)
                                           : open(outPath.c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(fd, inputRedirected ? STDIN_FILENO : STDOUT_FILENO);
            close(fd);
        };
        TerminalSession s(e2e::zelkonPath(), game.path, options);
        if (!inputRedirected) {
            ASSERT_TRUE(s.waitUntil(
                [&] { return readFile(outPath).find("PRESS <ENTER>") != std::string::npos; }));
            s.typeLine("");
            ASSERT_TRUE(s.waitUntil([&] {
                return readFile(outPath).find(ZelkonMenuPrompt) != std::string::npos;
            })) << readFile(outPath);
            s.typeLine("2");
        }
        // No key is typed from here on.
        EXPECT_EQ(s.waitExit(), 255);
        const std::string shown = inputRedirected ? s.screenText() : readFile(outPath);
        EXPECT_NE(shown.find("File not found in module ZELKON   at address"), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("Hit any key"), std::string::npos) << shown;
        EXPECT_TRUE(game.names().empty());
    }
}

// ---- every open file closed before the fatal report ----

// The files of `folder` that process `pid` holds open.
Lines openFilesIn(pid_t pid, const std::string& folder) {
    Lines open;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = opendir(fds.c_str())) {
        while (dirent* entry = readdir(dir)) {
            char target[4096];
            const ssize_t size =
                readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            if (size <= 0) continue;
            const std::string to(target, static_cast<std::size_t>(size));
            if (to.starts_with(folder + "/")) open.push_back(to.substr(folder.size() + 1));
        }
        closedir(dir);
    }
    return open;
}

TEST(FatalReport, EveryFileIsClosedBeforeTheKeyIsAwaited) {
    std::string cells;
    for (int n = 1; n <= 500; ++n) cells += e2e::personRecord(n);
    RunOptions fullDisk;
    fullDisk.inChild = [] { e2e::limitFileSize(rlim_t{500} * e2e::RecordSize); };
    e2e::Editor editor(cells, fullDisk);
    TerminalSession& term = *editor.term;
    e2e::reachMenu(term, "1");
    e2e::answer(term, "2", "ENTER THE CELL BLOCK");
    e2e::answer(term, "500.6", "EDIT WHICH FIELD");  // record 501: no room for it
    EXPECT_EQ(openFilesIn(term.pid(), editor.folder.path), Lines{"ZELK.DAT"});
    e2e::answer(term, "3", "NEW WEAPON?");
    e2e::answer(term, "1", "Hit any key to return to system");
    EXPECT_NE(term.screenText().find("Disk full in module ZELKON"), std::string::npos);
    EXPECT_EQ(openFilesIn(term.pid(), editor.folder.path), Lines{});
    term.type("x");
    EXPECT_EQ(term.waitExit(), 255);
    EXPECT_EQ(editor.folder.read("ZELK.DAT"), cells);
}

// ---- a stop signal from outside ----

// The process whose parent is `parent`, 0 when there is none (yet).
pid_t childOf(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    pid_t child = 0;
    in >> child;
    return child;
}

char stateOf(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// As from a shell with job control: the program runs in a foreground process group of its
// own under a parent in the same session (a stop is ignored in a group without one), here the
// session's first process, which waits for it and ends as it ended.
RunOptions withJobControl() {
    RunOptions options;
    options.inChild = [] {
        const pid_t program = fork();
        if (program > 0) {
            int status = 0;
            while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFSIGNALED(status)) {
                signal(WTERMSIG(status), SIG_DFL);
                raise(WTERMSIG(status));
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
        }
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
    };
    return options;
}

TEST(StopSignal, RestoresTheTerminalAndRawModeReturnsOnContinuing) {
    TempFolder game;
    TerminalSession s(e2e::zelkonPath(), game.path, withJobControl());
    ASSERT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!")) << s.screenText();
    s.typeLine("");
    ASSERT_TRUE(s.waitUntil([&] {
        return s.cursorColumn() == 30 && s.line(s.cursorRow()) == ZelkonMenuPrompt;
    })) << s.screenText();
    const pid_t program = childOf(s.pid());
    ASSERT_GT(program, 0);
    EXPECT_EQ(s.terminalSettings().c_lflag & ICANON, 0u);  // raw at the prompt

    kill(program, SIGTSTP);
    EXPECT_TRUE(s.waitUntil([&] { return stateOf(program) == 'T'; })) << stateOf(program);
    EXPECT_TRUE(saneSettings(s.terminalSettings()));

    kill(program, SIGCONT);
    EXPECT_TRUE(s.waitUntil([&] { return (s.terminalSettings().c_lflag & ICANON) == 0; }));
    // The prompt still takes its answer, key by key.
    s.type("3");
    EXPECT_TRUE(s.waitForText(ZelkonMenuPrompt + "3")) << s.screenText();
    s.type("\r");
    const int code = s.waitExit();
    if (code == -1) kill(program, SIGKILL);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(saneSettings(s.terminalSettings()));
}

// A stop while the program waits for a lock that another program holds stops it in the wait,
// the terminal restored; after SIGCONT the wait goes on, and the time it was stopped (longer
// than the whole wait here) does not count toward it.
TEST(StopSignal, DuringALockWaitStopsAtOnceAndTheWaitGoesOnAfter) {
    TempFolder game;
    const std::string entry =
        "\"SNAKE\",\"01-02-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JOHN\"\r\n";
    game.write("TAVOX.DAT", entry + entry);
    TerminalSession s(e2e::zelkonPath(), game.path, withJobControl());
    // (The program is the session's grandchild: its screens are waited for by their text.)
    ASSERT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!")) << s.screenText();
    s.typeLine("");
    ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("==>?")) << s.screenText();
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("(Y OR N) ===>?")) << s.screenText();
    // Taken once the session's processes are there, so that none of them shares the lock.
    e2e::HeldLock held(game, "TAVOX.DAT");
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("RE-WRITING SNAKE")) << s.screenText();
    const pid_t program = childOf(s.pid());
    ASSERT_GT(program, 0);
    kill(program, SIGTSTP);
    // Stopped in the wait: a program that stopped only once the wait was over would have
    // given up the deletion by then.
    ASSERT_TRUE(s.waitUntil([&] { return stateOf(program) == 'T'; })) << stateOf(program);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(saneSettings(s.terminalSettings()));
    // Stopped for longer than the whole wait, then continued: the wait is not over.
    std::this_thread::sleep_until(stopped + std::chrono::milliseconds(5500));  // the wait is 5 s
    kill(program, SIGCONT);
    ASSERT_TRUE(s.waitUntil([&] { return stateOf(program) != 'T'; })) << stateOf(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held.release();
    ASSERT_TRUE(s.waitForText("SNAKE WAS DELETED!")) << s.screenText();
    EXPECT_EQ(game.read("TAVOX.DAT"), entry);
    s.typeLine("");
    ASSERT_TRUE(s.waitForText("ZELK TAVOX PLAYER DELETE")) << s.screenText();
    s.typeLine("E");
    ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
    s.typeLine("3");
    const int code = s.waitExit();
    if (code == -1) kill(program, SIGKILL);
    EXPECT_EQ(code, 0);
}

// ---- zelkfix interrupted ----

TEST(ZelkfixInterruption, CtrlCEndsWithZeroAndOtherSignalsByTheSignal) {
    const struct {
        const char* name;
        int signal;  // 0: Ctrl-C typed
        int exitCode;
    } cases[] = {
        {"Ctrl-C", 0, 0},
        {"SIGINT from outside", SIGINT, 128 + SIGINT},
        {"SIGQUIT from outside", SIGQUIT, 128 + SIGQUIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        std::string cells;
        for (int n = 1; n <= 500; ++n) cells += e2e::personRecord(n);
        game.write("ZELK.DAT", cells);
        game.write("ZELK.TXT", e2e::OldNews);
        game.write("MAIL.TXT", e2e::OldMail);
        TerminalSession s(e2e::zelkfixPath(), game.path);
        ASSERT_TRUE(s.waitForText("WHICH?")) << s.screenText();
        e2e::answer(s, "3", "(Y OR N)");
        const std::size_t before = s.output().size();
        s.type("Y");  // half an answer, no Enter
        ASSERT_TRUE(s.waitForPrompt([&] { return s.output().size() > before; })) << s.screenText();
        if (c.signal == 0) {
            s.type("\x03");
            ASSERT_TRUE(s.waitForText("Hit any key to return to system")) << s.screenText();
            EXPECT_NE(s.screenText().find("Y^C"), std::string::npos) << s.screenText();
            s.type("q");
        } else {
            kill(s.pid(), c.signal);
        }
        EXPECT_EQ(s.waitExit(), c.exitCode);
        EXPECT_TRUE(saneSettings(s.terminalSettings()));
        EXPECT_TRUE(game.read("ZELK.DAT") == cells);
        EXPECT_EQ(game.read("ZELK.TXT"), e2e::OldNews);
        EXPECT_EQ(game.read("MAIL.TXT"), e2e::OldMail);
        EXPECT_EQ(game.names(), (Lines{"MAIL.TXT", "ZELK.DAT", "ZELK.TXT"}));
    }
}

// ---- the owner, group and mode of a replaced roster ----

TEST(RosterReplacement, KeepsTheModeAndTheOwnerWhereTheSystemAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the roster away";
    const e2e::ProgramForNobody forNobody = e2e::programForNobody(e2e::zelkonPath());
    const struct {
        const char* name;
        bool asNobody;
        uid_t owner;
        gid_t group;
        mode_t mode;
        uid_t ownerAfter;
        gid_t groupAfter;
        mode_t modeAfter;
    } cases[] = {
        // The operator is root: owner, group and mode, set-id bits too, as they were.
        {"root replaces nobody's roster", false, e2e::NobodyId, e2e::NobodyId, 06640, e2e::NobodyId,
         e2e::NobodyId, 06640},
        // The operator may not give the file away: it becomes the operator's, the mode kept
        // without the set-id bits, the group kept since the operator belongs to it.
        {"nobody replaces root's roster", true, 0, e2e::NobodyId, 06666, e2e::NobodyId,
         e2e::NobodyId, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && forNobody.path.empty()) GTEST_SKIP() << forNobody.skipReason;
        TempFolder game;
        game.write("TAVOX.DAT",
                   "\"A\",\"1\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"R\"\r\n"
                   "\"B\",\"2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"S\"\r\n");
        ASSERT_EQ(chown(game.file("TAVOX.DAT").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(game.file("TAVOX.DAT").c_str(), c.mode), 0);
        ASSERT_EQ(chmod(game.path.c_str(), 0777), 0);
        const PipeResult run =
            e2e::runPiped(c.asNobody ? forNobody.path : e2e::zelkonPath(), game.path,
                          "\n2\n1\nY\n\nE\n3\n", c.asNobody ? e2e::asNobody() : RunOptions{});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(game.read("TAVOX.DAT"),
                  "\"B\",\"2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"S\"\r\n");
        struct stat st {};
        ASSERT_EQ(stat(game.file("TAVOX.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.ownerAfter);
        EXPECT_EQ(st.st_gid, c.groupAfter);
        EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
        // The backup keeps owner, group and mode by the same rules: the old roster itself where
        // the operator may link it, else a copy.
        EXPECT_EQ(game.names(), (Lines{"TAVOX.DAT", "TAVOX.DAT.bak"}));
        ASSERT_EQ(stat(game.file("TAVOX.DAT.bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.ownerAfter);
        EXPECT_EQ(st.st_gid, c.groupAfter);
        EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
    }
}

}  // namespace
