// The backups: each run that changes a data file keeps the file as it was before the run beside
// it as NAME.bak (one level), with its owner, group and mode; runs that change nothing leave a
// backup alone; a backup takes its name by rename (another user's link of that name is
// replaced, never followed); where it cannot be made, the change is not made, but for a folder
// that may not be written, where the change goes ahead without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::hasReport;
using e2e::PipeResult;
using e2e::TempFolder;
using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

std::string entry(const std::string& name) {
    return "\"" + name +
           "\",\"12-24-26\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"R\"\r\n";
}

std::string cells() {
    std::string bytes;
    for (int n = 1; n <= 20; ++n) bytes += e2e::personRecord(n);
    return bytes;
}

Files gameFiles() {
    return {{"ZELK.DAT", cells()},
            {"TAVOX.DAT",
             entry("SNAKE") + entry("RAZOR") + entry("MOUSE") + entry("TANK") + entry("KNUCKLES")},
            {"ZELK.TXT", e2e::OldNews},
            {"MAIL.TXT", e2e::OldMail}};
}

void writeFiles(const TempFolder& game, const Files& files) {
    for (const auto& [name, bytes] : files) game.write(name, bytes);
}

Files readFiles(const TempFolder& game) {
    Files files;
    for (const std::string& name : game.names()) files[name] = game.read(name);
    return files;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

struct Change {
    const char* name;
    bool zelkon;
    std::string input;
    std::vector<std::string> changed;  // the files the run changes
};

// Every change there is, each done twice in a run where the program allows it.
const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"two fields of a cell", true, "\n1\n\n1\n2\n3\n5\n250\nY\n5\n300\nN\n3\n", {"ZELK.DAT"}},
        {"two deletions", true, "\n2\n1\nY\n\n1\nY\n\nE\n3\n", {"TAVOX.DAT"}},
        {"clearing 500 cells", false, "1\nY\n", {"ZELK.DAT"}},
        {"clearing 1000 cells", false, "2\nY\n", {"ZELK.DAT"}},
        {"the news and mail reset", false, "3\nY\n", {"ZELK.TXT", "MAIL.TXT"}},
        {"renumbering", false, "4\n1\n", {"ZELK.DAT"}},
    };
    return all;
}

PipeResult run(const Change& c, const TempFolder& game, const e2e::RunOptions& options = {}) {
    return e2e::runPiped(c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path, c.input,
                         options);
}

// Each change, run twice: after each run every file it changed is kept as it was before that
// run, with its owner, group and mode, and nothing else is kept.
TEST(Backups, EachRunKeepsWhatItChangedAsItWasBeforeTheRun) {
    const bool root = geteuid() == 0;
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        writeFiles(game, gameFiles());
        for (const std::string& name : c.changed) {
            ASSERT_EQ(chmod(game.file(name).c_str(), 0640), 0);
            if (root) {
                ASSERT_EQ(chown(game.file(name).c_str(), e2e::NobodyId, e2e::NobodyId), 0);
            }
        }
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("run " + std::to_string(round));
            const Files before = readFiles(game);
            const PipeResult r = run(c, game);
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            Lines expected;
            for (const auto& [name, bytes] : gameFiles()) expected.push_back(name);
            for (const std::string& name : c.changed) {
                // A repair that finds nothing more to change in the cell file the second time
                // leaves the backup of the first; every other change keeps the file as it was
                // before this run.
                const bool again = round == 2 && name == "ZELK.DAT" && !c.zelkon;
                EXPECT_TRUE(round == 2 || game.read(name) != before.at(name)) << name;
                const std::string& old = again ? before.at(name + ".bak") : before.at(name);
                EXPECT_TRUE(game.read(name + ".bak") == old) << name;
                const struct stat kept = statOf(game.file(name + ".bak"));
                EXPECT_TRUE(S_ISREG(kept.st_mode));
                EXPECT_EQ(kept.st_mode & 07777, 0640u) << name;
                if (root) {
                    EXPECT_EQ(kept.st_uid, e2e::NobodyId) << name;
                    EXPECT_EQ(kept.st_gid, e2e::NobodyId) << name;
                }
                expected.push_back(name + ".bak");
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(game.names(), expected);
        }
    }
}

