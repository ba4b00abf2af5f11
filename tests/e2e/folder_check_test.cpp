// zelkfix --check run on game folders through pipes: the report, the exit status, and a folder
// that is exactly as it was afterwards (names, sizes, modification and change times, bytes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// ---- game folders written by hand ----

// Record r: cell number `number` (low byte first), texts spaces, integers 0.
std::string record(int number) {
    // Starting from spaces leaves the text fields blank, and the loop then zeroes two bytes at
    // each integer offset. The last offset, 311, covers bytes 311 and 312, the end of a 313-byte
    // record, so a larger offset would write outside the string.
    std::string bytes(RecordSize, ' ');
    for (const std::size_t integer : {0, 32, 34, 36, 38, 40, 72, 279, 311}) {
        bytes[integer] = '\0';
        bytes[integer + 1] = '\0';
    }
    // Cell 600 is 0x0258, so it is stored as 0x58 followed by 0x02. Two bytes are enough for the
    // 1000 cells of the largest game built here.
    bytes[0] = static_cast<char>(number & 0xFF);
    bytes[1] = static_cast<char>(number >> 8);
    return bytes;
}

// Cells 1 to `count`, with persons in the second other-person field of `occupied`.
std::string cellFile(int count, const std::vector<int>& occupied = {}) {
    // Record r starts at byte (r - 1) * RecordSize and carries the number r, so the file has no
    // numbering defect until a case makes one. That is why the case that spoils cell 17 overwrites
    // two bytes at 16 * RecordSize.
    std::string bytes;
    for (int r = 1; r <= count; ++r) {
        std::string cell = record(r);
        // Five characters replace five, which keeps the record's length; a text of another length
        // would shift all records after it. A number in `occupied` above `count` matches no record
        // and has no effect.
        for (const int o : occupied)
            if (o == r) cell.replace(124, 5, "GUEST");
        bytes += cell;
    }
    return bytes;
}

// Builds eleven fields: the name, a date, the numbers 3 to 10 and the real name. The player editor
// needs all eleven, so an entry with fewer is what the cases use as a cut roster.
std::string rosterEntry(const std::string& name) {
    std::string line = "\"" + name + "\",\"12-24-26\"";
    for (int field = 3; field <= 10; ++field) line += ",\"" + std::to_string(field) + "\"";
    return line + ",\"REAL " + name + "\"\r\n";
}

std::string roster(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += rosterEntry("PLAYER" + std::to_string(i));
    return bytes;
}

// Two lines follow the reset's headings; the expected reports count them as "2 lines after its
// headings", so adding a line here means changing HealthyReport and NewsTwoLines too.
const std::string News = ResetNews + "\"ANNA BEAT BERT\",\"1\"\r\n\"CELL 17 BOMBED\",\"2\"\r\n";

// The file contents are held in memory first, so that a test can alter one member and leave the
// rest healthy. The persons in cells 3, 17 and 42 are the ones that HealthyReport names.
struct Game {
    std::string cells = cellFile(500, {3, 17, 42});
    std::string news = News;
    std::string mail = ResetMail;
    // The qualification is needed: inside the struct, plain `roster` would mean this member and
    // not the function.
    std::string roster = e2e::roster(36);
};

// Writes no .bak file, which is why the backup lines of the expected reports all read "none".
void writeGame(const TempFolder& folder, const Game& game) {
    folder.write("ZELK.DAT", game.cells);
    folder.write("ZELK.TXT", game.news);
    folder.write("MAIL.TXT", game.mail);
    folder.write("TAVOX.DAT", game.roster);
}

// ---- the folder as it was ----

struct Entry {
    std::string name;
    // Holds the file type as well as the permission bits, so a chmod or a pipe turned into a
    // regular file would show.
    mode_t mode;
    off_t size;
    timespec modified;
    // The system sets this time itself and utimensat cannot choose it. A write that afterwards put
    // the old modification time back would still be seen here.
    timespec changed;
    std::string bytes;
};

