// Both programs under signals: SIGKILL in the middle of a roster rewrite, SIGTERM and SIGHUP
// at a prompt and in the middle of a repair, and a terminal that goes away. The data files are
// always whole (old or new, never a mixture inside a record or a roster), the terminal gets its
// settings back, and the exit status tells which signal ended the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::clearedRecord;
using e2e::RecordSize;
using e2e::renumberedRecord;
using e2e::TempFolder;
using e2e::TerminalSession;
using Clock = std::chrono::steady_clock;

// ---- fixtures ----

std::string entryOf(int k) {
    std::string line = "\"PLAYER " + std::to_string(k) + "\",\"03-14-92\"";
    for (int i = 3; i <= 10; ++i) line += ",\"" + std::to_string(k * i % 997) + "\"";
    return line + ",\"REAL NAME " + std::to_string(k) + "\"\r\n";
}

// The roster of `count` entries, without entry `without` (0: all of them).
std::string rosterOf(int count, int without = 0) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) {
        if (k != without) bytes += entryOf(k);
    }
    return bytes;
}

// 1000 records, each with an occupant and a wrong cell number.
std::string cellFile() {
    std::string bytes;
    for (int r = 1; r <= 1000; ++r) {
        std::string record(RecordSize, 'x');
        record[0] = static_cast<char>(0xFF);
        record[1] = static_cast<char>(0x7F);
        record.replace(94, 90, "OCCUPANT " + std::to_string(r) + std::string(90, ' '), 0, 90);
        bytes += record;
    }
    return bytes;
}

const std::string Roster =
    "\"SNAKE\",\"01-02-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JOHN\"\r\n";

// The settings of a pseudo-terminal that no program has touched: what the programs must leave.
termios untouchedSettings() {
    int master = -1, slave = -1;
    termios settings{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(master, &settings);
        close(master);
        close(slave);
    }
    return settings;
}

void expectSettingsRestored(const termios& now) {
    const termios start = untouchedSettings();
    EXPECT_EQ(now.c_iflag, start.c_iflag);
    EXPECT_EQ(now.c_oflag, start.c_oflag);
    EXPECT_EQ(now.c_cflag, start.c_cflag);
    EXPECT_EQ(now.c_lflag, start.c_lflag);
    EXPECT_EQ(std::memcmp(now.c_cc, start.c_cc, sizeof now.c_cc), 0);
}

bool reach(TerminalSession& s, std::string_view typed, std::string_view shown) {
    s.typeLine(typed);
    return s.waitForPrompt([&] { return s.screenText().find(shown) != std::string::npos; });
}

// Title screen, main menu "2": the delete screen.
bool reachPlayerDeletion(TerminalSession& s) {
    return s.waitForText("PRESS <ENTER> TO CONTINUE!") && reach(s, "", "3. EXIT") &&
           reach(s, "2", "==>?");
}

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ino_t inodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ---- SIGKILL during a roster rewrite ----

// The size of the new roster's temporary file, -1 while there is none.
long temporarySize(const TempFolder& game) {
    for (const std::string& name : game.names()) {
        struct stat st;
        if (name.starts_with("TAVOX.DAT.new-") && stat(game.file(name).c_str(), &st) == 0) {
            return static_cast<long>(st.st_size);
        }
    }
    return -1;
}

