// zelkon's commands for scripts, run with pipes in a game folder: their output, messages and
// exit statuses, and the data files and backups byte for byte afterwards. And zelkfix --check
// --format=json beside its exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::PipeResult;
using e2e::TempFolder;
using Files = std::map<std::string, std::string>;

// ---- the game folder ----

// Cell 2: bytes 0, 1, 0x7F, 0x80 and 0xFF and trailing spaces in the last person, every other
// text spaces.
std::string mixedRecord() {
    std::string record = e2e::pathRecord(2, {1, 3});
    // The length 8 is passed because the text holds a zero byte: built from the bare literal, the
    // string would stop after "A". With it the two trailing spaces are counted too, so the exports
    // can show that those are trimmed while the control bytes stay.
    e2e::cellLayout::putText(record, e2e::cellLayout::LastPerson,
                             std::string("A\0\x01\x7f\x80\xff  ", 8));
    return record;
}

// The tests that change a record mostly pick this one, since its fields other than the path, the
// cell number and the last person are empty or 0, so each expected line starts from a plain old
// value such as money 0.
std::string lefty() {
    std::string record = e2e::pathRecord(3, {2});
    e2e::cellLayout::putText(record, e2e::cellLayout::LastPerson, "LEFTY");
    return record;
}

// Three cells: the cell editor's full record (a guard ended by zero bytes), the mixed one, and
// LEFTY's.
std::string cells() {
    // A cell is known by its place in the file, so the order here gives the numbers 1, 2 and 3.
    // The full record comes first although its own cellNumber field holds 3; the CSV row
    // "1,3,BRUNO THE BRUTE" shows the two numbers side by side.
    return e2e::fullCellRecord() + mixedRecord() + lefty();
}

// The roster: RAZOR as the game writes an entry (numbers without quotes), and the same entry
// as a rewrite writes it back.
const std::string Razor = "\"RAZOR\",\"03-14-92\",100,1,0,0,0,0,20,\"SOLITARY\",\"TOM BAKER\"\r\n";
// Deleting any player writes the whole roster again, so RAZOR's bare 100 comes back as "100" even
// when another entry was the one deleted.
const std::string RazorRewritten =
    "\"RAZOR\",\"03-14-92\",\"100\",\"1\",\"0\",\"0\",\"0\",\"0\",\"20\",\"SOLITARY\",\"TOM "
    "BAKER\"\r\n";
// Every field is quoted already, so a rewrite gives back the same bytes and the deletion tests
// need no second form of this entry or of the next one.
const std::string Slick =
    "\"SLICK\",\"03-15-92\",\"137\",\"14\",\"50\",\"1\",\"1\",\"1\",\"19\",\"GENERAL\","
    "\"VINNIE\"\r\n";
// Byte 0x82 is é in code page 437. The outputs show it as the UTF-8 bytes C3 A9, and arguments
// that name this player must be given in UTF-8 as well.
const std::string Bob =
    "\"BOB \x82\",\"01-01-93\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"ROBERT\"\r\n";
// Constants in one source file are set up from top to bottom, so this must stay below its three
// parts; placed above them it would join strings that are not built yet.
const std::string Roster = Razor + Slick + Bob;

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further line feed, find gives npos and min turns that into the end of the
        // text, so an unfinished last line is kept. "a\nb" gives "a" and "b"; "a\n" gives just
        // "a", because at is then 2, the size, and the loop ends. An empty text gives no lines.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The folder with its data files, and a backup of each from an earlier run.
struct Game {
    TempFolder folder;
    // What the constructor wrote, kept as the state before the run. Nothing updates it, so tests
    // compare now() with it or build the expected files from it.
    Files files;
    // Both parts can be replaced: one test adds a cut-off record to the cells, another a roster
    // entry that cannot be written back.
    explicit Game(std::string cellBytes = cells(), std::string roster = Roster) {
        // The backups hold text that no run would produce, so a backup that was replaced, or one
        // that was wrongly left alone, shows up in a plain comparison of the maps.
        files = {{"ZELK.DAT", std::move(cellBytes)},
                 {"ZELK.DAT.bak", "an older ZELK.DAT"},
                 {"TAVOX.DAT", std::move(roster)},
                 {"TAVOX.DAT.bak", "an older TAVOX.DAT"}};
        for (const auto& [name, bytes] : files) folder.write(name, bytes);
    }
    // Reads back whatever names the folder lists, not just the four written, so a stray temporary
    // file or a deleted file makes the map differ as surely as a changed byte.
    Files now() const {
        Files found;
        for (const std::string& name : folder.names()) found[name] = folder.read(name);
        return found;
    }
    // Can be const because a run alters the files on disk and not this object; files therefore
    // still tells the state before the run.
    PipeResult run(std::vector<std::string> arguments, std::string_view input = "",
                   std::vector<std::string> environment = {}) const {
        e2e::RunOptions options;
        options.arguments = std::move(arguments);
        options.environment = std::move(environment);
        return e2e::runPiped(e2e::zelkonPath(), folder.path, input, options);
    }
};

