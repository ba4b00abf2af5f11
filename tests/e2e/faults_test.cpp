// Both programs under faults of the file system: a full disk during every kind of write, files
// that may not be read or written, directories where data files should be, a working folder
// that is gone, and a cell file that the game changes while zelkon shows it. Each fault ends in
// a clear fatal report and exit 255 with every data file as it was (or, where a write sequence
// was cut short, exactly what was written before the fault).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/cell_file.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::changedUpTo;
using e2e::clearedRecord;
using e2e::hasReport;
using e2e::limitFileSize;
using e2e::OldMail;
using e2e::OldNews;
using e2e::PipeResult;
using e2e::RecordSize;
using e2e::renumberedRecord;
using e2e::RunOptions;
using e2e::TempFolder;
using e2e::TerminalSession;

// At 313 bytes a record this makes a cell file of 313,000 bytes, well over the 125,200 bytes (400
// records) that the backup test lets a file reach.
constexpr int Records = 1000;

// ---- fixtures ----

template <std::size_t N>
void put(std::array<char, N>& field, std::string_view text) {
    // The loop runs over the whole field, so shorter text is padded with spaces and longer text is
    // cut at N characters. No terminating zero is stored.
    for (std::size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : ' ';
}

// Record r: a wrong cell number and three occupants, so that both repairs change every record.
std::string cellBytes(int r) {
    // The numbers follow from r, so a test can tell records apart: record 3 has cell number 2003,
    // money 9 and last person "LAST 3". The casts to 16 bits hold for the counts used here; r * 3
    // would no longer fit from r = 10923.
    zelk::CellRecord c;
    c.cellNumber = static_cast<std::int16_t>(2000 + r);
    put(c.lastPerson, "LAST " + std::to_string(r));
    c.path1 = static_cast<std::int16_t>(r);
    c.money = static_cast<std::int16_t>(r * 3);
    put(c.otherPerson1, "FIRST " + std::to_string(r));
    put(c.otherPerson2, "SECOND");
    put(c.otherPerson3, "THIRD");
    put(c.bombInCell, "NO");
    const zelk::CellRecordBytes b = zelk::encodeCellRecord(c);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Records are numbered from 1 and laid end to end with no header, so record r starts at byte (r -
// 1) * RecordSize. A count of zero gives an empty file.
std::string cellFile(int count) {
    std::string bytes;
    for (int r = 1; r <= count; ++r) bytes += cellBytes(r);
    return bytes;
}

// Three lines of eleven quoted fields, each ended by CR LF. The tests compare the roster byte for
// byte with this text, so the line ends are part of what must survive a run.
const std::string RosterBytes =
    "\"SNAKE\",\"01-02-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JOHN\"\r\n"
    "\"RAZOR\",\"03-04-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JACK\"\r\n"
    "\"MOUSE\",\"05-06-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JILL\"\r\n";

// A game folder with all four files.
void writeGame(const TempFolder& game, const std::string& cells) {
    game.write("ZELK.DAT", cells);
    game.write("TAVOX.DAT", RosterBytes);
    game.write("ZELK.TXT", OldNews);
    game.write("MAIL.TXT", OldMail);
}

// Every entry of the folder with its bytes ("<folder>" for a folder and its entries).
std::map<std::string, std::string> snapshot(const TempFolder& game) {
    std::map<std::string, std::string> all;
    for (const std::string& name : game.names()) {
        struct stat st;
        // lstat describes the entry itself, so a link would not be taken for the folder it points
        // to.
        lstat(game.file(name).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            // A folder stands for its own entries.
            std::string inside = "<folder>";
            if (DIR* dir = opendir(game.file(name).c_str())) {
                while (dirent* entry = readdir(dir)) {
                    const std::string n = entry->d_name;
                    // The entries "." and ".." are in every folder and are left out; any other
                    // name is added, so a file that a program creates inside the folder shows up
                    // as a difference.
                    if (n != "." && n != "..") inside += " " + n;
                }
                closedir(dir);
            }
            all[name] = inside;
        } else {
            all[name] = game.read(name);
        }
    }
    return all;
}

// ---- running ----

// Input through the title screen and the main menu into zelkon's cell view, 500 cells, in
// view ("1") or edit ("2") mode, at the cell-number prompt.
std::string zelkonCellView(const std::string& mode) {
    // The answers in order: Enter leaves the title, 1 picks the cell editor, Enter passes the
    // caution screen, 1 picks the version, and mode picks view or edit on the maintenance menu. A
    // caller appends the cell number and whatever follows it.
    return "\n1\n\n1\n" + mode + "\n";
}
// Enter leaves the title screen and 2 picks the second entry of the main menu. Nothing more is
// typed, because the faults tried with this input end the run there.
const std::string ZelkonPlayerDeletion = "\n2\n";

// What a case needs to know of a program: the path to start, and the module name to look for in
// its fatal report, padded with spaces to eight characters.
struct Program {
    std::string path;
    std::string module;
};
Program zelkon() {
    return {e2e::zelkonPath(), "ZELKON  "};
}
Program zelkfix() {
    return {e2e::zelkfixPath(), "ZELKFIX "};
}

// ---- a full disk ----

TEST(FullDisk, CellRepairsStopAtTheRecordThatDoesNotFit) {
    // The last member computes the expected form of one record from its old bytes and its number,
    // so clearing and renumbering can share one test body.
    struct Case {
        const char* name;
        const char* input;
        rlim_t limit;
        std::function<std::string(std::string, int)> change;
    };
    // With records of 313 bytes the limit is 125,200 bytes, exactly the end of record 400. The
    // cases that add 100 or 1 bytes let the start of record 401 fit, yet they expect the same file
    // as the case at the boundary, so a partly written record must leave no trace.
    const rlim_t boundary = 400 * RecordSize;
    const Case cases[] = {
        {"clearing, limit between records", "2\nY\n", boundary, clearedRecord},
        {"clearing, limit inside record 401", "2\nY\n", boundary + 100, clearedRecord},
        {"renumbering, limit between records", "4\n1\n", boundary, renumberedRecord},
        {"renumbering, limit inside record 401", "4\n1\n", boundary + 1, renumberedRecord},
    };
    // 300 records: the backup fits under the limit, the repair grows the file past it.
    const std::string cells = cellFile(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        writeGame(game, cells);
        RunOptions options;
        const rlim_t limit = c.limit;
        // The limit is set in the child process and binds the program alone; the test itself can
        // still write its files. The lambda holds a copy of the number.
        options.inChild = [limit] { limitFileSize(limit); };
        const PipeResult run = e2e::runPiped(e2e::zelkfixPath(), game.path, c.input, options);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, "Disk full", "ZELKFIX ")) << run.out;
        // Records 1 to 400 are done; 401 (which did not fit whole) and the rest are untouched,
        // and the file as it was is kept.
        EXPECT_TRUE(game.read("ZELK.DAT") == changedUpTo(cells, 400, c.change));
        // The backup holds the 300 records from before the repair. At 93,900 bytes it fits under
        // each of the limits, so the fault falls on the repair and not on the copy.
        EXPECT_TRUE(game.read("ZELK.DAT.bak") == cells);
        EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
        EXPECT_EQ(game.read("ZELK.TXT"), OldNews);
        EXPECT_EQ(game.read("MAIL.TXT"), OldMail);
        EXPECT_EQ(game.names(), (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT",
                                                          "ZELK.DAT.bak", "ZELK.TXT"}));
    }
}