TEST(RosterRewrite, KilledAtAnyMomentLeavesTheOldOrTheNewRoster) {
    constexpr int Entries = 10000;
    constexpr int Deleted = 6789;
    const std::string before = rosterOf(Entries);
    const std::string after = rosterOf(Entries, Deleted);
    TempFolder game;
    const std::string roster = game.file("TAVOX.DAT");

    // Up to the answer Y, which starts the rewrite.
    auto startDeletion = [&](TerminalSession& s) {
        EXPECT_TRUE(reachPlayerDeletion(s)) << s.screenText();
        EXPECT_TRUE(reach(s, std::to_string(Deleted), "(Y OR N) ===>?")) << s.screenText();
        s.typeLine("Y");
    };
    // The moments are judged by a watcher of its own, since the session reads the program's
    // output meanwhile (the screen lines of the rewrite come faster than they can be looked at).
    auto watch = [](const std::function<bool()>& condition, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition() && Clock::now() < deadline) usleep(100);
    };

    // One whole rewrite first: how long it takes until the new roster is in place.
    game.write("TAVOX.DAT", before);
    int rewriteUs = 0, tailUs = 0;  // from Y, and from the temporary file's filling
    {
        const ino_t old = inodeOf(roster);
        TerminalSession s(e2e::zelkonPath(), game.path);
        startDeletion(s);
        const auto typed = Clock::now();
        std::thread watcher([&] {
            auto since = [](Clock::time_point t) {
                return static_cast<int>(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t)
                        .count());
            };
            watch([&] { return temporarySize(game) > 0 || inodeOf(roster) != old; }, 20000);
            const auto filled = Clock::now();
            watch([&] { return inodeOf(roster) != old; }, 20000);
            rewriteUs = since(typed);
            tailUs = since(filled);
        });
        const bool deleted = s.waitForText("PLAYER 6789 WAS DELETED!", 20000);
        watcher.join();
        ASSERT_TRUE(deleted) << s.screenText();
        ASSERT_EQ(game.read("TAVOX.DAT"), after);
    }

    // Then kills: half of them at any moment of the rewrite, half once the new roster's
    // temporary file is being written out, flushed and renamed.
    std::mt19937 random(20240607);
    int oldSeen = 0, newSeen = 0, leftBehind = 0;
    const auto testEnd = Clock::now() + std::chrono::seconds(15);
    for (int run = 0; run < 30 && Clock::now() < testEnd; ++run) {
        const bool atTheEnd = run % 2 == 1;
        const int delayUs = static_cast<int>(
            random() % static_cast<unsigned>(atTheEnd ? 2 * tailUs + 1 : rewriteUs + 1));
        SCOPED_TRACE("run " + std::to_string(run) + ", kill " + std::to_string(delayUs) +
                     " us after " + (atTheEnd ? "the temporary file filled" : "Y"));
        game.write("TAVOX.DAT", before);
        const ino_t old = inodeOf(roster);
        {
            TerminalSession s(e2e::zelkonPath(), game.path);
            startDeletion(s);
            const pid_t pid = s.pid();
            std::thread killer([&] {
                // (A rewrite may also be over before the watcher has seen the file.)
                if (atTheEnd) {
                    watch([&] { return temporarySize(game) > 0 || inodeOf(roster) != old; }, 20000);
                }
                usleep(static_cast<useconds_t>(delayUs));
                kill(pid, SIGKILL);
            });
            const int code = s.waitExit(20000);
            killer.join();
            EXPECT_TRUE(code == 128 + SIGKILL) << code;
        }
        const std::string now = game.read("TAVOX.DAT");
        const bool isOld = now == before, isNew = now == after;
        EXPECT_TRUE(isOld || isNew) << "a roster of " << now.size() << " bytes";
        oldSeen += isOld;
        newSeen += isNew;
        // A kill can leave the new roster's temporary file behind, beside the roster and
        // under its own name; it never takes the roster's place. The backup, when there is
        // one, is the roster as it was, whole (also under its temporary name).
        for (const std::string& name : game.names()) {
            if (name == "TAVOX.DAT") continue;
            if (name == "TAVOX.DAT.bak" || name.starts_with("TAVOX.DAT.bak.new-")) {
                EXPECT_TRUE(game.read(name) == before) << name;
            } else {
                EXPECT_TRUE(name.starts_with("TAVOX.DAT.new-")) << name;
                ++leftBehind;
            }
            unlink(game.file(name).c_str());
        }
    }
    std::printf(
        "rewrite %d us, the last %d us from the filled temporary file; kills: %d left the old "
        "roster, %d the new one, %d a temporary file\n",
        rewriteUs, tailUs, oldSeen, newSeen, leftBehind);
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