// The files after a change of ZELK.DAT: its new bytes, and its old bytes as its backup.
Files changedCells(const Files& before, const std::string& cellBytes) {
    Files after = before;
    // The old bytes are taken from before and not from after, so the order of these two
    // assignments does not matter. The roster and its backup pass through untouched, which makes
    // the comparison fail if a cell command disturbs them.
    after["ZELK.DAT.bak"] = before.at("ZELK.DAT");
    after["ZELK.DAT"] = cellBytes;
    return after;
}

// Names 21 columns and ends in CRLF. The export test finds cell 2's row by the CRLF in front of
// it, so the line ends here and in the rows matter.
const std::string CsvHeader =
    "cell,cellNumber,lastPerson,path1,path2,path3,path4,weapon,guard,money,store,otherPerson1,"
    "otherPerson2,otherPerson3,bombInCell,bombOwner,prisonIndustry,industryOwner,guardCount,"
    "guardOwner,guardGang\r\n";

// Cell 2 as JSON: byte 0 as \u0000, 1 as ☺, 0x7F as ⌂, 0x80 as Ç, 0xFF as the no-break space,
// the trailing spaces gone.
const std::string Cell2Json =
    "{\"cell\":2,\"cellNumber\":2,\"lastPerson\":\"A\\u0000\xe2\x98\xba\xe2\x8c\x82\xc3\x87"
    "\xc2\xa0\",\"path1\":1,\"path2\":3,\"path3\":0,\"path4\":0,\"weapon\":0,\"guard\":\"\","
    "\"money\":0,\"store\":\"\",\"otherPerson1\":\"\",\"otherPerson2\":\"\",\"otherPerson3\":\"\","
    "\"bombInCell\":\"\",\"bombOwner\":\"\",\"prisonIndustry\":\"\",\"industryOwner\":\"\","
    "\"guardCount\":0,\"guardOwner\":\"\",\"guardGang\":0}\n";

// The zero bytes are added as separate strings, since a bare literal would end at the first one.
// The guard shows that just trailing spaces are trimmed: its 14 letters are followed by 16 zero
// bytes in the output. The literal is broken before CANTEEN because C and A are hex digits and
// would otherwise be read as part of the escape \xa5.
const std::string CellsCsv =
    CsvHeader + std::string("1,3,BRUNO THE BRUTE,12,13,0,-1,4,OFFICER KRUPKE") +
    std::string(16, '\0') +
    ",-250,\xe2\x99\xa5"
    "CANTEEN,SLICK WILLIE,,MOUSE,YES,MAD MAX,LAUNDRY,BIG SAL,5,ROCKY,2\r\n" +
    std::string("2,2,A") + '\0' +
    "\xe2\x98\xba\xe2\x8c\x82\xc3\x87\xc2\xa0,1,3,0,0,0,,0,,,,,,,,,0,,0\r\n" +
    "3,3,LEFTY,2,0,0,0,0,,0,,,,,,,,,0,,0\r\n";

// All roster fields are given as JSON texts, even RAZOR's numbers, which stand in the file without
// quotes; the player number, which is the entry's place counted from 1, is the one integer.
const std::string PlayersJson =
    "{\"player\":1,\"name\":\"RAZOR\",\"lastPlayed\":\"03-14-92\",\"field3\":\"100\",\"field4\":"
    "\"1\",\"field5\":\"0\",\"field6\":\"0\",\"field7\":\"0\",\"field8\":\"0\",\"field9\":\"20\","
    "\"field10\":\"SOLITARY\",\"realName\":\"TOM BAKER\"}\n"
    "{\"player\":2,\"name\":\"SLICK\",\"lastPlayed\":\"03-15-92\",\"field3\":\"137\",\"field4\":"
    "\"14\",\"field5\":\"50\",\"field6\":\"1\",\"field7\":\"1\",\"field8\":\"1\",\"field9\":\"19\","
    "\"field10\":\"GENERAL\",\"realName\":\"VINNIE\"}\n"
    "{\"player\":3,\"name\":\"BOB \xc3\xa9\",\"lastPlayed\":\"01-01-93\",\"field3\":\"1\","
    "\"field4\":\"2\",\"field5\":\"3\",\"field6\":\"4\",\"field7\":\"5\",\"field8\":\"6\","
    "\"field9\":\"7\",\"field10\":\"8\",\"realName\":\"ROBERT\"}\n";

// ---- export ----