// The backup is made before the first change: where it cannot be (no room for a copy of the
// file), no record is changed.
TEST(FullDisk, NoRoomForTheBackupChangesNothing) {
    struct Case {
        const char* name;
        Program program;
        const char* input;
    };
    // The last input goes through zelkon's menus in edit mode to cell 3, field 5 (money) and the
    // new value 250. That record lies far below the limit, so the write itself would fit, and only
    // the copy of the whole file can run out of room.
    const Case cases[] = {
        {"clearing", zelkfix(), "2\nY\n"},
        {"renumbering", zelkfix(), "4\n1\n"},
        {"a field edited", zelkon(), "\n1\n\n2\n2\n3\n5\n250\n"},
    };
    const std::string cells = cellFile(Records);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        writeGame(game, cells);
        // A backup from an earlier run must outlive the failed attempt, so a program may not
        // overwrite or remove it before the new copy is complete.
        game.write("ZELK.DAT.bak", "an older backup");
        RunOptions options;
        options.inChild = [] { limitFileSize(400 * RecordSize); };
        const PipeResult run = e2e::runPiped(c.program.path, game.path, c.input, options);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, "Disk full", c.program.module)) << run.out;
        EXPECT_TRUE(game.read("ZELK.DAT") == cells);
        EXPECT_EQ(game.read("ZELK.DAT.bak"), "an older backup");
        // The exact list of names also shows that no half-written copy is left behind under
        // another name.
        EXPECT_EQ(game.names(), (std::vector<std::string>{"MAIL.TXT", "TAVOX.DAT", "ZELK.DAT",
                                                          "ZELK.DAT.bak", "ZELK.TXT"}));
    }
}

