// Whole-file writes of the roster and of the news and mail files, tried as a careful operator
// and as a hostile local user would: in-place rewrites on a full disk, the operator's own link
// in a shared sticky folder (the links that are refused are refused_files_test.cpp's), a
// roster swapped for a link while the deletion screen is open, files that are not regular files,
// the owner of a replaced file, stale temporary files, and a news file locked by another program.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/zelkon_screens.h"

namespace {

using e2e::chooseEntry;
using e2e::enterPlayerDeletion;
using e2e::hasReport;
using e2e::HeldLock;
using e2e::limitFileSize;
using e2e::OldMail;
using e2e::OldNews;
using e2e::PipeResult;
using e2e::ResetMail;
using e2e::ResetNews;
using e2e::RunOptions;
using e2e::TempFolder;
using e2e::TerminalSession;
using Lines = std::vector<std::string>;

// ---- fixtures ----

// Entry k as the game may write it: no quotes, so that a rewrite (every field quoted) is
// 22 bytes longer per entry.
std::string gameFormEntry(int k) {
    std::string line = "PLAYER" + std::to_string(k) + ",03-14-92";
    for (int i = 3; i <= 10; ++i) line += "," + std::to_string(k * i % 997);
    return line + ",REAL NAME " + std::to_string(k) + "\r\n";
}
std::string quotedEntry(int k) {
    std::string line = "\"PLAYER" + std::to_string(k) + "\",\"03-14-92\"";
    for (int i = 3; i <= 10; ++i) line += ",\"" + std::to_string(k * i % 997) + "\"";
    return line + ",\"REAL NAME " + std::to_string(k) + "\"\r\n";
}
std::string gameFormRoster(int count) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) bytes += gameFormEntry(k);
    return bytes;
}
// The quoted roster of `count` entries without entry `without` (0: none).
std::string quotedRoster(int count, int without = 0) {
    std::string bytes;
    for (int k = 1; k <= count; ++k)
        if (k != without) bytes += quotedEntry(k);
    return bytes;
}

// Through the title screen and the main menu, delete player 1, confirm, back out and exit.
const std::string DeleteFirstPlayer = "\n2\n1\nY\n\nE\n3\n";
const std::string ResetNewsAndMail = "3\nY\n";

struct stat statOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// ---- in place on a full disk ----

TEST(InPlaceRewrite, ALimitThatTheNewRosterCrossesLeavesTheOldOneExactly) {
    struct Case {
        const char* name;
        int entries;
        bool hardLink;    // else: the folder may not be written (run as nobody)
        bool limitAtOld;  // the limit at the old length, else one byte below the new one
    };
    const Case cases[] = {
        {"hard link, limit at the old length", 10, true, true},
        {"hard link, 131 players, limit one byte short", 131, true, false},
        {"folder that may not be written, limit at the old length", 10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        const std::string old = gameFormRoster(c.entries);
        game.write("TAVOX.DAT", old);
        if (c.hardLink) {
            ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), game.file("COPY.DAT").c_str()), 0);
        } else {
            ASSERT_EQ(chmod(game.file("TAVOX.DAT").c_str(), 0666), 0);
        }
        // Deleting player 1 quotes every other field: the new roster is longer.
        const rlim_t newLength = quotedRoster(c.entries, 1).size();
        ASSERT_GT(newLength, old.size());
        const rlim_t limit = c.limitAtOld ? old.size() : newLength - 1;
        const bool nobody = !c.hardLink;
        std::string zelkon = e2e::zelkonPath();
        if (nobody) {
            const e2e::ProgramForNobody copy = e2e::programForNobody(zelkon);
            if (copy.path.empty()) GTEST_SKIP() << copy.skipReason;
            zelkon = copy.path;
        }
        RunOptions options;
        options.inChild = [limit, nobody] {
            if (nobody) e2e::becomeNobody();
            limitFileSize(limit);
        };
        const PipeResult run = e2e::runPiped(zelkon, game.path, DeleteFirstPlayer, options);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, "Disk full", "ZELKON  ")) << run.out;
        EXPECT_EQ(run.out.find("WAS DELETED!"), std::string::npos) << run.out;
        EXPECT_TRUE(game.read("TAVOX.DAT") == old);
        if (c.hardLink) {
            EXPECT_TRUE(game.read("COPY.DAT") == old);
            EXPECT_EQ(game.names(), (Lines{"COPY.DAT", "TAVOX.DAT"}));
        } else {
            EXPECT_EQ(game.names(), Lines{"TAVOX.DAT"});
        }
    }
}