TEST(Export, RowsOfTheCellsAndThePlayersAndWhatIsRefused) {
    // The third row cuts cell 2's line out of CellsCsv. The search stops at the CRLF before it and
    // + 2 steps over that; 44 is the line's length in bytes: 16 up to the no-break space, 26 for
    // the other fields and 2 for its own CRLF. A change to cell 2 in the fixture needs this number
    // counted again.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int exitCode;
    } rows[] = {
        {{"--export=cells", "--cell=2"}, Cell2Json, "", 0},
        {{"--export=cells", "--format=csv"}, CellsCsv, "", 0},
        {{"--format", "csv", "--export", "cells", "--cell", "2"},
         CsvHeader + CellsCsv.substr(CellsCsv.find("\r\n2,") + 2, 44),
         "",
         0},
        {{"--export=players"}, PlayersJson, "", 0},
        {{"--export=cells", "--cell=4"}, "", "zelkon: no cell 4: ZELK.DAT has 3 cells\n", 1},
        {{"--export=cells", "--cell=0"}, "", "zelkon: no cell 0: ZELK.DAT has 3 cells\n", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        // In a locale of another character set too: the output is UTF-8 whatever it is.
        for (const std::string locale : {"LC_ALL=C", "LC_ALL=en_US.ISO-8859-1"}) {
            // A new folder for each locale, so that a file changed or left by one run cannot
            // affect the next.
            const Game game;
            const PipeResult r = game.run(row.arguments, "", {locale});
            EXPECT_EQ(r.out, row.out);
            EXPECT_EQ(r.err, row.err);
            EXPECT_EQ(r.exitCode, row.exitCode);
            // Compared inside EXPECT_TRUE, so a failure reports false and does not print the
            // binary contents of the files.
            EXPECT_TRUE(game.now() == game.files);
        }
    }
    // The cells of the file and the first 100 bytes of a fourth record: three rows.
    const Game partial(cells() + e2e::personRecord(4).substr(0, 100));
    // 100 bytes are less than one record, so the tail is not counted as a cell: the output must
    // equal that of the whole three-cell file, with exit status 0 and no fourth row.
    const PipeResult r = partial.run({"--export=cells", "--format=csv"});
    EXPECT_EQ(r.out, CellsCsv);
    EXPECT_EQ(r.exitCode, 0);
}

// A command finds the data file missing: refused, and the file is not created.
TEST(Export, AMissingFileIsRefusedAndNeverCreated) {
    const struct {
        std::vector<std::string> arguments;
        std::string missing;
    } rows[] = {
        {{"--export=cells"}, "ZELK.DAT"},
        {{"--export=players"}, "TAVOX.DAT"},
        {{"--set=1", "money=1"}, "ZELK.DAT"},
        {{"--import=-"}, "ZELK.DAT"},
        {{"--delete-player=1", "--expect-name=RAZOR"}, "TAVOX.DAT"},
        {{"--find=BOB"}, "TAVOX.DAT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Game game;
        // The backup of the missing file stays in the folder, so the comparison below also shows
        // that the command did not restore the data file from it.
        ASSERT_EQ(unlink(game.folder.file(row.missing).c_str()), 0);
        Files before = game.files;
        before.erase(row.missing);
        // --import=- is the one row that names standard input. It gets a valid row there, so that
        // the missing file and not an empty or bad input is what it must complain about.
        const PipeResult r = game.run(row.arguments, "{\"cell\":1}\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // The message matters most for --find, which also exits with status 1 when nothing
        // matches; the text on standard error tells the two outcomes apart.
        EXPECT_EQ(r.err, "zelkon: " + row.missing + ": no such file\n");
        EXPECT_TRUE(game.now() == before);
    }
}

// An export imported back, in either format, from a file or from standard input, changes
// nothing: no line, no backup, not even the file's time.
TEST(Import, AnExportImportedBackChangesNothing) {
    for (const std::string format : {"jsonl", "csv"}) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(format + (fromFile ? " from a file" : " from standard input"));
            const Game game;
            const PipeResult exported = game.run({"--export=cells", "--format=" + format});
            ASSERT_EQ(exported.exitCode, 0) << exported.err;
            struct stat before {};
            ASSERT_EQ(stat(game.folder.file("ZELK.DAT").c_str(), &before), 0);
            // The exported rows go into a folder of their own, because now() would report a file
            // placed beside the game's data as a difference.
            TempFolder elsewhere;
            elsewhere.write("rows", exported.out);
            const PipeResult r =
                fromFile ? game.run({"--import=" + elsewhere.file("rows"), "--format=" + format})
                         : game.run({"--import=-", "--format=" + format}, exported.out);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            // Also shows that ZELK.DAT.bak still holds its older text, so no new backup was made
            // for an import that had nothing to change.
            EXPECT_TRUE(game.now() == game.files);
            struct stat after {};
            ASSERT_EQ(stat(game.folder.file("ZELK.DAT").c_str(), &after), 0);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            // Rewriting the same bytes would pass the comparison of contents and show up just in
            // the file's time. The nanoseconds are needed because the whole run can fall within
            // one second.
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
}

// ---- changes ----

// The fixture's cells with cell n's record changed by `change`.
std::string cellsWith(int n, void (*change)(std::string&)) {
    // Cells count from 1, so n = 3 starts at 2 * RecordSize, which is byte 626 with records of 313
    // bytes. The fixture holds three cells, so n must be from 1 to 3. As change is a plain
    // function pointer, a lambda passed here cannot capture anything.
    std::string record = cells().substr((n - 1) * e2e::RecordSize, e2e::RecordSize);
    change(record);
    return e2e::withRecord(cells(), n, record);
}

TEST(Set, ChangesTheNamedFieldsOfOneCellAndSaysWhat) {
    using namespace e2e::cellLayout;
    // The empty bomb text is written here as the command line gives it. It equals the spaces the
    // record already holds, so it changes no byte and has no line in the expected output.
    const std::string changed = cellsWith(3, [](std::string& r) {
        putInteger(r, Money, 120);
        putText(r, LastPerson, "BOB \x82");
        putText(r, BombInCell, "");
    });
    const std::string lines =
        "cell 3 lastPerson: \"LEFTY\" -> \"BOB \xc3\xa9\"\n"
        "cell 3 money: 0 -> 120\n";
    // The dry run must print the same lines as the real change and leave both ZELK.DAT and its
    // backup alone. The last row sets values the cell already holds, which counts as no change: no
    // output, no new backup, still exit status 0.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        std::string cellBytes;  // what ZELK.DAT holds after; empty: as before, nothing kept
    } rows[] = {
        // Given in any order; the lines in the record's; the bomb's spaces already were.
        {{"--set=3", "money=120", "bombInCell=", "lastPerson=BOB \xc3\xa9"}, lines, changed},
        {{"--set", "3", "--dry-run", "money=120", "lastPerson=BOB \xc3\xa9"}, lines, ""},
        {{"--set=3", "money=0", "lastPerson=LEFTY", "store="}, "", ""},  // values it holds
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Game game;
        const PipeResult r = game.run(row.arguments);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, row.out);
        // An empty cellBytes means that nothing changed, so a row of this table cannot be used to
        // expect a ZELK.DAT of zero bytes.
        EXPECT_TRUE(game.now() ==
                    (row.cellBytes.empty() ? game.files : changedCells(game.files, row.cellBytes)));
    }
}