// A game that appends players (opening the roster, appending a line, closing it, every
// millisecond or two) while deletions run again and again, half of them killed at a random
// moment: the roster is always the old or the new one followed by whole appended lines; where
// no kill came, every appended player is in it but one whose write reached the old file after
// the new one had taken its name (a game descheduled between its open and its write), which
// the program's last look may have missed.
TEST(RosterRewrite, PlayersAppendedBesideDeletionsAndKillsAreKept) {
    constexpr int Entries = 3000;
    constexpr int Deleted = 1234;
    const std::string before = rosterOf(Entries);
    const std::string after = rosterOf(Entries, Deleted);
    TempFolder game;
    std::mt19937 random(20261225);
    int deleted = 0, refused = 0, killedOld = 0, killedNew = 0, appendedInAll = 0;
    int rewriteUs = 0;  // from Y to the end of the deletion, as the first run measures it
    int lateLost = 0;   // lines lost that reached the old file after the rename
    const auto testEnd = Clock::now() + std::chrono::seconds(20);
    for (int run = 0; run < 24 && Clock::now() < testEnd; ++run) {
        const bool killed = run % 2 == 1;
        const int killUs = static_cast<int>(random() % static_cast<unsigned>(rewriteUs + 1));
        const int firstUs = static_cast<int>(random() % 8000);
        SCOPED_TRACE("run " + std::to_string(run) +
                     (killed ? ", killed " + std::to_string(killUs) + " us after Y" : ""));
        game.write("TAVOX.DAT", before);
        std::vector<std::string> lines;  // what the game appended, in order
        // The lines whose write reached a file that had lost the name by the time the write
        // was over: the program's last look may have come before them.
        std::vector<bool> late;
        std::atomic<bool> stop{false};
        {
            TerminalSession s(e2e::zelkonPath(), game.path);
            ASSERT_TRUE(reachPlayerDeletion(s)) << s.screenText();
            ASSERT_TRUE(reach(s, std::to_string(Deleted), "(Y OR N) ===>?")) << s.screenText();
            s.typeLine("Y");
            const auto typed = Clock::now();
            std::thread appender([&] {
                usleep(static_cast<useconds_t>(firstUs));
                for (int n = 1; !stop; ++n) {
                    const std::string line = entryOf(100000 * (run + 1) + n);
                    const int fd = open(game.file("TAVOX.DAT").c_str(), O_WRONLY | O_APPEND);
                    if (fd < 0) break;
                    const bool whole =
                        write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
                    struct stat written {};
                    struct stat named {};
                    const bool stillNamed = fstat(fd, &written) == 0 &&
                                            stat(game.file("TAVOX.DAT").c_str(), &named) == 0 &&
                                            written.st_ino == named.st_ino;
                    close(fd);
                    if (!whole) break;
                    lines.push_back(line);
                    late.push_back(!stillNamed);
                    usleep(1000 + static_cast<useconds_t>(n % 3) * 500);
                }
            });
            if (killed) {
                // From a thread of its own: the session reads the program's output meanwhile.
                const pid_t pid = s.pid();
                std::thread killer([&] {
                    usleep(static_cast<useconds_t>(killUs));
                    kill(pid, SIGKILL);
                });
                EXPECT_EQ(s.waitExit(20000), 128 + SIGKILL);
                killer.join();
            } else {
                EXPECT_TRUE(s.waitForPrompt([&] {
                    const std::string text = s.screenText();
                    return text.find("WAS DELETED!") != std::string::npos ||
                           text.find("NOTHING WAS DELETED.") != std::string::npos;
                })) << s.screenText();
                if (run == 0) {
                    rewriteUs = static_cast<int>(
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - typed)
                            .count());
                }
                const bool wasDeleted =
                    s.screenText().find("PLAYER 1234 WAS DELETED!") != std::string::npos;
                deleted += wasDeleted;
                refused += !wasDeleted;
            }
            stop = true;
            appender.join();
        }
        appendedInAll += static_cast<int>(lines.size());
        // The roster: the old or the new one, then whole appended lines, each once; all of them
        // where no kill came (a kill may lose those that reached the old file after the
        // program's last look at it). Lines carried over from the old file after the rename
        // may follow lines the game had already appended to the new one; the order is
        // otherwise the game's.
        const std::string now = game.read("TAVOX.DAT");
        const bool isNew = now.starts_with(after);
        ASSERT_TRUE(isNew || now.starts_with(before)) << "a roster of " << now.size() << " bytes";
        std::map<std::string, std::size_t> appendedAt;
        for (std::size_t i = 0; i < lines.size(); ++i) appendedAt[lines[i]] = i;
        std::vector<bool> found(lines.size(), false);
        std::string_view rest = std::string_view(now).substr(isNew ? after.size() : before.size());
        while (!rest.empty()) {
            const std::size_t end = rest.find("\r\n");
            ASSERT_NE(end, std::string_view::npos) << "not a whole line: " << rest.substr(0, 80);
            const std::string line(rest.substr(0, end + 2));
            const auto at = appendedAt.find(line);
            ASSERT_NE(at, appendedAt.end()) << "not an appended line: " << line;
            EXPECT_FALSE(found[at->second]) << "twice: " << line;
            found[at->second] = true;
            rest.remove_prefix(end + 2);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (found[i]) continue;
            EXPECT_TRUE(killed || late[i]) << "lost: " << lines[i];
            lateLost += late[i];
        }
        if (killed) {
            killedNew += isNew;
            killedOld += !isNew;
        }
        for (const std::string& name : game.names()) {
            if (name != "TAVOX.DAT") unlink(game.file(name).c_str());
        }
    }
    std::printf(
        "deletion %d us; %d players appended, %d lost after reaching the old file once it had "
        "lost its name; runs not killed: %d deleted, %d refused; killed: %d left the old roster, "
        "%d the new one\n",
        rewriteUs, appendedInAll, lateLost, deleted, refused, killedOld, killedNew);
    EXPECT_GT(deleted, 0);
}