// A tmpfs of 400 KiB filled to the last byte, mounted in a mount namespace of this test's
// own (where the system allows it).
class SmallDisk : public testing::Test {
  protected:
    void SetUp() override {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here (" << std::strerror(errno)
                         << "): the small-disk cases need one to mount a tmpfs";
        if (mount("tmpfs", game.path.c_str(), "tmpfs", 0, "size=400k,mode=0755") != 0)
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno) << ")";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(game.path.c_str(), MNT_DETACH);
    }
    // Fills what is left of the disk.
    void fill() {
        const int fd = open(game.file("FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    TempFolder game;
    bool mounted = false;
};

// Pages of the disk that `bytes` take.
std::size_t pages(std::size_t bytes) {
    return (bytes + 4095) / 4096;
}

TEST_F(SmallDisk, AGrowingRewriteInPlaceIsRefusedWhole) {
    // At least 131 players, and as many more as needed for the new roster to need a page more.
    int count = 131;
    while (pages(quotedRoster(count, 1).size()) <= pages(gameFormRoster(count).size())) ++count;
    const std::string old = gameFormRoster(count);
    game.write("TAVOX.DAT", old);
    ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), game.file("COPY.DAT").c_str()), 0);
    fill();
    const PipeResult run = e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirstPlayer);
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    EXPECT_TRUE(hasReport(run.out, "Disk full", "ZELKON  ")) << run.out;
    EXPECT_TRUE(game.read("TAVOX.DAT") == old);
    EXPECT_TRUE(game.read("COPY.DAT") == old);
    EXPECT_EQ(game.names(), (Lines{"COPY.DAT", "FILLER", "TAVOX.DAT"}));
}

TEST_F(SmallDisk, AShrinkingRewriteInPlaceNeedsRoomForItsBackupOnlyAndOneByRenameIsRefused) {
    const std::string old = quotedRoster(131);
    game.write("TAVOX.DAT", old);
    ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), game.file("COPY.DAT").c_str()), 0);
    fill();
    // The file as it was must be kept first: on a full disk the change is not made.
    PipeResult run = e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirstPlayer);
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    EXPECT_TRUE(hasReport(run.out, "Disk full", "ZELKON  ")) << run.out;
    EXPECT_TRUE(game.read("TAVOX.DAT") == old);
    EXPECT_TRUE(game.read("COPY.DAT") == old);
    EXPECT_EQ(game.names(), (Lines{"COPY.DAT", "FILLER", "TAVOX.DAT"}));
    // Room for the backup alone: in place the shorter roster takes no new space.
    const off_t room = static_cast<off_t>((pages(old.size()) + 1) * 4096);
    struct stat filler {};
    ASSERT_EQ(stat(game.file("FILLER").c_str(), &filler), 0);
    ASSERT_EQ(truncate(game.file("FILLER").c_str(), filler.st_size - room), 0);
    run = e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirstPlayer);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("PLAYER1 WAS DELETED!"), std::string::npos) << run.out;
    EXPECT_TRUE(game.read("TAVOX.DAT") == quotedRoster(131, 1));
    EXPECT_TRUE(game.read("COPY.DAT") == quotedRoster(131, 1));
    EXPECT_TRUE(game.read("TAVOX.DAT.bak") == old);
    // By rename a whole new copy needs room beside the old one: refused, and safe.
    ASSERT_EQ(unlink(game.file("COPY.DAT").c_str()), 0);
    ASSERT_EQ(unlink(game.file("TAVOX.DAT.bak").c_str()), 0);
    ASSERT_EQ(unlink(game.file("FILLER").c_str()), 0);
    fill();
    run = e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirstPlayer);
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    EXPECT_TRUE(hasReport(run.out, "Disk full", "ZELKON  ")) << run.out;
    EXPECT_TRUE(game.read("TAVOX.DAT") == quotedRoster(131, 1));
    EXPECT_EQ(game.names(), (Lines{"FILLER", "TAVOX.DAT"}));
}

