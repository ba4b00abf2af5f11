// Player deletion while others write TAVOX.DAT: the game appending a player while the
// deletion screen is open, a change made while zelkon waits for the lock, two zelkon deleting
// at once, and a lock held by another program. Nothing anyone wrote is ever lost: players the
// game appends are carried over into the new roster, and any other change refuses the
// deletion with its lines, to be done on the next attempt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/zelkon_screens.h"

namespace {

using e2e::chooseEntry;
using e2e::enterPlayerDeletion;
using e2e::HeldLock;
using e2e::TempFolder;
using e2e::TerminalSession;
using Lines = std::vector<std::string>;

std::string entryBytes(const std::string& name, const std::string& realName) {
    std::string line = "\"" + name + "\",\"12-24-26\"";
    for (int i = 1; i <= 8; ++i) line += ",\"" + std::to_string(i) + "\"";
    return line + ",\"" + realName + "\"\r\n";
}

const std::vector<std::pair<std::string, std::string>> Players = {
    {"SNAKE", "JOHN"}, {"RAZOR", "JACK"}, {"MOUSE", "JILL"}, {"TANK", "TOM"}, {"KNUCKLES", "KIM"},
};

// The roster of Players, leaving out entry `without` (from 1; 0: none).
std::string rosterWithout(int without) {
    std::string bytes;
    for (int k = 1; k <= static_cast<int>(Players.size()); ++k)
        if (k != without) bytes += entryBytes(Players[k - 1].first, Players[k - 1].second);
    return bytes;
}

// As the game appends a player who signs up.
const std::string Newcomer =
    "\"NEWCOMER\",\"12-24-26\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"NEW PERSON\"\r\n";
const std::string Latecomer =
    "\"LATECOMER\",\"12-25-26\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"LATE "
    "PERSON\"\r\n";

void append(const TempFolder& game, const std::string& bytes) {
    const int fd = open(game.file("TAVOX.DAT").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The refusal lines on the screen, right after `before` (the line above them), as they read
// once the pause waits; the first refusal line in light red, the pause in bright white.
void expectRefusal(TerminalSession& s, const std::string& first, const std::string& before) {
    ASSERT_TRUE(s.waitForPrompt([&] {
        return s.screenText().find("NOTHING WAS DELETED. LOOK AT THE LIST AGAIN.") !=
               std::string::npos;
    })) << s.screenText();
    const Lines shown = s.lines();
    int row = -1;
    for (int r = 0; r < static_cast<int>(shown.size()); ++r)
        if (shown[r] == first) row = r;
    ASSERT_GE(row, 2) << s.screenText();
    EXPECT_EQ(shown[row - 2], before) << s.screenText();
    EXPECT_EQ(shown[row - 1], "");
    EXPECT_EQ(shown[row + 1], "NOTHING WAS DELETED. LOOK AT THE LIST AGAIN.");
    EXPECT_EQ(shown[row + 2], "");
    EXPECT_EQ(shown[row + 3], "PRESS <ENTER> TO CONTINUE!?");
    EXPECT_EQ(s.foreground(row, 0), e2e::LightRed);
    EXPECT_EQ(s.foreground(row + 1, 0), e2e::LightRed);
    EXPECT_EQ(s.foreground(row + 3, 0), e2e::BrightWhite);
    EXPECT_EQ(s.cursorRow(), row + 3);
    EXPECT_EQ(s.screenText().find("WAS DELETED!"), std::string::npos) << s.screenText();
}

const std::string Changed =
    "TAVOX.DAT WAS CHANGED WHILE THIS SCREEN WAS OPEN (THE GAME MAY BE RUNNING).";
const std::string InUse = "TAVOX.DAT IS IN USE BY ANOTHER PROGRAM.";

// After the pause: the roster is read again and the delete screen follows; then the same
// entry is deleted on the next attempt, and the player list numbers what is on disk now.
void deleteAgain(TerminalSession& s, int k, const std::string& name) {
    s.typeLine("");
    ASSERT_TRUE(s.waitForPrompt([&] {
        return s.screenText().find("ZELK TAVOX PLAYER DELETE") != std::string::npos;
    })) << s.screenText();
    chooseEntry(s, k);
    EXPECT_NE(s.screenText().find("YOU WISH TO DELETE:  " + name + "\n"), std::string::npos)
        << s.screenText();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText(name + " WAS DELETED!")) << s.screenText();
}

// ---- the game appending at held moments ----

// When the game appends a player: before the roster is read, after the player list, after Y
// (while the deletion waits for the lock, past the check after Y), right before the rename (the
// new roster flushed; in place: its backup flushed, before the in-place write), and right after
// it (the old file, held open by the game as before the rename).
enum class When { BeforeTheRead, AfterTheListing, AfterY, BeforeTheRename, AfterTheRename };

// How: one write of the whole line, or the line in two writes with a pause between them.
struct Writing {
    int pauseMs = -1;  // -1: one write
};

// A session of zelkon in `game` with every fsync held while `act` runs (the kind of the flush,
// 'f' a file or 'd' the folder); null where the hold cannot be preloaded.
struct HeldSession {
    int toTest[2] = {-1, -1};
    int toProgram[2] = {-1, -1};
    std::thread holder;
    std::unique_ptr<TerminalSession> session;

    HeldSession(const TempFolder& game, std::function<void(char)> act) {
        if (pipe2(toTest, O_CLOEXEC) != 0 || pipe2(toProgram, O_CLOEXEC) != 0) return;
        e2e::RunOptions options;
        options.environment = e2e::preloading(FSYNC_HOLD_PATH, {"ZELK_TEST_FSYNC_HOLD=100,101"});
        options.inChild = [this] {
            dup2(toTest[1], 100);
            dup2(toProgram[0], 101);
        };
        holder = std::thread([this, act = std::move(act)] {
            char kind = 0;
            while (read(toTest[0], &kind, 1) == 1) {
                act(kind);
                if (write(toProgram[1], "g", 1) != 1) break;
            }
        });
        session = std::make_unique<TerminalSession>(e2e::zelkonPath(), game.path, options);
        close(toTest[1]);
        close(toProgram[0]);
        toTest[1] = toProgram[0] = -1;
    }
    ~HeldSession() {
        session.reset();
        if (holder.joinable()) holder.join();
        for (int fd : {toTest[0], toTest[1], toProgram[0], toProgram[1]})
            if (fd >= 0) close(fd);
    }
};

TEST(HeldMoments, WholeLinesTheGameAppendsAreKeptOnceOrTheDeletionIsRefused) {
    struct Row {
        const char* name;
        When when;
        Writing writing;
        bool hardLinked;  // the roster has a second link: rewritten in place
        bool kept;        // else refused, with nothing deleted
    };
    const Row rows[] = {
        {"before the read", When::BeforeTheRead, {}, false, true},
        {"after the listing", When::AfterTheListing, {}, false, true},
        {"after the listing, in two writes", When::AfterTheListing, {300}, false, true},
        {"after the listing, the line not finished within the wait",
         When::AfterTheListing,
         {3000},
         false,
         false},
        {"after Y", When::AfterY, {}, false, true},
        {"after Y, in two writes", When::AfterY, {300}, false, true},
        {"before the rename", When::BeforeTheRename, {}, false, true},
        {"before the rename, in two writes", When::BeforeTheRename, {300}, false, true},
        {"after the rename", When::AfterTheRename, {}, false, true},
        {"after the rename, in two writes", When::AfterTheRename, {300}, false, true},
        {"hard-linked, after the listing", When::AfterTheListing, {}, true, true},
        {"hard-linked, after Y, in two writes", When::AfterY, {300}, true, true},
        {"hard-linked, before the in-place write", When::BeforeTheRename, {}, true, true},
        {"hard-linked, before the in-place write, in two writes",
         When::BeforeTheRename,
         {300},
         true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder game;
        game.write("TAVOX.DAT", rosterWithout(0));
        TempFolder links;
        if (row.hardLinked) {
            ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), links.file("TAVOX.DAT").c_str()), 0);
        }
        // The game holds the roster open from the start, and appends by that descriptor after
        // the rename (to the old file), by name otherwise.
        const int held = open(game.file("TAVOX.DAT").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(held, 0);
        struct stat read {};
        ASSERT_EQ(fstat(held, &read), 0);
        std::thread secondHalf;
        const auto appendNow = [&](bool byHeld) {
            const int fd =
                byHeld ? held : open(game.file("TAVOX.DAT").c_str(), O_WRONLY | O_APPEND);
            if (row.writing.pauseMs < 0) {
                EXPECT_EQ(write(fd, Newcomer.data(), Newcomer.size()),
                          static_cast<ssize_t>(Newcomer.size()));
                if (!byHeld) close(fd);
                return;
            }
            const std::size_t half = Newcomer.size() / 2;
            EXPECT_EQ(write(fd, Newcomer.data(), half), static_cast<ssize_t>(half));
            secondHalf = std::thread([&, fd, byHeld, half] {
                std::this_thread::sleep_for(std::chrono::milliseconds(row.writing.pauseMs));
                EXPECT_EQ(write(fd, Newcomer.data() + half, Newcomer.size() - half),
                          static_cast<ssize_t>(Newcomer.size() - half));
                if (!byHeld) close(fd);
            });
        };
        if (row.when == When::BeforeTheRead) appendNow(false);
        bool flushed = false;
        bool renamed = false;
        HeldSession hold(game, [&](char kind) {
            struct stat named {};
            const bool other =
                stat(game.file("TAVOX.DAT").c_str(), &named) == 0 && named.st_ino != read.st_ino;
            if (kind == 'f' && !flushed) {
                flushed = true;
                if (row.when == When::BeforeTheRename) appendNow(false);
            }
            if (kind == 'd' && other && !renamed) {
                renamed = true;
                if (row.when == When::AfterTheRename) appendNow(true);
            }
        });
        if (!hold.session) GTEST_SKIP() << "no pipes for the hold";
        TerminalSession& s = *hold.session;
        enterPlayerDeletion(s);
        s.typeLine("?");
        ASSERT_TRUE(s.waitForPrompt([&] {
            return s.screenText().find("PRESS <ENTER> TO CONTINUE?") != std::string::npos;
        })) << s.screenText();
        if (row.when == When::AfterTheListing) appendNow(false);
        s.typeLine("");
        ASSERT_TRUE(s.waitForPrompt([&] {
            return s.screenText().find("ZELK TAVOX PLAYER DELETE") != std::string::npos;
        })) << s.screenText();
        chooseEntry(s, 2);
        if (row.when == When::AfterY) {
            HeldLock lock(game, "TAVOX.DAT");
            s.typeLine("Y");
            ASSERT_TRUE(s.waitForText("RE-WRITING KNUCKLES")) << s.screenText();
            appendNow(false);
        } else {
            s.typeLine("Y");
        }
        ASSERT_TRUE(s.waitForPrompt([&] {
            return s.screenText().find("CONTINUE!?") != std::string::npos;
        })) << s.screenText();
        if (secondHalf.joinable()) secondHalf.join();
        close(held);
        if (row.kept) {
            EXPECT_NE(s.screenText().find("RAZOR WAS DELETED!"), std::string::npos)
                << s.screenText();
            EXPECT_EQ(game.read("TAVOX.DAT"), rosterWithout(2) + Newcomer);
            EXPECT_EQ(game.read("TAVOX.DAT.bak").substr(0, rosterWithout(0).size()),
                      rosterWithout(0));
        } else {
            expectRefusal(s, Changed, "(Y OR N) ===>? Y");
            EXPECT_EQ(game.read("TAVOX.DAT"), rosterWithout(0) + Newcomer);
            EXPECT_FALSE(game.exists("TAVOX.DAT.bak"));
        }
        if (row.hardLinked) {
            EXPECT_EQ(links.read("TAVOX.DAT"), game.read("TAVOX.DAT"));
        }
        s.typeLine("");
        ASSERT_TRUE(s.waitForPrompt([&] {
            return s.screenText().find("ZELK TAVOX PLAYER DELETE") != std::string::npos;
        })) << s.screenText();
        s.typeLine("E");
        ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
        s.typeLine("3");
        EXPECT_EQ(s.waitExit(), 0);
    }
}

// The program waits for the lock held here; the file changes meanwhile, and the last look
// under the lock finds it after the rewrite lines. Whole lines appended (a player signs up)
// are carried over and the deletion goes through; any other change refuses it.
TEST(LiveRoster, AChangeMadeWhileWaitingForTheLockIsKept) {
    struct Case {
        const char* name;
        bool appendOnly;     // written at the end (O_APPEND), else at offset 1
        std::string change;  // what the holder writes
        bool deleted;        // the deletion goes through, the change kept after it
    };
    const Case cases[] = {
        {"a player appended", true, Newcomer, true},
        {"two players appended", true, Newcomer + Newcomer, true},
        {"a line without its line end", true, Newcomer.substr(0, 20), false},
        {"a byte changed", false, "X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        game.write("TAVOX.DAT", rosterWithout(0));
        TerminalSession s(e2e::zelkonPath(), game.path);
        enterPlayerDeletion(s);
        chooseEntry(s, 2);
        HeldLock held(game, "TAVOX.DAT", c.appendOnly ? O_RDWR | O_APPEND : O_RDWR);
        s.typeLine("Y");
        ASSERT_TRUE(s.waitForText("RE-WRITING KNUCKLES")) << s.screenText();
        const ssize_t wrote = c.appendOnly ? write(held.fd, c.change.data(), c.change.size())
                                           : pwrite(held.fd, c.change.data(), c.change.size(), 1);
        ASSERT_EQ(wrote, static_cast<ssize_t>(c.change.size()));
        std::string changed = rosterWithout(0);
        if (c.appendOnly) {
            changed += c.change;
        } else {
            changed.replace(1, c.change.size(), c.change);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.release();
        if (c.deleted) {
            ASSERT_TRUE(s.waitForText("RAZOR WAS DELETED!")) << s.screenText();
            EXPECT_EQ(game.read("TAVOX.DAT"), rosterWithout(2) + c.change);
            // The old file itself, with what the game appended to it, is the backup.
            EXPECT_EQ(game.names(), (Lines{"TAVOX.DAT", "TAVOX.DAT.bak"}));
            EXPECT_EQ(game.read("TAVOX.DAT.bak"), changed);
            continue;
        }
        expectRefusal(s, Changed, "RE-WRITING KNUCKLES");
        EXPECT_NE(s.screenText().find(" *** DELETING RAZOR\n"), std::string::npos)
            << s.screenText();
        EXPECT_EQ(game.read("TAVOX.DAT"), changed);
        EXPECT_EQ(game.names(), Lines{"TAVOX.DAT"});
    }
}

TEST(LiveRoster, ALockHeldForTheWholeWaitRefusesTheDeletion) {
    TempFolder game;
    game.write("TAVOX.DAT", rosterWithout(0));
    TerminalSession s(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(s);
    chooseEntry(s, 1);
    HeldLock held(game, "TAVOX.DAT");
    const auto typed = std::chrono::steady_clock::now();
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("NOTHING WAS DELETED.", 15000)) << s.screenText();
    const auto waited = std::chrono::steady_clock::now() - typed;
    held.release();
    expectRefusal(s, InUse, "RE-WRITING KNUCKLES");
    // The bounded wait (5 s) came first: a lower bound only, never a budget.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_EQ(game.read("TAVOX.DAT"), rosterWithout(0));
    EXPECT_EQ(game.names(), Lines{"TAVOX.DAT"});
    deleteAgain(s, 1, "SNAKE");
    EXPECT_EQ(game.read("TAVOX.DAT"), rosterWithout(1));
}

TEST(LiveRoster, TwoEditorsDeletingAtOnceLoseNothing) {
    TempFolder game;
    game.write("TAVOX.DAT", rosterWithout(0));
    TerminalSession first(e2e::zelkonPath(), game.path);
    TerminalSession second(e2e::zelkonPath(), game.path);
    enterPlayerDeletion(first);
    enterPlayerDeletion(second);
    chooseEntry(first, 2);   // RAZOR
    chooseEntry(second, 4);  // TANK
    first.typeLine("Y");
    second.typeLine("Y");
    ASSERT_TRUE(first.waitForPrompt([&] {
        return first.screenText().find("CONTINUE!?") != std::string::npos;
    })) << first.screenText();
    ASSERT_TRUE(second.waitForPrompt([&] {
        return second.screenText().find("CONTINUE!?") != std::string::npos;
    })) << second.screenText();
    const bool firstDeleted = first.screenText().find("RAZOR WAS DELETED!") != std::string::npos;
    const bool secondDeleted = second.screenText().find("TANK WAS DELETED!") != std::string::npos;
    // Each one either deleted or said that nothing was deleted.
    EXPECT_TRUE(firstDeleted ||
                first.screenText().find("NOTHING WAS DELETED.") != std::string::npos)
        << first.screenText();
    EXPECT_TRUE(secondDeleted ||
                second.screenText().find("NOTHING WAS DELETED.") != std::string::npos)
        << second.screenText();
    std::string expected = rosterWithout(0);
    auto remove = [&](const std::string& name, const std::string& realName) {
        expected.erase(expected.find(entryBytes(name, realName)),
                       entryBytes(name, realName).size());
    };
    if (firstDeleted) remove("RAZOR", "JACK");
    if (secondDeleted) remove("TANK", "TOM");
    EXPECT_EQ(game.read("TAVOX.DAT"), expected);
    // One of them went first; a refused one succeeds on its next attempt.
    EXPECT_TRUE(firstDeleted || secondDeleted);
    if (!secondDeleted) {
        deleteAgain(second, 3, "TANK");  // RAZOR is gone: TANK is entry 3 now
        remove("TANK", "TOM");
    }
    if (!firstDeleted) {
        deleteAgain(first, 2, "RAZOR");
        remove("RAZOR", "JACK");
    }
    EXPECT_EQ(game.read("TAVOX.DAT"), expected);
    EXPECT_EQ(game.read("TAVOX.DAT"), entryBytes("SNAKE", "JOHN") + entryBytes("MOUSE", "JILL") +
                                          entryBytes("KNUCKLES", "KIM"));
    EXPECT_EQ(game.names(), (Lines{"TAVOX.DAT", "TAVOX.DAT.bak"}));
}

// ---- the last window: the game writes while the new roster is flushed ----

// When the game writes, as the flushes of a deletion come: the temporary file flushed before
// the last look at the old file, or the folder flushed after the rename, before the look
// after it.
enum class Moment { BeforeTheRename, AfterTheRename };

// Runs a deletion of player 2 piped, with every fsync of the program held (a preloaded hold)
// while `act` runs with the kind of the flush ('f' a file, 'd' the folder). False when the hold
// could not be preloaded here: the program flushed without stopping.
bool deleteWithHeldFlushes(const TempFolder& game, const std::function<void(char)>& act,
                           e2e::PipeResult& run) {
    int toTest[2];
    int toProgram[2];
    if (pipe2(toTest, O_CLOEXEC) != 0 || pipe2(toProgram, O_CLOEXEC) != 0) return false;
    e2e::RunOptions options;
    options.environment = e2e::preloading(FSYNC_HOLD_PATH, {"ZELK_TEST_FSYNC_HOLD=100,101"});
    options.inChild = [&] {
        dup2(toTest[1], 100);
        dup2(toProgram[0], 101);
    };
    int holds = 0;
    std::thread holder([&] {
        char kind = 0;
        while (read(toTest[0], &kind, 1) == 1) {
            ++holds;
            act(kind);
            if (write(toProgram[1], "g", 1) != 1) break;
        }
    });
    run = e2e::runPiped(e2e::zelkonPath(), game.path, "\n2\n2\nY\n\nE\n3\n", options);
    close(toTest[1]);
    close(toProgram[0]);
    holder.join();
    close(toTest[0]);
    close(toProgram[1]);
    return holds > 0;
}

TEST(LastWindow, WhatTheGameWritesDuringTheFlushIsKeptOrRefusesTheDeletion) {
    struct Case {
        const char* name;
        std::vector<Moment> appendAt;  // a newcomer appended at each of these moments
        bool overwrite;                // else: byte 1 changed, at the first moment
        Moment overwriteAt;
        // After the rename, another newcomer appended by name, so to the new file, before the
        // one appended to the old file is carried over to it.
        bool alsoToTheNewFile = false;
        // The roster has a second link: rewritten in place, its first flush its backup's.
        bool hardLinked = false;
        // The roster's fields unquoted: its rewrite, every field quoted, is longer.
        bool unquoted = false;
    };
    const Case cases[] = {
        {"a player appended before the rename", {Moment::BeforeTheRename}, false, {}},
        {"a player appended after the rename", {Moment::AfterTheRename}, false, {}},
        {"players appended before and after",
         {Moment::BeforeTheRename, Moment::AfterTheRename},
         false,
         {}},
        {"players appended to the old file and to the new one after the rename",
         {Moment::AfterTheRename},
         false,
         {},
         true},
        {"a byte changed before the rename", {}, true, Moment::BeforeTheRename},
        {"a byte changed after the rename", {}, true, Moment::AfterTheRename},
        {"in place, a byte changed while the backup is flushed",
         {},
         true,
         Moment::BeforeTheRename,
         false,
         true},
        {"in place, a player appended while the backup is flushed, the roster growing",
         {Moment::BeforeTheRename},
         false,
         {},
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        std::string old = rosterWithout(0);
        if (c.unquoted) std::erase(old, '"');
        game.write("TAVOX.DAT", old);
        TempFolder links;
        if (c.hardLinked) {
            ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), links.file("TAVOX.DAT").c_str()), 0);
        }
        // The game holds the roster open, as it was before the deletion.
        const int gameFd = open(game.file("TAVOX.DAT").c_str(), O_RDWR);
        ASSERT_GE(gameFd, 0);
        std::string appended;   // to the old file, carried over to the end of the new one
        std::string toNewFile;  // by name, once the new file has it
        struct stat read {};
        ASSERT_EQ(fstat(gameFd, &read), 0);
        bool before = false;
        bool after = false;
        const auto act = [&](char kind) {
            // The first flush of a file (the new roster) comes before the last look and the
            // rename; the first flush of the folder once the name leads to the new file comes
            // right after the rename (an earlier one makes the backup's name lasting). The
            // later ones are the carried lines and the old bytes put back.
            struct stat named {};
            const bool renamed =
                stat(game.file("TAVOX.DAT").c_str(), &named) == 0 && named.st_ino != read.st_ino;
            bool& done = kind == 'd' ? after : before;
            if (done || (kind == 'd' && !renamed)) return;
            done = true;
            const Moment now = kind == 'd' ? Moment::AfterTheRename : Moment::BeforeTheRename;
            for (const Moment m : c.appendAt) {
                if (m != now) continue;
                const off_t end = lseek(gameFd, 0, SEEK_END);
                ASSERT_EQ(pwrite(gameFd, Newcomer.data(), Newcomer.size(), end),
                          static_cast<ssize_t>(Newcomer.size()));
                appended += Newcomer;
            }
            if (c.alsoToTheNewFile && now == Moment::AfterTheRename) {
                toNewFile = Latecomer;
                append(game, toNewFile);
            }
            if (c.overwrite && c.overwriteAt == now) {
                ASSERT_EQ(pwrite(gameFd, "X", 1, 1), 1);
            }
        };
        e2e::PipeResult run;
        if (!deleteWithHeldFlushes(game, act, run)) {
            close(gameFd);
            GTEST_SKIP() << "the fsync hold could not be preloaded into the program here";
        }
        close(gameFd);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        if (!c.overwrite) {
            EXPECT_NE(run.out.find("RAZOR WAS DELETED!"), std::string::npos) << run.out;
            EXPECT_EQ(game.read("TAVOX.DAT"), rosterWithout(2).append(toNewFile).append(appended));
        } else {
            EXPECT_NE(run.out.find(Changed), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("NOTHING WAS DELETED. LOOK AT THE LIST AGAIN."),
                      std::string::npos)
                << run.out;
            EXPECT_EQ(run.out.find("WAS DELETED!"), std::string::npos) << run.out;
            std::string changed = old;
            changed[1] = 'X';
            EXPECT_EQ(game.read("TAVOX.DAT"), changed);
        }
        // A deletion keeps the old file itself (with what the game wrote to it) as the backup,
        // also where its rename was undone; one refused before the rename keeps nothing; in
        // place, the backup is the old file's copy, made before the flush.
        const bool refusedBeforeTheRename = c.overwrite && c.overwriteAt == Moment::BeforeTheRename;
        if (refusedBeforeTheRename) {
            EXPECT_EQ(game.names(), Lines{"TAVOX.DAT"});
        } else {
            EXPECT_EQ(game.names(), (Lines{"TAVOX.DAT", "TAVOX.DAT.bak"}));
            std::string kept = old + (c.hardLinked ? "" : appended);
            if (c.overwrite) kept[1] = 'X';
            EXPECT_EQ(game.read("TAVOX.DAT.bak"), kept);
        }
        if (c.hardLinked) {
            EXPECT_EQ(links.read("TAVOX.DAT"), game.read("TAVOX.DAT"));
        }
    }
}

}  // namespace