struct Snapshot {
    // Creating, renaming or removing a name updates the folder's own times, so a temporary file
    // that was made and deleted again is noticed even though the list of names is the same.
    timespec folderModified;
    timespec folderChanged;
    std::vector<Entry> entries;
};

bool sameTime(const timespec& a, const timespec& b) {
    // Compared to the nanosecond with no tolerance, because a run that writes nothing leaves the
    // stored values untouched.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Every file's times are set far in the past first, so that any write would show.
void ageFiles(const TempFolder& folder) {
    // The first element is the access time, the second the modification time; 1000000000 seconds
    // after the epoch falls in September 2001. Setting them moves the change time to the present,
    // so this must run after the last write or chmod and before the first snapshot.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& name : folder.names())
        utimensat(AT_FDCWD, folder.file(name).c_str(), old, AT_SYMLINK_NOFOLLOW);
}

// Reading the files here alters neither modification nor change times, so taking one snapshot does
// not disturb the comparison with the next.
Snapshot snapshot(const TempFolder& folder) {
    Snapshot s{};
    struct stat st {};
    stat(folder.path.c_str(), &st);
    s.folderModified = st.st_mtim;
    s.folderChanged = st.st_ctim;
    for (const std::string& name : folder.names()) {
        // lstat describes a symbolic link itself and not its target, in line with
        // AT_SYMLINK_NOFOLLOW in ageFiles.
        lstat(folder.file(name).c_str(), &st);
        // Bytes are read from regular files alone: opening a named pipe that has no writer would
        // block the test, and a folder has no bytes to read.
        s.entries.push_back({name, st.st_mode, st.st_size, st.st_mtim, st.st_ctim,
                             S_ISREG(st.st_mode) ? folder.read(name) : std::string()});
    }
    return s;
}

void expectSame(const Snapshot& before, const Snapshot& after) {
    EXPECT_TRUE(sameTime(before.folderModified, after.folderModified)) << "folder modified";
    EXPECT_TRUE(sameTime(before.folderChanged, after.folderChanged)) << "folder changed";
    // A failure here leaves this function but not the calling test, which still reaches its
    // clean-up. It also guards the loop, which indexes `after` by the size of `before`.
    ASSERT_EQ(before.entries.size(), after.entries.size());
    // Entries are paired by position, so a file replaced by one of another name shows up as a name
    // mismatch even when the counts agree.
    for (std::size_t i = 0; i < before.entries.size(); ++i) {
        const Entry& b = before.entries[i];
        const Entry& a = after.entries[i];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.size, b.size);
        EXPECT_TRUE(sameTime(a.modified, b.modified)) << "modified";
        EXPECT_TRUE(sameTime(a.changed, b.changed)) << "changed";
        // Comparing to a bool keeps a failure short; EXPECT_EQ would print both contents, 156,500
        // bytes each for a healthy ZELK.DAT.
        EXPECT_TRUE(a.bytes == b.bytes) << "bytes";
    }
}