// ---- links ----

TEST(Links, TheOperatorsOwnLinkInAStickyFolderIsFollowed) {
    // A game folder that is sticky and may be written by everybody, as /tmp is.
    TempFolder outer;
    ASSERT_EQ(mkdir(outer.file("shared").c_str(), 0), 0);
    ASSERT_EQ(chmod(outer.file("shared").c_str(), 01777), 0);
    const std::string shared = outer.file("shared");
    outer.write("shared/MAIL.TXT", OldMail);
    outer.write("news", OldNews);
    ASSERT_EQ(symlink("../news", (shared + "/ZELK.TXT").c_str()), 0);
    const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), shared, ResetNewsAndMail);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("ZELK NEWS AND MAIL FIXED!"), std::string::npos) << run.out;
    EXPECT_EQ(outer.read("news"), ResetNews);
    EXPECT_EQ(outer.read("shared/MAIL.TXT"), ResetMail);
    struct stat st;
    ASSERT_EQ(lstat((shared + "/ZELK.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- the file written is the file read ----

TEST(Identity, ARosterSwappedForALinkWhileTheScreenIsOpenIsNotWritten) {
    TempFolder game;
    ASSERT_EQ(mkdir(game.file("game").c_str(), 0777), 0);
    const std::string folder = game.file("game");
    game.write("game/TAVOX.DAT", quotedRoster(3));
    // A root-only file whose bytes read as one entry.
    game.write("secret", quotedEntry(9));
    ASSERT_EQ(chmod(game.file("secret").c_str(), 0600), 0);
    TerminalSession s(e2e::zelkonPath(), folder);
    enterPlayerDeletion(s);
    chooseEntry(s, 1);
    // Another user who may write the game folder puts a link in the roster's place.
    ASSERT_EQ(rename(game.file("game/TAVOX.DAT").c_str(), game.file("game/OLD.DAT").c_str()), 0);
    ASSERT_EQ(symlink("../secret", game.file("game/TAVOX.DAT").c_str()), 0);
    s.typeLine("Y");
    ASSERT_TRUE(s.waitForText("NOTHING WAS DELETED. LOOK AT THE LIST AGAIN.")) << s.screenText();
    EXPECT_EQ(s.screenText().find("RE-WRITING"), std::string::npos) << s.screenText();
    EXPECT_EQ(game.read("secret"), quotedEntry(9));
    EXPECT_EQ(statOf(game.file("secret")).st_mode & 07777, 0600u);
    EXPECT_EQ(game.read("game/OLD.DAT"), quotedRoster(3));
    s.typeLine("");
    ASSERT_TRUE(s.waitForText("ZELK TAVOX PLAYER DELETE")) << s.screenText();
    s.typeLine("E");
    ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
    s.typeLine("3");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(game.read("secret"), quotedEntry(9));
}

// ---- files that are not regular files ----

TEST(OddFiles, AreRefusedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> setUp;
        std::string program, input, module;
        std::map<std::string, std::string> after;  // regular files and their bytes afterwards
    };
    auto linkTo = [](const char* name, const char* to) {
        return [=](const TempFolder& game) {
            unlink(game.file(name).c_str());
            ASSERT_EQ(symlink(to, game.file(name).c_str()), 0);
        };
    };
    auto fifo = [](const char* name) {
        return [=](const TempFolder& game) {
            unlink(game.file(name).c_str());
            ASSERT_EQ(mkfifo(game.file(name).c_str(), 0666), 0);
        };
    };
    auto socketFile = [](const char* name) {
        return [=](const TempFolder& game) {
            unlink(game.file(name).c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, game.file(name).c_str(), sizeof address.sun_path - 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
        };
    };
    auto sparse = [](const TempFolder& game) {
        const int fd = open(game.file("TAVOX.DAT").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);  // 2 GiB, no byte stored
        close(fd);
    };
    auto justOverTheLimit = [](const TempFolder& game) {
        const int fd = open(game.file("TAVOX.DAT").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(ftruncate(fd, (off_t{64} << 20) + 1), 0);  // 64 MiB and a byte
        close(fd);
    };
    const std::string zelkon = e2e::zelkonPath(), zelkfix = e2e::zelkfixPath();
    const std::map<std::string, std::string> all = {
        {"ZELK.TXT", OldNews}, {"MAIL.TXT", OldMail}, {"TAVOX.DAT", quotedRoster(2)}};
    auto without = [&](const char* name) {
        std::map<std::string, std::string> files = all;
        files.erase(name);
        return files;
    };
    const Case cases[] = {
        {"roster, a link to /dev/zero", linkTo("TAVOX.DAT", "/dev/zero"), zelkon, DeleteFirstPlayer,
         "ZELKON  ", without("TAVOX.DAT")},
        {"roster, a FIFO", fifo("TAVOX.DAT"), zelkon, DeleteFirstPlayer, "ZELKON  ",
         without("TAVOX.DAT")},
        {"roster, a socket", socketFile("TAVOX.DAT"), zelkon, DeleteFirstPlayer, "ZELKON  ",
         without("TAVOX.DAT")},
        {"roster, 2 GiB", sparse, zelkon, DeleteFirstPlayer, "ZELKON  ", without("TAVOX.DAT")},
        {"roster, 64 MiB and a byte", justOverTheLimit, zelkon, DeleteFirstPlayer, "ZELKON  ",
         without("TAVOX.DAT")},
        {"news, a link to /dev/zero", linkTo("ZELK.TXT", "/dev/zero"), zelkfix, ResetNewsAndMail,
         "ZELKFIX ", without("ZELK.TXT")},
        {"news, a FIFO", fifo("ZELK.TXT"), zelkfix, ResetNewsAndMail, "ZELKFIX ",
         without("ZELK.TXT")},
        // Both files are opened (and kept) before either is written: the news stays as it was.
        {"mail, a link to /dev/null", linkTo("MAIL.TXT", "/dev/null"), zelkfix, ResetNewsAndMail,
         "ZELKFIX ", without("MAIL.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        for (const auto& [name, bytes] : all) game.write(name, bytes);
        c.setUp(game);
        const PipeResult run = e2e::runPiped(c.program, game.path, c.input, {}, 20000);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, "Path/File access error", c.module)) << run.out;
        EXPECT_EQ(run.out.find("FIXED"), std::string::npos) << run.out;
        for (const auto& [name, bytes] : c.after) EXPECT_EQ(game.read(name), bytes) << name;
        EXPECT_EQ(game.names(), (Lines{"MAIL.TXT", "TAVOX.DAT", "ZELK.TXT"}));
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ---- owner, stale temporary files ----

TEST(Replacement, AnOperatorWhoMayNotKeepTheOwnerBecomesItWithTheModeKept) {
    TempFolder game;
    game.write("TAVOX.DAT", quotedRoster(2));
    ASSERT_EQ(chmod(game.file("TAVOX.DAT").c_str(), 0666), 0);
    ASSERT_EQ(chmod(game.path.c_str(), 0777), 0);
    const e2e::ProgramForNobody zelkon = e2e::programForNobody(e2e::zelkonPath());
    if (zelkon.path.empty()) GTEST_SKIP() << zelkon.skipReason;
    const PipeResult run =
        e2e::runPiped(zelkon.path, game.path, DeleteFirstPlayer, e2e::asNobody());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(game.read("TAVOX.DAT"), quotedRoster(2, 1));
    const struct stat st = statOf(game.file("TAVOX.DAT"));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST(Replacement, StaleTemporaryFilesOfOursAreRemovedByTheNextRewrite) {
    TempFolder game;
    game.write("TAVOX.DAT", quotedRoster(3));
    game.write("ZELK.TXT", OldNews);
    game.write("MAIL.TXT", OldMail);
    // Ours: the name, ".new-" and six letters or digits. The others are left alone.
    for (const char* name : {"TAVOX.DAT.new-Ab12Cd", "TAVOX.DAT.new-zzzzzz", "ZELK.TXT.new-q1W2e3",
                             "TAVOX.DAT.new-Ab12C", "TAVOX.DAT.new-Ab12Cd7", "TAVOX.DAT.old"})
        game.write(name, "half a roster");
    PipeResult run = e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirstPlayer);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    run = e2e::runPiped(e2e::zelkfixPath(), game.path, ResetNewsAndMail);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(game.read("TAVOX.DAT"), quotedRoster(3, 1));
    EXPECT_EQ(game.names(), (Lines{"MAIL.TXT", "MAIL.TXT.bak", "TAVOX.DAT", "TAVOX.DAT.bak",
                                   "TAVOX.DAT.new-Ab12C", "TAVOX.DAT.new-Ab12Cd7", "TAVOX.DAT.old",
                                   "ZELK.TXT", "ZELK.TXT.bak"}));
}

TEST(Replacement, AfterKillsDuringRewritesTheNextRewriteLeavesNoTemporary) {
    constexpr int Entries = 10000;
    TempFolder game;
    game.write("TAVOX.DAT", quotedRoster(Entries));
    std::mt19937 random(77);
    std::string before = quotedRoster(Entries);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TerminalSession s(e2e::zelkonPath(), game.path);
        enterPlayerDeletion(s);
        chooseEntry(s, 1);
        s.typeLine("Y");
        usleep(static_cast<useconds_t>(random() % 300000));
        kill(s.pid(), SIGKILL);
        EXPECT_EQ(s.waitExit(20000), 128 + SIGKILL);
        // Old or new (the first entry gone), whole.
        const std::string now = game.read("TAVOX.DAT");
        const std::string deleted = before.substr(before.find("\r\n") + 2);
        EXPECT_TRUE(now == before || now == deleted) << now.size();
        before = now;
    }
    // One rewrite run to its end: its backup is the roster before it.
    const PipeResult run =
        e2e::runPiped(e2e::zelkonPath(), game.path, DeleteFirstPlayer, {}, 60000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(game.names(), (Lines{"TAVOX.DAT", "TAVOX.DAT.bak"}));
    EXPECT_TRUE(game.read("TAVOX.DAT.bak") == before);
}

// ---- the news and mail reset under a lock held elsewhere ----

TEST(NewsLock, HeldForTheWholeWaitEndsWithPermissionDenied) {
    TempFolder game;
    game.write("ZELK.TXT", OldNews);
    game.write("MAIL.TXT", OldMail);
    HeldLock held(game, "ZELK.TXT");
    const PipeResult run =
        e2e::runPiped(e2e::zelkfixPath(), game.path, ResetNewsAndMail, {}, 20000);
    held.release();
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    EXPECT_TRUE(hasReport(run.out, "Permission denied", "ZELKFIX ")) << run.out;
    EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
    EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
    EXPECT_EQ(game.names(), (Lines{"MAIL.TXT", "ZELK.TXT"}));
}

}  // namespace