TEST(FullDisk, FieldEditingLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        const char* cell;
        rlim_t limit;
    };
    // The file has 10 records, 3,130 bytes. Record 11 would start right at its end, and record 12
    // would start at 3,443 and leave a gap before it. In these two cases the limits, 3,170 and
    // 3,450, leave room for a copy of the file but cut the new record after 40 and 7 bytes.
    const Case cases[] = {
        {"record 3, limit on its first byte", "3", 2 * RecordSize},
        {"record 3, limit inside it", "3", 2 * RecordSize + 40},
        {"record 11 beyond the end, limit inside it", "11", 10 * RecordSize + 40},
        {"record 12 beyond the end, limit inside it", "12", 11 * RecordSize + 7},
    };
    const std::string cells = cellFile(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        writeGame(game, cells);
        RunOptions options;
        const rlim_t limit = c.limit;
        options.inChild = [limit] { limitFileSize(limit); };
        const PipeResult run = e2e::runPiped(e2e::zelkonPath(), game.path,
                                             zelkonCellView("2") + c.cell + "\n5\n250\n", options);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, "Disk full", "ZELKON  ")) << run.out;
        // Writing past the end can lengthen the file before it fails, so the size is checked by
        // itself: a file left longer by 40 bytes, or by a gap, is reported as a wrong size first.
        EXPECT_EQ(game.read("ZELK.DAT").size(), cells.size());
        EXPECT_TRUE(game.read("ZELK.DAT") == cells);
        EXPECT_EQ(game.read("TAVOX.DAT"), RosterBytes);
    }
}

// ---- files that may not be read or written, directories in their place, no folder ----

struct AccessCase {
    const char* name;
    Program program;
    std::function<void(const TempFolder&)> setUp;  // after the game files are written
    std::string input;
    std::string report;
    // Files that the run may change, with their bytes afterwards.
    std::map<std::string, std::string> changed;
};

// Runs each case in its own folder and compares the folder before and after. With unprivileged
// set, the program runs as another user, since root is not held back by permission bits. It
// returns void because the ASSERT and GTEST_SKIP macros leave the function with a plain return.
void runAccessCases(const std::vector<AccessCase>& cases, bool unprivileged) {
    const std::string cells = cellFile(10);
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        writeGame(game, cells);
        // Folder and files are first opened to every user, so that the only thing in the way of
        // the unprivileged program is what the set-up then takes away. The set-up must therefore
        // come after these two lines.
        ASSERT_EQ(chmod(game.path.c_str(), 0777), 0);
        for (const std::string& name : game.names()) chmod(game.file(name).c_str(), 0666);
        c.setUp(game);
        // Taken after the set-up, so files it removed or replaced by folders count as the starting
        // state. Entries named in the case's changed map then override what the snapshot found.
        std::map<std::string, std::string> expected = snapshot(game);
        for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
        RunOptions options;
        std::string program = c.program.path;
        if (unprivileged) {
            const e2e::ProgramForNobody copy = e2e::programForNobody(program);
            // An empty path means that the program cannot be run as the other user here. The skip
            // leaves this function, so the remaining cases are not run either.
            if (copy.path.empty()) GTEST_SKIP() << copy.skipReason;
            program = copy.path;
            options.inChild = e2e::becomeNobody;
        }
        const PipeResult run = e2e::runPiped(program, game.path, c.input, options);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, c.report, c.program.module)) << run.out;
        chmod(game.path.c_str(), 0755);  // a set-up may have closed the folder
        const std::map<std::string, std::string> after = snapshot(game);
        // Two passes are needed: this one finds entries that the run added, the next finds those
        // that it removed or altered. In the second, contains is asked first because at throws on
        // a missing name.
        for (const auto& [name, bytes] : after) {
            EXPECT_TRUE(expected.contains(name)) << "new entry " << name;
        }
        for (const auto& [name, bytes] : expected) {
            EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << "changed: " << name;
        }
    }
}

// The returned function copies the pointer and not the text, so name must outlive it; the callers
// pass literals. A failed ASSERT inside ends just the set-up: the test is marked as failed, but
// the case still runs.
std::function<void(const TempFolder&)> chmodFile(const char* name, mode_t mode) {
    return [=](const TempFolder& game) { ASSERT_EQ(chmod(game.file(name).c_str(), mode), 0); };
}
// Mode 0 also takes away the right to search the folder, so no file in it can be opened by path,
// whatever the file's own mode is.
std::function<void(const TempFolder&)> chmodFolder(mode_t mode) {
    return [=](const TempFolder& game) { ASSERT_EQ(chmod(game.path.c_str(), mode), 0); };
}
std::function<void(const TempFolder&)> removeAndChmodFolder(const char* name, mode_t mode) {
    return [=](const TempFolder& game) {
        // The file goes first, because a folder of mode 0555 no longer lets an ordinary user
        // remove entries. That mode still allows listing and opening what is there, but no new
        // file can be created in place of the missing one.
        ASSERT_EQ(unlink(game.file(name).c_str()), 0);
        ASSERT_EQ(chmod(game.path.c_str(), mode), 0);
    };
}