// Every value is checked before anything is written, and a refused one writes nothing and
// keeps nothing; a wrong command line the same, with exit status 2.
TEST(Set, RefusalsWriteNothing) {
    // Status 1 is for a value or cell that the fields or the file cannot take, status 2 for a
    // command line of the wrong shape: --set=0 is a number and gives 1, --set=x is none and gives
    // 2. In the second row store=A is valid and comes first, yet must not be written once money
    // fails. The byte in the code page message counts from 1: "10 " takes three bytes, so the euro
    // sign starts at byte 4.
    const struct {
        std::vector<std::string> arguments;
        std::string err;  // after "zelkon: "
        int exitCode;
    } rows[] = {
        {{"--set=1", "mony=5"}, "no field \"mony\" in a cell", 1},
        {{"--set=1", "store=A", "money=32768"}, "money: 32768 is not from -32768 to 32767", 1},
        {{"--set=1", "money=12X"},
         "money: \"12X\" is not a whole number (an optional sign and digits)",
         1},
        {{"--set=1", "bombInCell=ABCDEF"}, "bombInCell: 6 characters, and the field holds 5", 1},
        {{"--set=1", "guard=10 \xe2\x82\xac"},
         "guard: code page 437 has no U+20AC (at byte 4 of the value)",
         1},
        {{"--set=0", "money=1"}, "no cell 0: ZELK.DAT has 3 cells", 1},
        {{"--set=4", "money=1"}, "no cell 4: ZELK.DAT has 3 cells", 1},
        {{"--set=x", "money=1"}, "'--set' needs a cell number, not 'x'; try 'zelkon --help'", 2},
        {{"--set=1"}, "'--set' needs FIELD=VALUE; try 'zelkon --help'", 2},
        {{"--set=1", "money"}, "not FIELD=VALUE: \"money\"; try 'zelkon --help'", 2},
        {{"--set=1", "money=1", "--charset=CP437"},
         "unexpected second argument '--charset=CP437'; try 'zelkon --help'",
         2},
        {{"--set=1", "money=1", "--export=cells"},
         "unexpected second argument '--export=cells'; try 'zelkon --help'",
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Game game;
        const PipeResult r = game.run(row.arguments);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zelkon: " + row.err + "\n");
        EXPECT_TRUE(game.now() == game.files);
    }
}

// A lock that another program holds for the whole wait: exit status 75, nothing written.
TEST(Set, ALockHeldElsewhereGivesSeventyFive) {
    const Game game;
    // The lock lasts until this object goes out of scope at the end of the test, so it outlives
    // the command's wait, and the test takes at least that long. Being declared after game, it is
    // also destroyed before the folder.
    const e2e::HeldLock held(game.folder, "ZELK.DAT");
    const PipeResult r = game.run({"--set=1", "money=5"});
    EXPECT_EQ(r.exitCode, 75);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zelkon: ZELK.DAT stayed locked by another program for 5 seconds; nothing was "
              "done\n");
    EXPECT_TRUE(game.now() == game.files);
}