// ---- termination signals while the output is blocked ----

// The program is blocked in a write of its output (as /proc shows its system call).
bool blockedWriting(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
    if (f == nullptr) return false;
    long number = -1;
    const bool read = std::fscanf(f, "%ld", &number) == 1;
    std::fclose(f);
    return read && number == SYS_write;
}

// Waits for `condition`, at most `ms` milliseconds; whether it came.
bool within(int ms, const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        usleep(1000);
    }
    return true;
}

// zelkon deleting player 1 of a large roster with its output into a pipe that nobody reads.
pid_t startWithUnreadOutput(const std::string& folder, int& output) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
    const std::string program = e2e::zelkonPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const std::string answers = "\n2\n1\nY\n\nE\n3\n";
    if (write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        kill(pid, SIGKILL);
    close(in[1]);
    output = out[0];
    return pid;
}

// Output that nobody reads (a full pipe, a terminal whose other side takes nothing, as a
// frozen SSH session) holds the program in a write of the rewrite lines; a termination signal
// still ends it by that signal, the roster old or new and no temporary file left.
TEST(TerminationSignals, EndTheProgramWhileItsOutputIsBlocked) {
    constexpr int Entries = 50000;
    const std::string before = rosterOf(Entries);
    const std::string after = rosterOf(Entries, 1);
    struct Case {
        const char* name;
        int signal;
        bool terminal;
    };
    const Case cases[] = {
        {"SIGTERM, a pipe", SIGTERM, false},
        {"SIGHUP, a pipe", SIGHUP, false},
        {"SIGTERM, a terminal", SIGTERM, true},
        {"SIGHUP, a terminal", SIGHUP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        game.write("TAVOX.DAT", before);
        std::unique_ptr<TerminalSession> session;
        int output = -1;
        pid_t pid = -1;
        if (c.terminal) {
            session = std::make_unique<TerminalSession>(e2e::zelkonPath(), game.path);
            ASSERT_TRUE(reachPlayerDeletion(*session)) << session->screenText();
            ASSERT_TRUE(reach(*session, "1", "(Y OR N) ===>?")) << session->screenText();
            session->typeLine("Y");  // and nothing more is read here
            pid = session->pid();
        } else {
            pid = startWithUnreadOutput(game.path, output);
            ASSERT_GT(pid, 0);
        }
        ASSERT_TRUE(within(e2e::Patience, [&] { return blockedWriting(pid); }));
        const auto sent = Clock::now();
        kill(pid, c.signal);
        int status = 0;
        const bool ended = within(e2e::Patience, [&] {
            if (c.terminal) return !session->running();
            return waitpid(pid, &status, WNOHANG) == pid;
        });
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
        EXPECT_TRUE(ended) << "still running " << took.count() << " ms after the signal";
        if (c.terminal) {
            EXPECT_EQ(session->waitExit(), 128 + c.signal);
        } else {
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            close(output);
        }
        const std::string now = game.read("TAVOX.DAT");
        EXPECT_TRUE(now == before || now == after) << "a roster of " << now.size() << " bytes";
        EXPECT_EQ(game.names(), std::vector<std::string>{"TAVOX.DAT"});
    }
}

// ---- SIGTERM and SIGHUP at a prompt ----

TEST(TerminationSignals, AtAPromptEndWithTheSignalAndTouchNothing) {
    struct Case {
        const char* name;
        bool zelkon;
        std::vector<std::pair<std::string, std::string>> steps;  // typed, then shown
        std::string typedLast;                                   // half an answer, no Enter
    };
    const Case cases[] = {
        {"zelkfix's repair menu", false, {}, "2"},
        {"zelkfix's clearing confirmation", false, {{"2", "(Y OR N)?"}}, "Y"},
        {"zelkfix's reset confirmation", false, {{"3", "(Y OR N)"}}, "y"},
        {"zelkon's deletion confirmation",
         true,
         {{"", "3. EXIT"}, {"2", "==>?"}, {"1", "(Y OR N) ===>?"}},
         "Y"},
    };
    const std::string cells = cellFile();
    for (int signal : {SIGTERM, SIGHUP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
            TempFolder game;
            game.write("ZELK.DAT", cells);
            game.write("TAVOX.DAT", Roster);
            game.write("ZELK.TXT", "news");
            game.write("MAIL.TXT", "mail");
            TerminalSession s(c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path);
            ASSERT_TRUE(s.waitForText(c.zelkon ? "PRESS <ENTER> TO CONTINUE!" : "WHICH?"))
                << s.screenText();
            for (const auto& [typed, shown] : c.steps) ASSERT_TRUE(reach(s, typed, shown));
            const std::size_t before = s.output().size();
            s.type(c.typedLast);
            // The keys have been taken and answered: the signal comes at the prompt.
            ASSERT_TRUE(s.waitForPrompt([&] { return s.output().size() > before; }))
                << s.screenText();
            kill(s.pid(), signal);
            EXPECT_EQ(s.waitExit(), 128 + signal);
            expectSettingsRestored(s.terminalSettings());
            EXPECT_TRUE(game.read("ZELK.DAT") == cells);
            EXPECT_EQ(game.read("TAVOX.DAT"), Roster);
            EXPECT_EQ(game.read("ZELK.TXT"), "news");
            EXPECT_EQ(game.read("MAIL.TXT"), "mail");
            EXPECT_EQ(game.names(),
                      (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
        }
    }
}

// A signal that comes while the program is on its way to the wait for a key (after its last
// look at the signals, descheduled before the wait: every such wait made to begin late) ends
// the program as at any prompt, not only once a key has come.
TEST(TerminationSignals, OnTheWayToTheWaitForAKeyEndTheProgram) {
    const std::string cells = cellFile();
    for (const bool plainLines : {false, true}) {
        for (int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(plainLines ? "lines read by the terminal" : "keys read raw") +
                         ", signal " + std::to_string(signal));
            TempFolder game;
            game.write("ZELK.DAT", cells);
            e2e::RunOptions options;
            options.environment = e2e::preloading(INPUT_LAG_PATH, {"ZELK_TEST_INPUT_LAG_MS=300"});
            if (plainLines) options.environment.push_back("TERM=dumb");
            TerminalSession s(e2e::zelkfixPath(), game.path, options);
            ASSERT_TRUE(s.waitForText("WHICH?")) << s.screenText();
            kill(s.pid(), signal);
            EXPECT_EQ(s.waitExit(), 128 + signal) << s.screenText();
            expectSettingsRestored(s.terminalSettings());
            EXPECT_TRUE(game.read("ZELK.DAT") == cells);
        }
    }
}

// ---- SIGTERM and SIGHUP during a repair ----

TEST(TerminationSignals, DuringARepairStopBetweenRecords) {
    struct Case {
        const char* name;
        const char* choice;
        const char* confirmation;  // empty: the choice starts the repair
        const char* shown;
        std::string (*change)(std::string, int);
    };
    const Case cases[] = {
        {"clearing 1000 cells", "2", "Y", "(Y OR N)?", clearedRecord},
        {"renumbering 1000 cells", "4", "", "=> ?", renumberedRecord},
    };
    const std::string cells = cellFile();
    for (int signal : {SIGTERM, SIGHUP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
            // A pass over 1000 records takes a few milliseconds: each record's write is made
            // to return a millisecond late, so that the pass lasts a second and the signal
            // comes in the middle of it. A run that still ended before the signal (a very busy
            // machine) must have ended in order with every record new, and another run is
            // made, until one is cut between records.
            e2e::RunOptions slowDisk;
            slowDisk.environment = e2e::preloading(WRITE_LAG_PATH, {"ZELK_TEST_FILE_LAG_US=1000"});
            bool cut = false;
            for (int attempt = 0; attempt < 20 && !cut; ++attempt) {
                TempFolder game;
                game.write("ZELK.DAT", cells);
                const int watch = open(game.file("ZELK.DAT").c_str(), O_RDONLY);
                ASSERT_GE(watch, 0);
                TerminalSession s(e2e::zelkfixPath(), game.path, slowDisk);
                ASSERT_TRUE(s.waitForText("WHICH?")) << s.screenText();
                ASSERT_TRUE(reach(s, c.choice, c.shown)) << s.screenText();
                s.typeLine(*c.confirmation != '\0' ? c.confirmation : "1");
                // The signal comes as soon as the first record has been written back.
                char first[RecordSize];
                const auto deadline = Clock::now() + std::chrono::seconds(10);
                while (Clock::now() < deadline &&
                       (pread(watch, first, RecordSize, 0) != RecordSize ||
                        std::memcmp(first, cells.data(), RecordSize) == 0)) {
                }
                kill(s.pid(), signal);
                close(watch);
                const int status = s.waitExit();
                expectSettingsRestored(s.terminalSettings());

                // The records 1 to k are new, the others old, none half one and half the other.
                const std::string now = game.read("ZELK.DAT");
                ASSERT_EQ(now.size(), cells.size());
                int done = 0;
                while (done < 1000 &&
                       now.compare(
                           done * RecordSize, RecordSize,
                           c.change(cells.substr(done * RecordSize, RecordSize), done + 1)) == 0) {
                    ++done;
                }
                if (status == 0) {
                    EXPECT_EQ(done, 1000) << "an orderly end left records unchanged";
                    EXPECT_NE(s.screenText().find("COMPLETE!!!!"), std::string::npos);
                    continue;
                }
                cut = true;
                EXPECT_EQ(status, 128 + signal) << s.screenText();
                EXPECT_EQ(s.screenText().find("COMPLETE!!!!"), std::string::npos) << s.screenText();
                EXPECT_GE(done, 1);
                EXPECT_LT(done, 1000);
                EXPECT_TRUE(now.compare(done * RecordSize, std::string::npos, cells,
                                        done * RecordSize, std::string::npos) == 0)
                    << "record " << done + 1
                    << " or a later one is neither old nor the next new one";
            }
            EXPECT_TRUE(cut) << "every run ended before the signal came";
        }
    }
}

// ---- a terminal that goes away ----

TEST(HangUp, EndsTheProgramWithoutSpinning) {
    struct Case {
        const char* name;
        bool zelkon;
        bool roster;  // TAVOX.DAT present
        std::vector<std::pair<std::string, std::string>> steps;
        int code;  // as the hang-up's SIGHUP ends it; the fatal report's wait only ends
    };
    const Case cases[] = {
        {"zelkon's main menu", true, true, {{"", "3. EXIT"}}, 128 + SIGHUP},
        {"zelkon's fatal report waiting for a key",
         true,
         false,
         {{"", "3. EXIT"}, {"2", "Hit any key to return to system"}},
         255},
        {"zelkon's deletion confirmation",
         true,
         true,
         {{"", "3. EXIT"}, {"2", "==>?"}, {"1", "(Y OR N) ===>?"}},
         128 + SIGHUP},
        {"zelkfix's clearing confirmation", false, true, {{"1", "(Y OR N)?"}}, 128 + SIGHUP},
    };
    const std::string cells = cellFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        game.write("ZELK.DAT", cells);
        if (c.roster) game.write("TAVOX.DAT", Roster);
        const double cpuBefore = childCpuSeconds();
        {
            TerminalSession s(c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path);
            ASSERT_TRUE(s.waitForText(c.zelkon ? "PRESS <ENTER> TO CONTINUE!" : "WHICH?"));
            for (const auto& [typed, shown] : c.steps) ASSERT_TRUE(reach(s, typed, shown));
            s.hangUp();
            EXPECT_EQ(s.waitExit(), c.code) << "-1: still running after the terminal went away";
        }
        // All the processor time of the whole run, start-up included: no busy loop.
        EXPECT_LT(childCpuSeconds() - cpuBefore, 0.5);
        EXPECT_TRUE(game.read("ZELK.DAT") == cells);
        if (c.roster) {
            EXPECT_EQ(game.read("TAVOX.DAT"), Roster);
        }
        EXPECT_EQ(game.names().size(), c.roster ? 2u : 1u);
    }
}

// Half an answer typed, then the terminal hangs up. Its SIGHUP is held back here (blocked until
// the program unblocks it on its way out), as when it comes late from a shell that passes it on:
// the program finds the end of its input first, and still ends as that SIGHUP ends it, with the
// files untouched and no report. With SIGHUP ignored from the start, as nohup runs a program, the
// hang-up is the end of the input: the fatal report "Input past end of file" and exit 255.
TEST(HangUp, InTheMiddleOfAnAnswerEndsAsItsSighupDoesUnlessThatIsIgnored) {
    struct Case {
        const char* name;
        bool zelkon;
        bool plainLines;    // TERM=dumb: answers read as lines in the terminal's own mode
        bool outputToFile;  // standard output a file, standard input the terminal
    };
    const Case cases[] = {
        {"zelkon, keys read raw", true, false, false},
        {"zelkon, lines read by the terminal", true, true, false},
        {"zelkon, output to a file", true, false, true},
        {"zelkfix, keys read raw", false, false, false},
        {"zelkfix, output to a file", false, false, true},
    };
    const std::string cells = cellFile();
    for (const bool ignored : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ignored ? ", SIGHUP ignored" : ", SIGHUP late"));
            TempFolder game;
            TempFolder elsewhere;
            game.write("ZELK.DAT", cells);
            game.write("TAVOX.DAT", Roster);
            const std::string transcript = elsewhere.file("out.txt");
            e2e::RunOptions options;
            if (c.plainLines) options.environment = {"TERM=dumb"};
            options.inChild = [&] {
                if (ignored) {
                    signal(SIGHUP, SIG_IGN);
                } else {
                    sigset_t hangUp;
                    sigemptyset(&hangUp);
                    sigaddset(&hangUp, SIGHUP);
                    sigprocmask(SIG_BLOCK, &hangUp, nullptr);
                }
                if (!c.outputToFile) return;
                const int fd = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
                close(fd);
            };
            TerminalSession s(c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path,
                              options);
            const auto shown = [&] {
                return c.outputToFile ? elsewhere.read("out.txt") : s.screenText();
            };
            const auto waitFor = [&](std::string_view text) {
                return s.waitForPrompt([&] { return shown().find(text) != std::string::npos; });
            };
            if (c.zelkon) {
                ASSERT_TRUE(waitFor("PRESS <ENTER> TO CONTINUE!")) << shown();
                for (const auto& [typed, text] :
                     {std::pair{"", "3. EXIT"}, {"2", "==>?"}, {"1", "(Y OR N) ===>?"}}) {
                    s.typeLine(typed);
                    ASSERT_TRUE(waitFor(text)) << shown();
                }
            } else {
                ASSERT_TRUE(waitFor("WHICH?")) << shown();
                s.typeLine("1");
                ASSERT_TRUE(waitFor("(Y OR N)?")) << shown();
            }
            s.type("Y");
            if (!c.plainLines && !c.outputToFile) {
                ASSERT_TRUE(s.waitForPrompt([&] { return s.line(s.cursorRow()).ends_with("Y"); }))
                    << shown();
            }
            s.hangUp();
            EXPECT_EQ(s.waitExit(), ignored ? 255 : 128 + SIGHUP);
            if (c.outputToFile) {
                EXPECT_EQ(e2e::hasReport(shown(), "Input past end of file",
                                         c.zelkon ? "ZELKON  " : "ZELKFIX "),
                          ignored)
                    << shown();
            }
            EXPECT_TRUE(game.read("ZELK.DAT") == cells);
            EXPECT_EQ(game.read("TAVOX.DAT"), Roster);
            EXPECT_EQ(game.names(), (std::vector<std::string>{"TAVOX.DAT", "ZELK.DAT"}));
        }
    }
}

}  // namespace