// No case lists a changed file, so each run must leave the whole folder alone. For the read-only
// mail file this means that ZELK.TXT keeps its old news, though the same command resets both
// files.
TEST(FileAccess, FilesThatMayNotBeReadOrWrittenAreReported) {
    const std::string access = "Path/File access error";
    runAccessCases(
        {
            {"cell file without any access, viewed",
             zelkon(),
             chmodFile("ZELK.DAT", 0),
             zelkonCellView("1") + "3\n",
             access,
             {}},
            {"cell file without any access, cleared",
             zelkfix(),
             chmodFile("ZELK.DAT", 0),
             "1\nY\n",
             access,
             {}},
            {"read-only cell file, cleared",
             zelkfix(),
             chmodFile("ZELK.DAT", 0444),
             "2\nY\n",
             access,
             {}},
            {"write-only cell file, renumbered",
             zelkfix(),
             chmodFile("ZELK.DAT", 0222),
             "4\n2\n",
             access,
             {}},
            {"read-only cell file, field edited",
             zelkon(),
             chmodFile("ZELK.DAT", 0444),
             zelkonCellView("2") + "3\n1\nNEW NAME\n",
             access,
             {}},
            {"unreadable roster",
             zelkon(),
             chmodFile("TAVOX.DAT", 0),
             ZelkonPlayerDeletion,
             access,
             {}},
            {"read-only mail file: refused before the news is written",
             zelkfix(),
             chmodFile("MAIL.TXT", 0444),
             "3\nY\n",
             access,
             {}},
            {"missing cell file in a folder that may not be written",
             zelkon(),
             removeAndChmodFolder("ZELK.DAT", 0555),
             zelkonCellView("1") + "3\n",
             access,
             {}},
            {"missing news file in a folder that may not be written",
             zelkfix(),
             removeAndChmodFolder("ZELK.TXT", 0555),
             "3\nY\n",
             access,
             {}},
            {"folder that may not be searched, roster",
             zelkon(),
             chmodFolder(0),
             ZelkonPlayerDeletion,
             access,
             {}},
            {"folder that may not be searched, cell file",
             zelkfix(),
             chmodFolder(0),
             "4\n1\n",
             access,
             {}},
        },
        true);
}

// The file must be removed first, as mkdir fails on a name that is taken. The snapshot lists the
// new folder's entries, so a file created inside it would be noticed too.
std::function<void(const TempFolder&)> folderInstead(const char* name) {
    return [=](const TempFolder& game) {
        ASSERT_EQ(unlink(game.file(name).c_str()), 0);
        ASSERT_EQ(mkdir(game.file(name).c_str(), 0755), 0);
    };
}

// Run without changing the user, since a folder cannot be read or written as a data file even by
// root. The lower-case y in these inputs has to be taken as consent, or the program would not
// reach the fault.
TEST(FileAccess, FolderWhereADataFileShouldBe) {
    const std::string access = "Path/File access error";
    runAccessCases(
        {
            {"ZELK.DAT, viewed",
             zelkon(),
             folderInstead("ZELK.DAT"),
             zelkonCellView("1"),
             access,
             {}},
            {"ZELK.DAT, cleared", zelkfix(), folderInstead("ZELK.DAT"), "1\ny\n", access, {}},
            {"ZELK.DAT, renumbered", zelkfix(), folderInstead("ZELK.DAT"), "4\n1\n", access, {}},
            {"TAVOX.DAT", zelkon(), folderInstead("TAVOX.DAT"), ZelkonPlayerDeletion, access, {}},
            {"ZELK.TXT", zelkfix(), folderInstead("ZELK.TXT"), "3\ny\n", access, {}},
            {"MAIL.TXT: refused before the news is written",
             zelkfix(),
             folderInstead("MAIL.TXT"),
             "3\ny\n",
             access,
             {}},
        },
        false);
}