// Views, declined repairs, --check and a deletion that is refused change nothing and leave the
// backups there as they were.
TEST(Backups, RunsThatChangeNothingLeaveThemAlone) {
    const struct {
        const char* name;
        bool zelkon;
        std::vector<std::string> arguments;
        std::string input;
    } runs[] = {
        {"a cell viewed", true, {}, "\n1\n\n1\n1\n3\n\n0\n3\n"},
        {"a cell shown for editing, an answer that names no field",
         true,
         {},
         "\n1\n\n1\n2\n3\n99\nN\n3\n"},
        {"the player list", true, {}, "\n2\n?\n\nE\n3\n"},
        {"a deletion answered N", true, {}, "\n2\n1\nN\nE\n3\n"},
        {"clearing declined", false, {}, "1\nN\n"},
        {"the reset declined", false, {}, "3\nN\n"},
        {"renumbering quit", false, {}, "4\n3\n"},
        {"the check", false, {"--check"}, ""},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        TempFolder game;
        writeFiles(game, gameFiles());
        Files backups;
        for (const auto& [name, bytes] : gameFiles()) backups[name + ".bak"] = "an older " + name;
        writeFiles(game, backups);
        const Files before = readFiles(game);
        e2e::RunOptions options;
        options.arguments = r.arguments;
        const PipeResult result = e2e::runPiped(r.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(),
                                                game.path, r.input, options);
        EXPECT_TRUE(result.exitCode == 0 || (r.arguments.size() == 1 && result.exitCode == 1))
            << result.exitCode << result.out << result.err;
        EXPECT_TRUE(readFiles(game) == before);
    }
    // A deletion refused because of a double quote in an entry keeps nothing either.
    TempFolder game;
    writeFiles(game, gameFiles());
    game.write("TAVOX.DAT", entry("SNAKE") + "O\"NEIL,2,3,4,5,6,7,8,9,10,11\r\n");
    const Files before = readFiles(game);
    const PipeResult result = e2e::runPiped(e2e::zelkonPath(), game.path, "\n2\n1\nY\n\nE\n3\n");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("TAVOX.DAT WAS NOT CHANGED"), std::string::npos) << result.out;
    EXPECT_TRUE(readFiles(game) == before);
}

// In a sticky folder that everyone may write, another user's link called NAME.bak is replaced
// by the backup, never followed: the file it leads to is untouched.
TEST(Backups, AnotherUsersLinkInTheirPlaceIsReplacedNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the links are made as the user nobody";
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.name);
        TempFolder outer;
        ASSERT_EQ(chmod(outer.path.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(outer.file("shared").c_str(), 0), 0);
        ASSERT_EQ(chmod(outer.file("shared").c_str(), 01777), 0);
        outer.write("secret", "root's own\n");
        ASSERT_EQ(chmod(outer.file("secret").c_str(), 0600), 0);
        const Files files = gameFiles();
        for (const auto& [name, bytes] : files) outer.write("shared/" + name, bytes);
        for (const std::string& name : c.changed)
            ASSERT_TRUE(e2e::linkAsNobody("../secret", outer.file("shared/" + name + ".bak")));
        const std::string zelk = c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath();
        const PipeResult r = e2e::runPiped(zelk, outer.file("shared"), c.input);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(outer.read("secret"), "root's own\n");
        EXPECT_EQ(statOf(outer.file("secret")).st_mode & 07777, 0600u);
        EXPECT_EQ(outer.names(), (Lines{"secret", "shared"}));
        for (const std::string& name : c.changed) {
            EXPECT_TRUE(S_ISREG(statOf(outer.file("shared/" + name + ".bak")).st_mode)) << name;
            EXPECT_EQ(outer.read("shared/" + name + ".bak"), files.at(name)) << name;
        }
    }
}