// Replaces any arguments in `options` but keeps its other settings, such as the user chosen by
// asNobody(). Standard input is empty.
PipeResult check(const std::string& program, const TempFolder& folder, RunOptions options = {}) {
    options.arguments = {"--check"};
    return runPiped(program, folder.path, "", options);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Blank lines are kept as empty strings and a CR stays in its line. Text after the last line
    // feed gets a visible mark, so "a\nb" gives "a" and "b<no line end>", and a report that lacks
    // its final line feed fails the comparison.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

// Lines too long for one source line are two literals joined on purpose.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::vector<std::string> HealthyReport = {
    "ZELK.DAT: 500 records (156,500 bytes)",
    "repair 1 (clear 500 cells): 3 cells hold other persons: 3, 17, 42",
    "repair 2 (clear 1000 cells): 3 cells hold other persons: 3, 17, 42; the file holds 500 of "
    "1000 cells (the repair would grow it)",
    "repair 3 (news and mail): ZELK.TXT holds 2 lines after its headings; MAIL.TXT holds only "
    "its headings",
    "repair 4 (renumber): every record carries its own cell number; renumbering 1000 cells would "
    "grow the file",
    "TAVOX.DAT: 36 entries",
    "ZELK.DAT.bak: none",
    "ZELK.TXT.bak: none",
    "MAIL.TXT.bak: none",
    "TAVOX.DAT.bak: none",
    "defects: none",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

// The notes on the paths that follow the report, for a block of `cells` cells without a path
// (as cellFile makes them), none without a cell.
std::vector<std::string> notesWithoutPaths(int cells) {
    // With ZELK.DAT missing, unreadable, not a regular file or empty, there is no cell to examine
    // and no note is expected.
    if (cells == 0) return {};
    const std::string n = std::to_string(cells);
    // This fixed list is right only for more than ten cells; the tests use 300, 500 and 1000. With
    // no paths, each cell is in the list of dead ends, in the list of unreached cells and a part
    // of its own, hence the same count three times.
    const std::string first = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...";
    // The range is that of the game size and not of the file: 300 cells still give "1 to 500", and
    // 1000 give "1 to 1000".
    return {"note: no path leads outside cells 1 to " + std::string(cells > 500 ? "1000" : "500"),
            "note: " + n + " cells have no path out: " + first,
            "note: " + n + " cells no other cell leads to: " + first,
            "note: no one-way path",
            "note: no path leads back to its own cell",
            "note: the block falls into " + n + " separate parts"};
}

// The healthy folder's report and notes.
std::vector<std::string> healthyOutput() {
    std::vector<std::string> lines = HealthyReport;
    for (const std::string& note : notesWithoutPaths(500)) lines.push_back(note);
    return lines;
}

// Occupied cells and news are findings but not defects, so the exit status stays 0.
TEST(FolderCheck, AHealthyFolderWithOccupantsAndNews) {
    TempFolder folder;
    writeGame(folder, Game{});
    ageFiles(folder);
    const Snapshot before = snapshot(folder);
    const PipeResult r = check(zelkfixPath(), folder);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(linesOf(r.out), healthyOutput());
    EXPECT_EQ(r.err, "");
    expectSame(before, snapshot(folder));
}

// One case per row: the game changed from the healthy one, the exit status, the lines that
// differ from the healthy report (by their index; those past the roster's line come after it,
// the defects line last), and the cells of ZELK.DAT that the notes after the report count.
struct Case {
    const char* what;
    // Alters the contents before they are written; left empty when the case needs something that
    // contents cannot express, such as a missing file.
    std::function<void(Game&)> change;
    std::function<void(const TempFolder&)> after = {};  // once the files are written
    int exitCode;
    // An index from 0 to 5 replaces that healthy line, a higher one adds a line. The defects line
    // is recognised by its text, so its index merely documents where it stands.
    std::vector<std::pair<std::size_t, std::string>> lines;
    // Must be set to match when a case changes the number of readable records, or the expected
    // notes will count 500 cells.
    int notedCells = 500;
};

const std::string Repair3 = "repair 3 (news and mail): ";
const std::string MailOnlyHeadings = "MAIL.TXT holds only its headings";
const std::string NewsTwoLines = "ZELK.TXT holds 2 lines after its headings";

// Each row starts from a fresh healthy game, so its defects do not add to another row's. In the
// first one, record 17 gets the number 0x12, which is 18; the explicit length 2 keeps the zero
// high byte in the string.
std::vector<Case> cases() {
    return {
        {"a record whose cell number is not its position",
         [](Game& g) { g.cells.replace(16 * RecordSize, 2, std::string("\x12\x00", 2)); },
         {},
         1,
         {{4,
           "repair 4 (renumber): 1 record carries another cell number: 17; renumbering 1000 "
           "cells would grow the file"},
          {6, "defects: 1 (ZELK.DAT cell numbers)"}}},
        {"a ZELK.DAT that is not a whole number of records",
         [](Game& g) { g.cells += "PART"; },
         {},
         1,
         {{0,
           "ZELK.DAT: 500 records and 4 bytes more (156,504 bytes): not a whole number of "
           "313-byte records"},
          {6, "defects: 1 (ZELK.DAT length)"}}},
        {"news whose headings are not the reset's, with controls in them",
         [](Game& g) { g.news = "\"\x1b[2J\x07ZELK NEWS\",\"12\"\r\n" + g.news.substr(48); },
         {},
         1,
         {{3, Repair3 +
                  "ZELK.TXT does not begin with its headings (first difference at byte 1; "
                  "its first line: \"\"←[2J•ZELK NEWS\",\"12\"\"); " +
                  MailOnlyHeadings},
          {6, "defects: 1 (ZELK.TXT headings)"}}},
        {"mail shorter than its headings",
         [](Game& g) { g.mail = ResetMail.substr(0, 60); },
         {},
         1,
         {{3, Repair3 + NewsTwoLines + "; MAIL.TXT ends inside its headings (60 of 96 bytes)"},
          {6, "defects: 1 (MAIL.TXT headings)"}}},
        {"a missing ZELK.DAT",
         {},
         [](const TempFolder& f) { unlink(f.file("ZELK.DAT").c_str()); },
         1,
         {{0, "ZELK.DAT: missing"},
          {1,
           "repair 1 (clear 500 cells): ZELK.DAT is missing (the repair would create it with "
           "500 cells)"},
          {2,
           "repair 2 (clear 1000 cells): ZELK.DAT is missing (the repair would create it with "
           "1000 cells)"},
          {4, "repair 4 (renumber): ZELK.DAT is missing (the repair would create it)"},
          {6, "defects: 1 (ZELK.DAT missing)"}},
         0},
        {"a missing ZELK.TXT",
         {},
         [](const TempFolder& f) { unlink(f.file("ZELK.TXT").c_str()); },
         1,
         {{3, Repair3 + "ZELK.TXT is missing (the repair would create it); " + MailOnlyHeadings},
          {6, "defects: 1 (ZELK.TXT missing)"}}},
        {"a missing MAIL.TXT",
         {},
         [](const TempFolder& f) { unlink(f.file("MAIL.TXT").c_str()); },
         1,
         {{3, Repair3 + NewsTwoLines + "; MAIL.TXT is missing (the repair would create it)"},
          {6, "defects: 1 (MAIL.TXT missing)"}}},
        {"a missing TAVOX.DAT",
         {},
         [](const TempFolder& f) { unlink(f.file("TAVOX.DAT").c_str()); },
         1,
         {{5, "TAVOX.DAT: missing (the player editor stops on it)"},
          {6, "defects: 1 (TAVOX.DAT missing)"}}},
        {"a roster whose last entry ends before its eleventh field",
         [](Game& g) { g.roster += "\"LATE\",\"12-24-26\",\"3\"\r\n"; },
         {},
         1,
         {{5,
           "TAVOX.DAT: 36 entries, then entry 37 (line 37) ends after 3 fields of its 11 (the "
           "player editor stops on it)"},
          {6, "defects: 1 (TAVOX.DAT ends inside an entry)"}}},
        {"a roster with a double quote inside a field",
         [](Game& g) { g.roster += "O\"NEIL\x1b[31m,2,3,4,5,6,7,8,9,10,11\r\n"; },
         {},
         1,
         {{5, "TAVOX.DAT: 37 entries"},
          {6,
           "TAVOX.DAT: 1 entry holds a double quote in a field (the player editor deletes no "
           "player then): 37 (line 37: O\"NEIL←[31m)"},
          {7, "defects: 1 (TAVOX.DAT double quote)"}}},
        {"a ZELK.DAT shorter than a game",
         [](Game& g) { g.cells = cellFile(300, {3}); },
         {},
         0,
         {{0, "ZELK.DAT: 300 records (93,900 bytes)"},
          {1,
           "repair 1 (clear 500 cells): 1 cell holds other persons: 3; the file holds 300 of "
           "500 cells (the repair would grow it)"},
          {2,
           "repair 2 (clear 1000 cells): 1 cell holds other persons: 3; the file holds 300 of "
           "1000 cells (the repair would grow it)"},
          {4,
           "repair 4 (renumber): every record carries its own cell number; renumbering 500 or "
           "1000 cells would grow the file"}},
         300},
        {"an empty ZELK.DAT",
         [](Game& g) { g.cells.clear(); },
         {},
         0,
         {{0, "ZELK.DAT: 0 records (0 bytes)"},
          {1,
           "repair 1 (clear 500 cells): no cell holds other persons; the file holds 0 of 500 "
           "cells (the repair would grow it)"},
          {2,
           "repair 2 (clear 1000 cells): no cell holds other persons; the file holds 0 of 1000 "
           "cells (the repair would grow it)"},
          {4,
           "repair 4 (renumber): the file holds no record; renumbering 500 or 1000 cells would "
           "grow the file"}},
         0},
        {"more than 51 players and a game of 1000 cells",
         [](Game& g) {
             g.roster = roster(60);
             // The guest is in cell 600, beyond the first 500, so repair 1 finds nobody while
             // repair 2 finds one cell.
             g.cells = cellFile(1000, {600});
         },
         {},
         0,
         {{0, "ZELK.DAT: 1000 records (313,000 bytes)"},
          {1, "repair 1 (clear 500 cells): no cell holds other persons"},
          {2, "repair 2 (clear 1000 cells): 1 cell holds other persons: 600"},
          {4, "repair 4 (renumber): every record carries its own cell number"},
          {5, "TAVOX.DAT: 60 entries (more than the 51 of the game's table)"}},
         1000},
        {"a pipe for ZELK.DAT and a folder for MAIL.TXT",
         {},
         [](const TempFolder& f) {
             // The regular file has to go first, since mkfifo and mkdir fail on a name that
             // exists. With no writer on the pipe, a check that simply opened it for reading would
             // hang.
             unlink(f.file("ZELK.DAT").c_str());
             mkfifo(f.file("ZELK.DAT").c_str(), 0644);
             unlink(f.file("MAIL.TXT").c_str());
             mkdir(f.file("MAIL.TXT").c_str(), 0755);
         },
         1,
         {{0, "ZELK.DAT: not a regular file"},
          {1,
           "repair 1 (clear 500 cells): ZELK.DAT is not a regular file (the repair would stop "
           "on it)"},
          {2,
           "repair 2 (clear 1000 cells): ZELK.DAT is not a regular file (the repair would stop "
           "on it)"},
          {3, Repair3 + NewsTwoLines +
                  "; MAIL.TXT is not a regular file (the repair would stop on it)"},
          {4, "repair 4 (renumber): ZELK.DAT is not a regular file (the repair would stop on it)"},
          {6, "defects: 2 (ZELK.DAT not a regular file; MAIL.TXT not a regular file)"}},
         0},
    };
}

// The output a case expects: lines 0 to 5 of the healthy report in their places, further lines
// after them, before the backups' lines; the defects line last; then the notes.
std::vector<std::string> expectedOutput(const Case& c) {
    std::vector<std::string> expected(HealthyReport.begin(), HealthyReport.begin() + 6);
    std::vector<std::string> further;
    std::string defects = HealthyReport.back();
    for (const auto& [index, line] : c.lines) {
        if (line.starts_with("defects: ")) {
            defects = line;
        } else if (index < expected.size()) {
            expected[index] = line;
        } else {
            further.push_back(line);
        }
    }
    expected.insert(expected.end(), further.begin(), further.end());
    // The last five healthy lines are four backup lines and the defects line; stopping one short
    // of the end leaves the latter out, as the case may have its own.
    expected.insert(expected.end(), HealthyReport.end() - 5, HealthyReport.end() - 1);
    expected.push_back(defects);
    for (const std::string& note : notesWithoutPaths(c.notedCells)) expected.push_back(note);
    return expected;
}

TEST(FolderCheck, EachCaseAloneReportedAndTheFolderUnchanged) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        Game game;
        // Calling an empty std::function throws, so both steps are tested first. `after` needs the
        // files on disk, and ageing comes behind it so that its changes are already in the first
        // snapshot.
        if (c.change) c.change(game);
        writeGame(folder, game);
        if (c.after) c.after(folder);
        ageFiles(folder);
        const Snapshot before = snapshot(folder);
        const PipeResult r = check(zelkfixPath(), folder);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(linesOf(r.out), expectedOutput(c));
        EXPECT_EQ(r.err, "");
        expectSame(before, snapshot(folder));
    }
}