TEST(FileAccess, WorkingFolderThatIsGone) {
    struct Case {
        const char* name;
        Program program;
        std::string input;
        std::string report;
    };
    // The player editor, which opens the roster, is expected to say "File not found"; the other
    // four cases expect "Path not found". No data files are set up, because the folder has to be
    // empty for rmdir to succeed.
    const Case cases[] = {
        {"zelkon's cell editor", zelkon(), zelkonCellView("1"), "Path not found"},
        {"zelkon's player editor", zelkon(), ZelkonPlayerDeletion, "File not found"},
        {"zelkfix's clearing", zelkfix(), "1\nY\n", "Path not found"},
        {"zelkfix's renumbering", zelkfix(), "4\n2\n", "Path not found"},
        {"zelkfix's news and mail reset", zelkfix(), "3\nY\n", "Path not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder outer;
        const std::string game = outer.file("game");
        ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
        RunOptions options;
        // The program starts in the folder, which is removed before it runs.
        options.inChild = [game] {
            // The child leaves with 98, which differs from the expected 255, so a failed removal
            // cannot pass for the program's own fatal exit. _exit skips the exit handlers that the
            // child inherited from the test process.
            if (rmdir(game.c_str()) != 0) _exit(98);
        };
        const PipeResult run = e2e::runPiped(c.program.path, game, c.input, options);
        EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
        EXPECT_TRUE(hasReport(run.out, c.report, c.program.module)) << run.out;
        // An empty outer folder shows that the program did not create the missing folder again or
        // write a file beside it.
        EXPECT_EQ(outer.names(), std::vector<std::string>{});
    }
}

// ---- the game writing the cell file while zelkon shows it ----

TEST(CellFileShared, ARecordChangedOnDiskIsShownByTheNextRead) {
    TempFolder game;
    const std::string cells = cellFile(10);
    writeGame(game, cells);
    TerminalSession term(e2e::zelkonPath(), game.path);
    // Types one line, then waits until the program is at a prompt with the given text on the
    // screen, so the next line is not sent too early. A failed wait leaves just this lambda, and
    // the steps after it still run.
    auto answer = [&](std::string_view typed, std::string_view shown) {
        term.typeLine(typed);
        ASSERT_TRUE(term.waitForPrompt([&] {
            return term.screenText().find(shown) != std::string::npos;
        })) << term.screenText();
    };
    ASSERT_TRUE(term.waitForText("PRESS <ENTER> TO CONTINUE!")) << term.screenText();
    answer("", "1. ZELK CELL EDITOR");
    answer("1", "CAUTION!!");
    answer("", "ZELK TAVOX VERSION");
    answer("1", "ZELK MAINTENANCE MENU");
    answer("1", "ENTER THE CELL BLOCK");
    answer("3", "<PRESS ENTER TO CONTINUE>");
    // The line end is part of the searched text, so "LAST 3" cannot match "LAST 30", and money 9
    // (3 * 3) cannot match 90.
    EXPECT_NE(term.screenText().find("        1.   LAST PERSON HERE: LAST 3\n"), std::string::npos)
        << term.screenText();
    EXPECT_NE(term.screenText().find("        5.   MONEY   =  9\n"), std::string::npos);

    // The game moves somebody into cell 3 and pays out, in place, while the program waits.
    std::string record = cellBytes(3);
    // The name field takes 30 bytes after the 2-byte cell number. The 12 letters plus 18 spaces
    // fill it exactly, so the later fields keep their places.
    record.replace(2, 30, "THE DUTCHMAN" + std::string(18, ' '));
    record[72] = static_cast<char>(0xE8);  // 1000, low byte first
    record[73] = 0x03;
    // Opened without O_TRUNC, and written at byte 626, where record 3 starts, so the other nine
    // records stay as they are. The program keeps running meanwhile.
    const int fd = open(game.file("ZELK.DAT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, record.data(), record.size(), 2 * RecordSize), 313);
    close(fd);

    // The same session asks for cell 3 again. The new name and 1000 can appear only if the record
    // is read from disk once more; a copy kept from the first view would show LAST 3 and 9.
    answer("", "ENTER THE CELL BLOCK");
    answer("3", "<PRESS ENTER TO CONTINUE>");
    EXPECT_NE(term.screenText().find("        1.   LAST PERSON HERE: THE DUTCHMAN\n"),
              std::string::npos)
        << term.screenText();
    EXPECT_NE(term.screenText().find("        5.   MONEY   =  1000\n"), std::string::npos);
    answer("", "ENTER THE CELL BLOCK");
    answer("0", "ZELK MAINTENANCE MENU");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    // Viewing wrote nothing: the file is the game's.
    std::string expected = cells;
    // Only record 3 of the starting bytes is replaced. Comparing the whole file shows that zelkon
    // neither put the old record back nor touched another one.
    expected.replace(2 * RecordSize, RecordSize, record);
    EXPECT_TRUE(game.read("ZELK.DAT") == expected);
}

}  // namespace