// Where the system refuses the rename over NAME.bak (another user's backup in a sticky folder,
// to an operator who is not root), the change is not made.
TEST(Backups, ABackupThatMayNotBeReplacedStopsTheChange) {
    const e2e::ProgramForNobody zelkfix = e2e::programForNobody(e2e::zelkfixPath());
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    TempFolder game;
    writeFiles(game, gameFiles());
    ASSERT_EQ(chmod(game.path.c_str(), 01777), 0);
    for (const std::string& name : game.names())
        ASSERT_EQ(chown(game.file(name).c_str(), e2e::NobodyId, e2e::NobodyId), 0);
    game.write("ZELK.DAT.bak", "root's older backup");  // root's, in the sticky folder
    const Files before = readFiles(game);
    const PipeResult r = e2e::runPiped(zelkfix.path, game.path, "1\nY\n", e2e::asNobody());
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_TRUE(hasReport(r.out, "Permission denied", "ZELKFIX ")) << r.out;
    EXPECT_TRUE(readFiles(game) == before);
    ASSERT_EQ(chmod(game.path.c_str(), 0755), 0);
}

// A folder that may not be written, whose files may: no backup can be made there, and the
// change goes ahead without one.
TEST(Backups, AFolderThatMayNotBeWrittenTakesTheChangeWithoutOne) {
    const e2e::ProgramForNobody zelkfix = e2e::programForNobody(e2e::zelkfixPath());
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    TempFolder game;
    writeFiles(game, gameFiles());
    for (const std::string& name : game.names()) ASSERT_EQ(chmod(game.file(name).c_str(), 0666), 0);
    ASSERT_EQ(chmod(game.path.c_str(), 0555), 0);
    const PipeResult r = e2e::runPiped(zelkfix.path, game.path, "4\n2\n", e2e::asNobody());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("CELLS HAVE BEEN RENUMBERED!"), std::string::npos) << r.out;
    EXPECT_TRUE(game.read("ZELK.DAT") != cells());
    EXPECT_EQ(game.names(), (Lines{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT", "ZELK.TXT"}));
    ASSERT_EQ(chmod(game.path.c_str(), 0755), 0);
}

// A run killed between the backup's link and its rename leaves NAME.bak the roster itself (two
// names, one file): the next deletion does not take that second name for a link that users
// rely on, and replaces the roster by rename, not in place.
TEST(Backups, ABackupThatIsTheFileItselfDoesNotTurnTheRewriteInPlace) {
    TempFolder game;
    writeFiles(game, gameFiles());
    ASSERT_EQ(link(game.file("TAVOX.DAT").c_str(), game.file("TAVOX.DAT.bak").c_str()), 0);
    const std::string old = game.read("TAVOX.DAT");
    const ino_t inode = statOf(game.file("TAVOX.DAT")).st_ino;
    // --check tells it for what it is: no backup at all, a defect.
    e2e::RunOptions check;
    check.arguments = {"--check"};
    const PipeResult checked = e2e::runPiped(e2e::zelkfixPath(), game.path, "", check);
    EXPECT_EQ(checked.exitCode, 1) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("\nTAVOX.DAT.bak: the file itself (a second name of TAVOX.DAT), "
                               "no backup\n"),
              std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("\ndefects: 1 (TAVOX.DAT.bak is the file itself)\n"),
              std::string::npos)
        << checked.out;
    const PipeResult r = e2e::runPiped(e2e::zelkonPath(), game.path, "\n2\n1\nY\n\nE\n3\n");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(game.read("TAVOX.DAT"),
              entry("RAZOR") + entry("MOUSE") + entry("TANK") + entry("KNUCKLES"));
    const struct stat roster = statOf(game.file("TAVOX.DAT"));
    EXPECT_NE(roster.st_ino, inode);  // a new file took the name
    EXPECT_EQ(roster.st_nlink, 1u);
    EXPECT_EQ(game.read("TAVOX.DAT.bak"), old);
    EXPECT_EQ(statOf(game.file("TAVOX.DAT.bak")).st_ino, inode);
    const PipeResult after = e2e::runPiped(e2e::zelkfixPath(), game.path, "", check);
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_NE(after.out.find("\ndefects: none\n"), std::string::npos) << after.out;
}

// Every backup keeps the old file's times, the copies too (the cell file, a roster with a
// second link, and a cell file copied by reads and writes where the system refuses the kernel's
// copy); a run whose change would alter no byte writes nothing, keeps nothing, and leaves the
// file's times.
TEST(Backups, KeepTheOldTimesAndAChangeOfNoByteWritesNothing) {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
    const auto timeOf = [](const std::string& path) { return statOf(path).st_mtim.tv_sec; };
    const struct {
        const char* name;
        bool zelkon;
        std::string input;
        std::string file;
        bool hardLinked = false;
        bool kernelCopyRefused = false;
    } kept[] = {
        {"a field", true, "\n1\n\n1\n2\n3\n5\n250\nN\n3\n", "ZELK.DAT"},
        {"a field, the kernel's copy refused", true, "\n1\n\n1\n2\n3\n5\n250\nN\n3\n", "ZELK.DAT",
         false, true},
        {"renumbering", false, "4\n1\n", "ZELK.DAT"},
        {"a deletion", true, "\n2\n1\nY\n\nE\n3\n", "TAVOX.DAT"},
        {"a deletion in place", true, "\n2\n1\nY\n\nE\n3\n", "TAVOX.DAT", true},
        {"the news and mail reset", false, "3\nY\n", "ZELK.TXT"},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        TempFolder links;
        writeFiles(game, gameFiles());
        if (c.hardLinked) {
            ASSERT_EQ(link(game.file(c.file).c_str(), links.file(c.file).c_str()), 0);
        }
        for (const std::string& name : game.names())
            ASSERT_EQ(utimensat(AT_FDCWD, game.file(name).c_str(), old, 0), 0);
        const std::string before = game.read(c.file);
        e2e::RunOptions options;
        if (c.kernelCopyRefused)
            options.environment =
                e2e::preloading(CALL_FAULTS_PATH, {"ZELK_TEST_REFUSE=copy_file_range,18"});
        const PipeResult r = e2e::runPiped(c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(),
                                           game.path, c.input, options);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(game.read(c.file + ".bak") == before);
        EXPECT_EQ(timeOf(game.file(c.file + ".bak")), old[1].tv_sec);
        EXPECT_NE(timeOf(game.file(c.file)), old[1].tv_sec);
    }
    // Nothing to change: the cell file as a repair or a field written with its own value
    // leaves it.
    const struct {
        const char* name;
        bool zelkon;
        std::string input;
        std::string shown;
    } unchanged[] = {
        {"clearing cells that hold nobody else", false, "1\nY\n", "ZELK FIX IS COMPLETE!!!!"},
        {"renumbering cells numbered right", false, "4\n2\n", "CELLS HAVE BEEN RENUMBERED!"},
        {"a field written with its own value", true, "\n1\n\n1\n2\n3\n5\n0\nN\n3\n",
         "DO YOU WISH TO EDIT MORE"},
    };
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        std::string cells;
        for (int n = 1; n <= 500; ++n) {
            std::string record = e2e::personRecord(n);
            for (const auto f : {e2e::cellLayout::OtherPerson1, e2e::cellLayout::OtherPerson2,
                                 e2e::cellLayout::OtherPerson3})
                e2e::cellLayout::putText(record, f, "");
            cells += record;
        }
        game.write("ZELK.DAT", cells);
        ASSERT_EQ(utimensat(AT_FDCWD, game.file("ZELK.DAT").c_str(), old, 0), 0);
        const PipeResult r =
            e2e::runPiped(c.zelkon ? e2e::zelkonPath() : e2e::zelkfixPath(), game.path, c.input);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_TRUE(game.read("ZELK.DAT") == cells);
        EXPECT_EQ(timeOf(game.file("ZELK.DAT")), old[1].tv_sec);
        EXPECT_EQ(game.names(), Lines{"ZELK.DAT"});
    }
}

// Every change of every data file is undone by copying its backup back, as the README and the
// manual pages show it (cp -p NAME.bak NAME, with the game stopped).
TEST(Backups, CopyingTheBackupBackUndoesTheRun) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        writeFiles(game, gameFiles());
        for (const std::string& name : c.changed)
            ASSERT_EQ(chmod(game.file(name).c_str(), 0604), 0);
        const Files before = readFiles(game);
        ASSERT_EQ(run(c, game).exitCode, 0);
        for (const std::string& name : c.changed) {
            std::string undo = "cd '" + game.path + "' && cp -p ";
            undo.append(name).append(".bak ").append(name);
            ASSERT_EQ(std::system(undo.c_str()), 0) << undo;
            EXPECT_TRUE(game.read(name) == before.at(name)) << name;
            EXPECT_EQ(statOf(game.file(name)).st_mode & 07777, 0604u) << name;
        }
    }
}

}  // namespace