TEST(FolderCheck, AReadOnlyFolderAsAnUnprivilegedUser) {
    const ProgramForNobody zelkfix = programForNobody(zelkfixPath());
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    TempFolder folder;
    writeGame(folder, Game{});
    for (const std::string& name : folder.names())
        ASSERT_EQ(chmod(folder.file(name).c_str(), 0444), 0);
    // The folder is closed last, and both kinds of chmod precede the snapshot because they update
    // change times. Success under these modes shows that the check needs no write access.
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
    ageFiles(folder);
    const Snapshot before = snapshot(folder);
    const PipeResult r = check(zelkfix.path, folder, asNobody());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(linesOf(r.out), healthyOutput());
    expectSame(before, snapshot(folder));
    // Must follow the comparison, since this chmod changes the folder's change time. Without write
    // permission on the folder its files could not be removed by an ordinary user.
    chmod(folder.path.c_str(), 0755);  // for the clean-up
}

// Each file in turn that the operator may not read: a defect that names the file and the
// system's reason, every other file still examined and reported, exit status 1.
TEST(FolderCheck, EachFileThatMayNotBeReadIsADefectAndTheOthersAreStillReported) {
    const ProgramForNobody zelkfix = programForNobody(zelkfixPath());
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    const std::string denied = "cannot be read: Permission denied";
    // Shared by the rows for the three files that repairs open; the roster's row uses `denied`
    // with the player editor's remark instead.
    const std::string stops = denied + " (the repair would stop on it)";
    const struct {
        const char* file;
        Case c;
    } rows[] = {
        {"ZELK.DAT",
         {"cells",
          {},
          {},
          1,
          {{0, "ZELK.DAT: " + denied},
           {1, "repair 1 (clear 500 cells): ZELK.DAT " + stops},
           {2, "repair 2 (clear 1000 cells): ZELK.DAT " + stops},
           {4, "repair 4 (renumber): ZELK.DAT " + stops},
           {6, "defects: 1 (ZELK.DAT cannot be read)"}},
          0}},
        {"ZELK.TXT",
         {"news",
          {},
          {},
          1,
          {{3, Repair3 + "ZELK.TXT " + stops + "; " + MailOnlyHeadings},
           {6, "defects: 1 (ZELK.TXT cannot be read)"}}}},
        {"MAIL.TXT",
         {"mail",
          {},
          {},
          1,
          {{3, Repair3 + NewsTwoLines + "; MAIL.TXT " + stops},
           {6, "defects: 1 (MAIL.TXT cannot be read)"}}}},
        {"TAVOX.DAT",
         {"roster",
          {},
          {},
          1,
          {{5, "TAVOX.DAT: " + denied + " (the player editor stops on it)"},
           {6, "defects: 1 (TAVOX.DAT cannot be read)"}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        TempFolder folder;
        writeGame(folder, Game{});
        // Mode 0600 leaves reading to the owner, so the program run as nobody is refused this one
        // file while the other three stay readable.
        ASSERT_EQ(chmod(folder.file(row.file).c_str(), 0600), 0);
        ageFiles(folder);
        const Snapshot before = snapshot(folder);
        const PipeResult r = check(zelkfix.path, folder, asNobody());
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_EQ(linesOf(r.out), expectedOutput(row.c));
        EXPECT_EQ(r.err, "");
        expectSame(before, snapshot(folder));
    }
}

// A repair in progress holds its exclusive lock on the roster past the check's wait: the roster
// is not read, which is a defect; the other files are reported.
TEST(FolderCheck, ALockHeldForTheWholeWaitIsADefectOfThatFile) {
    TempFolder folder;
    writeGame(folder, Game{});
    ageFiles(folder);
    const Snapshot before = snapshot(folder);
    // Taken after the snapshot and held while the program runs, so the check's whole wait passes
    // before it gives up on the roster.
    HeldLock held(folder, "TAVOX.DAT");
    const PipeResult r = check(zelkfixPath(), folder);
    held.release();
    EXPECT_EQ(r.exitCode, 1);
    const Case c{"held",
                 {},
                 {},
                 1,
                 {{5,
                   "TAVOX.DAT: cannot be read: its lock held by another program for the whole "
                   "wait (the player editor stops on it)"},
                  {6, "defects: 1 (TAVOX.DAT cannot be read)"}}};
    EXPECT_EQ(linesOf(r.out), expectedOutput(c));
    EXPECT_EQ(r.err, "");
    expectSame(before, snapshot(folder));
}

TEST(FolderCheck, AClosedPipeEndsItBySigpipeWithoutAWord) {
    TempFolder folder;
    writeGame(folder, Game{});
    RunOptions options;
    options.arguments = {"--check"};
    // Puts a pipe without a reader in place of the child's standard output. Status 98 tells a
    // failed set-up apart from the expected 141.
    options.inChild = [] {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) _exit(98);
        // The read end must be closed here too: while any process holds it open, a short report
        // would fit in the pipe's buffer and no signal would come.
        close(pipeEnds[0]);  // nobody reads the report
        dup2(pipeEnds[1], STDOUT_FILENO);
    };
    const PipeResult r = runPiped(zelkfixPath(), folder.path, "", options);
    EXPECT_EQ(r.exitCode, 141);  // 128 + SIGPIPE: ended as cat ends, by the signal
    EXPECT_EQ(r.err, "");
}

TEST(FolderCheck, OnATerminalThePlainReportAndTheSettingsAsTheyWere) {
    TempFolder folder;
    Game game;
    // The first field holds a bell, an escape sequence that sets a terminal's title, and a double
    // quote. The quote makes the report print the field, so the raw controls would reach the
    // terminal if they were not replaced by • and ←.
    game.roster += "\x07\x1b]0;X\x07\",2,3,4,5,6,7,8,9,10,11\r\n";
    writeGame(folder, game);
    ageFiles(folder);
    const Snapshot before = snapshot(folder);
    RunOptions options;
    options.arguments = {"--check"};
    options.inChild = [] {
        termios t{};
        tcgetattr(STDIN_FILENO, &t);
        // VMIN does not matter while the terminal reads whole lines, so the unusual value 7 serves
        // as a marker: a program that reset the settings to defaults would lose it.
        t.c_cc[VMIN] = 7;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    };
    TerminalSession session(zelkfixPath(), folder.path, options);
    EXPECT_EQ(session.waitExit(), 1);  // and all its output read
    // No escape sequence and no bell: the terminal only turns each line feed into CR LF.
    std::vector<std::string> expected = HealthyReport;
    expected[5] = "TAVOX.DAT: 37 entries";
    // Inserted at index 6, ahead of the backup lines. The defects line is still the last one at
    // this point, which `back()` below relies on; the notes are appended after that.
    expected.insert(expected.begin() + 6,
                    "TAVOX.DAT: 1 entry holds a double quote in a field (the player editor "
                    "deletes no player then): 37 (line 37: •←]0;X•\")");
    expected.back() = "defects: 1 (TAVOX.DAT double quote)";
    for (const std::string& note : notesWithoutPaths(500)) expected.push_back(note);
    std::string shown;
    for (const std::string& line : expected) shown += line + "\r\n";
    // Compares the raw bytes sent to the terminal, so a single colour or cursor sequence would
    // fail it, even one that leaves no trace on the screen.
    EXPECT_EQ(session.output(), shown);
    EXPECT_EQ(session.bells(), 0);
    // As the terminal wraps it.
    EXPECT_NE(session.screenText().find("\n player then): 37 (line 37: •←]0;X•\")\n"),
              std::string::npos)
        << session.screenText();
    // Read after the program has ended, so this is what the operator's shell would get back: line
    // input and echo still on, and the marker in place.
    const termios after = session.terminalSettings();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_EQ(after.c_cc[VMIN], 7);
    expectSame(before, snapshot(folder));
}

}  // namespace
}  // namespace e2e