TEST(Import, ChecksEveryRowFirstThenWritesWhatDiffers) {
    using namespace e2e::cellLayout;
    // Cell 3 comes before cell 1, and money before guard, so that the expected lines can tell the
    // two orders apart: cells are reported in the order of the input, the fields of a cell in the
    // order of the record.
    const std::string good =
        "{\"cell\":3,\"money\":7,\"guard\":\"X\"}\n"
        "{\"cell\":1,\"cellNumber\":1,\"path4\":-1}\n";  // path4 is -1 already
    // The inner call changes cell 3 and withRecord then puts a new cell 1 into that result, so
    // both changes are in one file image. Cell 1 is built from the full record by a lambda called
    // on the spot.
    const std::string changed = e2e::withRecord(cellsWith(3,
                                                          [](std::string& r) {
                                                              putInteger(r, Money, 7);
                                                              putText(r, Guard, "X");
                                                          }),
                                                1, [] {
                                                    std::string r = e2e::fullCellRecord();
                                                    putInteger(r, CellNumber, 1);
                                                    return r;
                                                }());
    // path4 was given the value it already has, so it gets no line although its row changes
    // another field.
    const std::string lines =
        "cell 3 guard: \"\" -> \"X\"\n"
        "cell 3 money: 0 -> 7\n"
        "cell 1 cellNumber: 3 -> 1\n";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        std::string err;
        int exitCode;
        std::string cellBytes;  // empty: unchanged, nothing kept
    } rows[] = {
        {{"--import=-"}, good, lines, "", 0, changed},
        {{"--import=-", "--dry-run"}, good, lines, "", 0, ""},
        {{"--import=-", "--format=csv"},
         "money,cell\r\n7,3\r\n",
         "cell 3 money: 0 -> 7\n",
         "",
         0,
         cellsWith(3, [](std::string& r) { putInteger(r, Money, 7); })},
        // One bad row among good ones: nothing at all is written.
        {{"--import=-"},
         good + "{\"cell\":2,\"money\":\"12O\"}\n",
         "",
         "zelkon: standard input: line 3: money: a number field takes a JSON integer, not a "
         "text\n",
         1,
         ""},
        {{"--import=-"},
         good + "{\"cell\":4}\n",
         "",
         "zelkon: standard input: line 3: no cell 4: ZELK.DAT has 3 cells\n",
         1,
         ""},
        {{"--import=-"},
         good + "{\"cell\":3}\n",
         "",
         "zelkon: standard input: line 3: cell 3 given twice (first on line 1)\n",
         1,
         ""},
        {{"--import=-", "--format=csv"},
         "cell,money,mony\r\n3,1,2\r\n",
         "",
         "zelkon: standard input: line 2: unknown key \"mony\"\n",
         1,
         ""},
        {{"--import=nowhere.jsonl"}, "", "", "zelkon: nowhere.jsonl: no such file\n", 1, ""},
        {{"--import=-", "--format=xml"},
         "",
         "",
         "zelkon: '--format' takes jsonl or csv, not 'xml'; try 'zelkon --help'\n",
         2,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments) + " " + row.input);
        const Game game;
        const PipeResult r = game.run(row.arguments, row.input);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_TRUE(game.now() ==
                    (row.cellBytes.empty() ? game.files : changedCells(game.files, row.cellBytes)));
    }
}

// A CSV export edited as a spreadsheet writes it back (a byte order mark, CRLF, the columns
// that were not changed left as they were): only the edited field changes.
TEST(Import, ACsvRoundTripThroughASpreadsheet) {
    const Game game;
    const PipeResult exported = game.run({"--export=cells", "--format=csv"});
    // The three bytes EF BB BF are the UTF-8 byte order mark. Taken as part of the header they
    // would spoil the name of its first column, cell, which the import needs to find the records.
    std::string edited = "\xef\xbb\xbf" + exported.out;
    // LEFTY occurs once in the export, in cell 3. The new value holds a comma, so it has to be
    // quoted to remain one field; the quotes belong to the CSV and must not reach the record, as
    // the expected bytes below show.
    edited.replace(edited.find("LEFTY"), 5, "\"LEFTY, JR\"");
    const PipeResult r = game.run({"--import=-", "--format=csv"}, edited);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A single line means that cells 1 and 2 came back byte for byte, including their zero bytes
    // and the trailing spaces that the export had left out.
    EXPECT_EQ(r.out, "cell 3 lastPerson: \"LEFTY\" -> \"LEFTY, JR\"\n");
    EXPECT_TRUE(game.now() == changedCells(game.files, cellsWith(3, [](std::string& rec) {
                                               e2e::cellLayout::putText(
                                                   rec, e2e::cellLayout::LastPerson, "LEFTY, JR");
                                           })));
}

// ---- players ----

TEST(DeletePlayer, OnlyTheNamedPlayerByThePlayerEditorsRules) {
    const struct {
        std::vector<std::string> arguments;
        std::string roster;  // TAVOX.DAT before
        std::string out;
        std::string err;
        int exitCode;
        std::string after;  // empty: unchanged, nothing kept
    } rows[] = {
        {{"--delete-player=2", "--expect-name=SLICK"},
         Roster,
         "deleted player 2 \"SLICK\"\n",
         "",
         0,
         RazorRewritten + Bob},
        {{"--delete-player=3", "--expect-name=BOB \xc3\xa9"},
         Roster,
         "deleted player 3 \"BOB \xc3\xa9\"\n",
         "",
         0,
         RazorRewritten + Slick},
        {{"--delete-player=2", "--expect-name=slick"},
         Roster,
         "",
         "zelkon: player 2 is \"SLICK\", not \"slick\"; nothing was deleted\n",
         1,
         ""},
        {{"--delete-player=3", "--expect-name=BOB"},
         Roster,
         "",
         "zelkon: player 3 is \"BOB \\u00e9\", not \"BOB\"; nothing was deleted\n",
         1,
         ""},
        {{"--delete-player=4", "--expect-name=X"},
         Roster,
         "",
         "zelkon: no player 4: TAVOX.DAT has 3 players\n",
         1,
         ""},
        {{"--delete-player=1", "--expect-name=RAZOR"},
         Roster + "O\"NEIL,2,3,4,5,6,7,8,9,10,11\r\n",
         "",
         "zelkon: entry 4 of TAVOX.DAT holds a double quote (\") in a field, which the file "
         "cannot carry; nothing was deleted\n",
         1,
         ""},
        {{"--delete-player=1"},
         Roster,
         "",
         "zelkon: '--delete-player' needs --expect-name=NAME; try 'zelkon --help'\n",
         2,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Game game(cells(), row.roster);
        const PipeResult r = game.run(row.arguments);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        Files expected = game.files;
        if (!row.after.empty()) {
            // The backup must be the roster as it was before the run, with RAZOR's numbers still
            // bare, while the new file has them quoted.
            expected["TAVOX.DAT.bak"] = row.roster;
            expected["TAVOX.DAT"] = row.after;
        }
        EXPECT_TRUE(game.now() == expected);
    }
}

TEST(Find, EveryTextFieldThatHoldsTheTextOrExitStatusOne) {
    // Letter case is ignored, so "ob" finds both BOB and ROBERT. Matches in the cells are listed
    // before those in the roster, and each field that matches has its own line, so one player can
    // appear twice.
    const struct {
        std::string text;
        std::string out;
        int exitCode;
    } rows[] = {
        {"ob",
         "{\"player\":3,\"field\":\"name\",\"value\":\"BOB \xc3\xa9\"}\n"
         "{\"player\":3,\"field\":\"realName\",\"value\":\"ROBERT\"}\n",
         0},
        {"sl",
         "{\"cell\":1,\"field\":\"otherPerson1\",\"value\":\"SLICK WILLIE\"}\n"
         "{\"player\":2,\"field\":\"name\",\"value\":\"SLICK\"}\n",
         0},
        {"\xc3\xa9", "{\"player\":3,\"field\":\"name\",\"value\":\"BOB \xc3\xa9\"}\n", 0},
        {"NOBODY", "", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const Game game;
        const PipeResult r = game.run({"--find=" + row.text});
        EXPECT_EQ(r.out, row.out);
        // Finding nothing is told by exit status 1 alone; a message here would be taken for a real
        // failure such as a missing file.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_TRUE(game.now() == game.files);
    }
}

TEST(ScriptedCommands, WrongCommandLinesExitTwo) {
    // The folder is a complete, valid game, so the command line is the one thing that can cause
    // these refusals. Options that are valid in one command are refused in another: --cell with
    // players, --dry-run without a change to preview.
    const struct {
        std::vector<std::string> arguments;
        std::string err;  // before "; try 'zelkon --help'"
    } rows[] = {
        {{"--export=cell"}, "'--export' takes cells or players, not 'cell'"},
        {{"--export"}, "'--export' needs cells or players"},
        {{"--export=players", "--cell=1"}, "'--cell' goes only with --export=cells"},
        {{"--export=cells", "--cell=one"}, "'--cell' needs a cell number, not 'one'"},
        {{"--export=cells", "--charset", "CP437"}, "unexpected second argument '--charset'"},
        {{"--find="}, "'--find' needs a text to find"},
        {{"--find=a", "--find=b"}, "unexpected second argument '--find=b'"},
        {{"--dry-run"}, "'--dry-run' goes only with --set or --import"},
        {{"--delete-player=x", "--expect-name=X"},
         "'--delete-player' needs a player number, not 'x'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Game game;
        const PipeResult r = game.run(row.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zelkon: " + row.err + "; try 'zelkon --help'\n");
        EXPECT_TRUE(game.now() == game.files);
    }
}

// A reader that goes away ends an export by SIGPIPE, without a word.
TEST(ScriptedCommands, AClosedPipeEndsAnExportBySigpipe) {
    std::string many;
    for (int n = 1; n <= 1000; ++n) many += e2e::personRecord(n);
    const Game game(many);
    e2e::RunOptions options;
    options.arguments = {"--export=cells"};
    options.inChild = [] {
        // An ignored signal stays ignored in the program that is started next. The program must
        // therefore put the default action back itself to be ended by SIGPIPE; otherwise its
        // writes would just fail with an error.
        signal(SIGPIPE, SIG_IGN);
        int pipeEnds[2];
        // Status 98 keeps a failed set-up of the pipe from being mistaken for a result of the
        // program.
        if (pipe(pipeEnds) != 0) _exit(98);
        // With the read end closed before the program starts, its first write already meets a pipe
        // without a reader, so the result does not depend on timing or on how much the pipe can
        // hold.
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
    };
    const PipeResult r = e2e::runPiped(e2e::zelkonPath(), game.folder.path, "", options);
    // A death by signal is given as 128 plus its number, as a shell does: 141 for SIGPIPE, which
    // is 13.
    EXPECT_EQ(r.exitCode, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(game.now() == game.files);
}

// On a terminal a command writes its data and nothing else: no escape sequence, the terminal's
// settings left alone.
TEST(ScriptedCommands, OnATerminalOnlyTheData) {
    const Game game;
    e2e::RunOptions options;
    options.arguments = {"--find=lefty"};
    e2e::TerminalSession session(e2e::zelkonPath(), game.folder.path, options);
    EXPECT_EQ(session.waitExit(), 0);
    // The program writes a bare line feed and the terminal turns it into CR LF, which is its usual
    // setting. The exact comparison would fail on any escape sequence before or after the data.
    EXPECT_EQ(session.output(), "{\"cell\":3,\"field\":\"lastPerson\",\"value\":\"LEFTY\"}\r\n");
}

// ---- the manual pages' and the README's examples, on the sample folder ----

std::string folderOf(const std::string& path) {
    // "/a/b/zelkon" gives "/a/b". Without a slash rfind gives npos and the whole text is returned.
    return path.substr(0, path.rfind('/'));
}

// Runs a shell command line in `folder` with both programs on the PATH, as an operator would.
PipeResult runShell(const std::string& folder, const std::string& commands) {
    e2e::RunOptions options;
    // The two folders go in front of the existing PATH, so the programs under test are found
    // before installed ones of the same name, while jq, sed and the like are still found.
    options.arguments = {"-c", "PATH=" + folderOf(e2e::zelkonPath()) + ":" +
                                   folderOf(e2e::zelkfixPath()) + ":$PATH; " + commands};
    return e2e::runPiped("/bin/sh", folder, "", options);
}

TEST(ManualExamples, CommandsForScripts) {
    // The commands delete the files they create, set.log and cells.csv, because the folder is
    // compared name by name afterwards. The CSV example expects its line twice, once from the dry
    // run and once from the import. The cron line prints only when the check fails, so a healthy
    // folder gives no output.
    const struct {
        std::string name;
        std::string commands;
        std::string out;
        std::vector<std::string> changed;  // files changed, each kept as NAME.bak
    } cases[] = {
        // Twenty runs: the backup is the file before the last one.
        {"a shell loop of --set, and --export | jq",
         "for cell in $(seq 1 20); do\n"
         "    zelkon --set=$cell guard=KRUPKE money=100 || break\n"
         "done > set.log &&\n"
         "grep -c ' guard: .* -> \"KRUPKE\"$' set.log && rm set.log &&\n"
         "zelkon --export=cells | jq -c 'select(.cell <= 20) | [.guard, .money]' | uniq -c &&\n"
         "zelkon --export=cells | jq -r 'select(.money != 0) | \"\\(.cell) \\(.money)\"' | "
         "head -2",
         "20\n     20 [\"KRUPKE\",100]\n1 100\n2 100\n",
         {}},
        {"a CSV round trip through a spreadsheet",
         "zelkon --export=cells --format=csv > cells.csv &&\n"
         "sed -i 's/^3,3,LEFTY,/3,3,LEFTY JR,/' cells.csv &&\n"
         "zelkon --import=cells.csv --format=csv --dry-run &&\n"
         "zelkon --import=cells.csv --format=csv && rm cells.csv",
         "cell 3 lastPerson: \"LEFTY\" -> \"LEFTY JR\"\n"
         "cell 3 lastPerson: \"LEFTY\" -> \"LEFTY JR\"\n",
         {"ZELK.DAT"}},
        {"a deletion from a script",
         "zelkon --delete-player=2 --expect-name='SLICK VINNIE'",
         "deleted player 2 \"SLICK VINNIE\"\n",
         {"TAVOX.DAT"}},
        {"the cron line of the JSON report, a healthy folder",
         "cd . && out=$(zelkfix --check --format=json) || echo \"$out\" | jq -r '.defects[]'",
         "",
         {}},
        {"the first repair's line",
         "zelkfix --check --format=json | jq -r '.repairs[0]'",
         "repair 1 (clear 500 cells): 4 cells hold other persons: 1, 42, 137, 250\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string sample = folder.file("sample");
        ASSERT_EQ(std::system((e2e::samplePath() + " " + sample).c_str()), 0);
        Files before;
        for (const std::string& name : e2e::namesIn(sample))
            before[name] = folder.read("sample/" + name);
        const PipeResult r = runShell(sample, c.commands);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
        Files after;
        for (const std::string& name : e2e::namesIn(sample))
            after[name] = folder.read("sample/" + name);
        // The loop lists no changed files, because twenty runs leave the state after the
        // nineteenth as the backup and not the original bytes that the comparison below expects.
        // It is checked more loosely: one more file, and ZELK.DAT different.
        if (c.name.starts_with("a shell loop")) {
            EXPECT_EQ(after.size(), before.size() + 1);  // and ZELK.DAT.bak
            EXPECT_NE(after["ZELK.DAT"], before["ZELK.DAT"]);
            continue;
        }
        Files expected = before;
        for (const std::string& name : c.changed) {
            expected[name + ".bak"] = before.at(name);
            // The new bytes are taken from the run itself, so this comparison proves the backup
            // and the untouched files; what was changed is judged by the printed output and by the
            // inequality below.
            expected[name] = after[name];
            EXPECT_NE(after[name], before.at(name)) << name;
        }
        EXPECT_TRUE(after == expected);
    }
    // The cron line of the JSON report names the defects, one a line.
    TempFolder folder;
    const std::string sample = folder.file("sample");
    ASSERT_EQ(std::system((e2e::samplePath() + " " + sample).c_str()), 0);
    // One missing file makes the check fail, so the part after || runs. The shell then exits with
    // the status of jq, which is why 0 is expected below although zelkfix reported a defect.
    ASSERT_EQ(unlink((sample + "/MAIL.TXT").c_str()), 0);
    const PipeResult r = runShell(
        sample,
        "cd . && out=$(zelkfix --check --format=json) || echo \"$out\" | jq -r '.defects[]'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "MAIL.TXT missing\n");
}

// ---- zelkfix --check --format=json ----

TEST(CheckJson, OneObjectThatAgreesWithTheExitStatus) {
    const struct {
        std::string name;
        bool withMail;
        int exitCode;
    } rows[] = {{"a healthy folder", true, 0}, {"MAIL.TXT missing", false, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        std::string block;
        // Each cell leads to the next and the last back to the first: 1 gives 2, 499 gives 500,
        // and 500 gives 500 % 500 + 1 = 1. Every path thus names a cell that exists, and the cells
        // add no defect of their own.
        for (int n = 1; n <= 500; ++n) block += e2e::pathRecord(n, {n % 500 + 1});
        folder.write("ZELK.DAT", block);
        folder.write("TAVOX.DAT", Roster);
        folder.write("ZELK.TXT", e2e::OldNews);
        if (row.withMail) folder.write("MAIL.TXT", e2e::OldMail);
        e2e::RunOptions options;
        options.arguments = {"--check", "--format=json"};
        options.environment = {"LC_ALL=en_US.ISO-8859-1"};
        const PipeResult r = e2e::runPiped(e2e::zelkfixPath(), folder.path, "", options);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.err, "");
        // The ordered type keeps the keys as they stand in the text, whereas the plain json type
        // would sort them and make the check of their order below meaningless. Output that is not
        // one valid JSON value makes parse throw, which fails the test.
        const nlohmann::ordered_json report = nlohmann::ordered_json::parse(r.out);
        std::vector<std::string> keys;
        for (const auto& [key, value] : report.items()) keys.push_back(key);
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"healthy", "defects", "notes", "repairs", "backups"}));
        EXPECT_EQ(report["healthy"], row.exitCode == 0);
        EXPECT_EQ(report["defects"].size(), row.exitCode == 0 ? 0u : 1u);
        EXPECT_EQ(report["repairs"].size(), 4u);
        EXPECT_EQ(report["backups"].size(), 4u);
        if (!row.withMail) {
            EXPECT_EQ(report["defects"][0], "MAIL.TXT missing");
        }
        // The text report's sentences, each in one place.
        options.arguments = {"--check"};
        const PipeResult text = e2e::runPiped(e2e::zelkfixPath(), folder.path, "", options);
        EXPECT_EQ(text.exitCode, r.exitCode);
        std::vector<std::string> a;
        for (const std::string list : {"notes", "repairs", "backups"})
            for (const auto& line : report[list]) a.push_back(line.get<std::string>());
        std::vector<std::string> b = linesOf(text.out);
        // The text report has a "defects: " line of its own form, which no entry of the three
        // lists matches, so it is taken out before comparing. The assertion must come before the
        // erase, since erasing at the end of a vector is undefined.
        const auto defects = std::ranges::find_if(
            b, [](const std::string& line) { return line.starts_with("defects: "); });
        ASSERT_NE(defects, b.end());
        b.erase(defects);
        // Sorting both sides leaves the order of the sentences out of the comparison but still
        // counts them, so a sentence that is missing, added or given twice in one report makes the
        // test fail.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

}  // namespace
