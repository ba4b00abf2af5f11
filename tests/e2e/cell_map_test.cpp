// zelkfix --map run on game folders through pipes: the graph on standard output read by the
// strict DOT reader and by Graphviz itself (skipped where Graphviz is not installed), the
// notes that --check gives for the same block, fatal errors on standard error, and a folder
// that is exactly as it was afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"
#include "tests/unit/dot_checker.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

// One entry of eleven quoted fields, ended by CR LF; it is the "TAVOX.DAT: 1 entry" that the
// --check report expects.
const std::string Roster =
    "\"RAZOR\",\"03-14-92\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"JO\"\r\n";

// A folder with the fixture's eight cells and healthy news, mail and roster.
void writeFixtureGame(const TempFolder& folder) {
    // The eight records make 2,504 bytes in the --check report, so a record is 313 bytes.
    folder.write("ZELK.DAT", pathFixture());
    // News and mail that hold only their headings count as healthy, so the --check test finds
    // "defects: none" until it empties ZELK.TXT itself.
    folder.write("ZELK.TXT", ResetNews);
    folder.write("MAIL.TXT", ResetMail);
    folder.write("TAVOX.DAT", Roster);
}

// Every entry of the folder with its bytes and modification time, to compare after a run.
struct Entry {
    std::string name;
    std::string bytes;
    long modified;
    // Compares member by member, so two vectors of entries are equal only when names, bytes and
    // times agree in the same order.
    friend bool operator==(const Entry&, const Entry&) = default;
};
// Take it once the folder is fully set up and again after the run. A file created, removed,
// rewritten or renamed in between makes the two lists differ. lstat describes a link itself, not
// its target, and the zeroed st gives time 0 should the call fail.
std::vector<Entry> entriesOf(const TempFolder& folder) {
    std::vector<Entry> entries;
    for (const std::string& name : folder.names()) {
        struct stat st {};
        lstat(folder.file(name).c_str(), &st);
        entries.push_back({name, folder.read(name), static_cast<long>(st.st_mtime)});
    }
    return entries;
}

// Runs with no input. The arguments in options are overwritten, so a caller can pass other
// settings, such as inChild, but a test that needs --map=CELL calls runPiped itself.
PipeResult runMap(const std::string& folder, RunOptions options = {}) {
    options.arguments = {"--map"};
    return runPiped(zelkfixPath(), folder, "", options);
}

// Splits at each line feed and marks a last piece that has none, so output cut short cannot equal
// the expected lines: "a\nb" gives "a" and "b<no line end>", "a\n" gives just "a", and empty text
// gives no lines.
Lines linesOf(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

// The program of that name on PATH, or "".
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The last folder has no colon after it: find gives npos, min cuts that to the size, and start
    // then passes the size and ends the loop. For "/usr/bin:/bin" (13 characters) end is 8, then
    // 13, and start goes 0, 9, 14.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        // The first match wins, as in a shell's search of PATH.
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

constexpr const char* NoGraphviz =
    "Graphviz is not installed (Debian: apt-get install graphviz), so it does not read the "
    "map here; the strict DOT reader still does";

TEST(CellMap, TheFixtureOnStandardOutputAndTheFolderAsItWas) {
    TempFolder folder;
    writeFixtureGame(folder);
    const std::vector<Entry> before = entriesOf(folder);
    const PipeResult r = runMap(folder.path);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // the guard's escape byte as its glyph
    const dotcheck::Reading reading = dotcheck::readDot(r.out);
    ASSERT_TRUE(reading.ok) << reading.error << "\n" << r.out;
    const dotcheck::Graph& g = reading.graph;
    for (int cell = 1; cell <= 8; ++cell) EXPECT_EQ(g.nodes.count(std::to_string(cell)), 1u);
    // The double outline marks cell 5, which no other cell leads to. A missing node or attribute
    // makes at() throw, which also fails the test.
    EXPECT_EQ(g.nodes.at("5").at("peripheries"), "2");
    // 9999 is no record of the file: the node exists because a path of cell 3 names it, and it is
    // red because it lies outside cells 1 to 500.
    EXPECT_EQ(g.nodes.at("9999").at("fillcolor"), "red");
    // The guard field holds a quote, a backslash and an escape sequence that would clear a
    // terminal's screen, so this one tooltip covers both the DOT escaping and the change of the
    // control byte into a glyph.
    EXPECT_EQ(dotcheck::unescaped(g.nodes.at("7").at("tooltip")),
              "CELL 7\nPATH(S): 6, 8, 0, 0\nGUARD: O\"NEIL \\ ←[2J\nCELL BLOCK NUMBER: 7");
    EXPECT_EQ(entriesOf(folder), before);
}

TEST(CellMap, GraphvizReadsTheFixture) {
    const std::string dot = onPath("dot");
    const std::string gvpr = onPath("gvpr");
    // Both programs are needed: dot rewrites the map in canonical form and gvpr then queries that
    // text.
    if (dot.empty() || gvpr.empty()) GTEST_SKIP() << NoGraphviz;
    TempFolder folder;
    writeFixtureGame(folder);
    const PipeResult map = runMap(folder.path);
    ASSERT_EQ(map.exitCode, 0);

    RunOptions canonical;
    canonical.arguments = {"-Tcanon"};
    const PipeResult canon = runPiped(dot, folder.path, map.out, canonical);
    EXPECT_EQ(canon.exitCode, 0);
    EXPECT_EQ(canon.err, "");  // not a warning
    // Graphviz's own reading of the canonical graph: each node of the block with its outline,
    // fill and tooltip (as Graphviz keeps it: \n still an escape), each edge with its
    // direction and colour.
    RunOptions listing;
    // A node prints as name, shape, penwidth, peripheries, fillcolor and tooltip with one blank
    // between, so an unset attribute shows as an extra blank: "4 box 3   CELL 4" has a penwidth
    // but no peripheries or fill, and "5 box  2  CELL 5" has only peripheries. The legend is left
    // out because it is no cell.
    listing.arguments = {
        "N [$.name != \"legend\"] { printf(\"%s %s %s %s %s %s\\n\", $.name, $.shape, $.penwidth, "
        "$.peripheries, $.fillcolor, $.tooltip); }\n"
        "E { printf(\"%s -> %s %s %s\\n\", $.tail.name, $.head.name, $.dir, $.color); }"};
    const PipeResult listed = runPiped(gvpr, folder.path, canon.out, listing);
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, "");
    Lines lines = linesOf(listed.out);
    // Sorted by bytes, so the test does not depend on the order in which gvpr visits the graph;
    // "-3" comes before the digits, and "1 -> 2" before "1 box".
    std::sort(lines.begin(), lines.end());
    // The value is still escaped here: the guard's single backslash appears as four, and each line
    // end as a backslash and an n.
    const std::string Cell7 = std::string("7 box   lightskyblue CELL 7\\nPATH(S): 6, 8, 0, 0") +
                              "\\nGUARD: O\"NEIL \\\\\\\\ ←[2J\\nCELL BLOCK NUMBER: 7";
    // Paths that run both ways become one edge with dir none: cell 1 lists 2 and cell 2 lists 1,
    // giving "1 -> 2 none". A one-way path is blue, one to a cell outside the game red, and one
    // back to its own cell purple. The zeros in a path list draw nothing.
    EXPECT_EQ(lines, (Lines{
                         "-3 box   red -3: no cell (the game's cells are 1 to 500)",
                         "1 -> 2 none ",
                         "1 box    CELL 1\\nPATH(S): 2, 0, 0, 0\\nCELL BLOCK NUMBER: 1",
                         "2 -> 3  blue",
                         "2 box    CELL 2\\nPATH(S): 1, 3, 0, 0\\nCELL BLOCK NUMBER: 2",
                         "3 -> -3  red",
                         "3 -> 4  blue",
                         "3 -> 9999  red",
                         "3 box    CELL 3\\nPATH(S): 9999, -3, 4, 0\\nCELL BLOCK NUMBER: 3",
                         "4 box 3   CELL 4\\nCELL BLOCK NUMBER: 4",
                         "5 -> 1  blue",
                         "5 box  2  CELL 5\\nPATH(S): 1, 0, 0, 0\\nCELL BLOCK NUMBER: 5",
                         "6 -> 6  purple",
                         "6 -> 7 none ",
                         "6 box    CELL 6\\nPATH(S): 6, 7, 0, 0\\nCELL BLOCK NUMBER: 6",
                         "7 -> 8 none ",
                         Cell7,
                         "8 box    CELL 8\\nPATH(S): 7, 0, 0, 0\\nCELL BLOCK NUMBER: 8",
                         "9999 box   red 9999: no cell (the game's cells are 1 to 500)",
                     }));
}

// A picture's tooltips show a field's bytes as they are: no name of Graphviz's own in place of
// \N, \G or \L, no line end for \n, an entity's text as it is.
TEST(CellMap, GraphvizShowsTheFieldsBytesAsTheyAreInThePicture) {
    const std::string sfdp = onPath("sfdp");
    if (sfdp.empty()) GTEST_SKIP() << NoGraphviz;
    TempFolder folder;
    std::string record = pathRecord(1, {});
    // Each pair here is a backslash and a letter in the file, not a control character. Graphviz
    // would put the names of the node, graph or edge in place of several of them if the map did
    // not escape the backslashes.
    cellLayout::putText(record, cellLayout::Guard, "\\N\\G\\L\\E\\H\\T\\n\\l\\r\\\\ &amp; \"<");
    folder.write("ZELK.DAT", record);
    const PipeResult map = runMap(folder.path);
    ASSERT_EQ(map.exitCode, 0);
    RunOptions svg;
    svg.arguments = {"-Tsvg"};
    const PipeResult drawn = runPiped(sfdp, folder.path, map.out, svg);
    EXPECT_EQ(drawn.exitCode, 0);
    EXPECT_EQ(drawn.err, "");
    // The field's own "&amp;" has to become "&amp;amp;" in the SVG, or a viewer would show a bare
    // ampersand. The &#10; are the real line ends between the tooltip's lines, unlike the \n
    // inside the guard field.
    EXPECT_NE(drawn.out.find("<a xlink:title=\"CELL 1&#10;GUARD: \\N\\G\\L\\E\\H\\T\\n\\l\\r\\\\ "
                             "&amp;amp; &quot;&lt;&#10;CELL BLOCK NUMBER: 1\">"),
              std::string::npos)
        << drawn.out;
}

TEST(CellMap, TheSampleBlockMapsWithoutARedNodeAndGraphvizDrawsIt) {
    TempFolder folder;
    const std::string sample = folder.file("sample");
    // A result of 0 means that the shell ran and the sample program ended with status 0; its
    // output is discarded to keep the test log short.
    ASSERT_EQ(std::system((samplePath() + " " + sample + " >/dev/null").c_str()), 0);
    const PipeResult map = runMap(sample);
    ASSERT_EQ(map.exitCode, 0);
    EXPECT_EQ(map.err, "");
    const dotcheck::Reading reading = dotcheck::readDot(map.out);
    ASSERT_TRUE(reading.ok) << reading.error;
    const dotcheck::Graph& g = reading.graph;
    int cells = 0;
    for (const auto& [name, attributes] : g.nodes) {
        if (name == "legend") continue;
        ++cells;
        // A node without a fillcolor counts as "", so only an explicit red fails.
        EXPECT_NE(attributes.count("fillcolor") ? attributes.at("fillcolor") : "", "red") << name;
    }
    // Nodes for cells outside the game would be counted too, so exactly 500 with none red means
    // the whole block and nothing else.
    EXPECT_EQ(cells, 500);
    // Paths both ways, and one way where the sample has walls; none outside or to itself.
    for (const dotcheck::Edge& e : g.edges) {
        // An edge without a colour is a path that leads both ways.
        const auto colour = e.attributes.find("color");
        EXPECT_TRUE(colour == e.attributes.end() || colour->second == "blue")
            << e.from << " -> " << e.to;
    }

    const std::string sfdp = onPath("sfdp");
    // The skip comes after the strict reader's checks, so those still run and can fail where
    // Graphviz is missing.
    if (sfdp.empty()) GTEST_SKIP() << NoGraphviz;
    RunOptions svg;
    svg.arguments = {"-Tsvg"};
    const PipeResult drawn = runPiped(sfdp, sample, map.out, svg);
    EXPECT_EQ(drawn.exitCode, 0);
    EXPECT_EQ(drawn.err, "");
    // rfind with position 0 looks only at the start of the text, so this asks whether the output
    // begins with the XML declaration.
    EXPECT_EQ(drawn.out.rfind("<?xml", 0), 0u);
    EXPECT_NE(drawn.out.find("</svg>"), std::string::npos);
}

// --map=CELL[:DEPTH]: the cells around one, read by the strict reader and by Graphviz.
TEST(CellMap, AroundACellOnStandardOutputAndGraphvizReadsIt) {
    TempFolder folder;
    writeFixtureGame(folder);
    const std::vector<Entry> before = entriesOf(folder);
    RunOptions options;
    options.arguments = {"--map=6:1"};
    const PipeResult r = runPiped(zelkfixPath(), folder.path, "", options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const dotcheck::Reading reading = dotcheck::readDot(r.out);
    ASSERT_TRUE(reading.ok) << reading.error << "\n" << r.out;
    // 6 and 7 in full, 8 one path further, each named by its number.
    Lines nodes;
    // nodeOrder keeps the sequence of the output, so the list below checks order as well as
    // presence.
    for (const std::string& name : reading.graph.nodeOrder) {
        const auto& a = reading.graph.nodes.at(name);
        nodes.push_back(name + (a.count("style") ? " " + a.at("style") : ""));
    }
    // With depth 1, cell 7 is one path from 6 and drawn in full. Cell 8 is two paths away, reached
    // through 7, so it is only a dotted end and is not among the "2 of 8 cells" of the label.
    EXPECT_EQ(nodes, (Lines{"6", "7 filled", "8 dotted", "legend"}));
    EXPECT_EQ(dotcheck::unescaped(reading.graph.attributes.at("label")),
              "ZELK.DAT: the cells within 1 path of cell 6 (2 of 8 cells of a 500-cell game)");
    EXPECT_EQ(entriesOf(folder), before);

    const std::string dot = onPath("dot");
    if (dot.empty()) GTEST_SKIP() << NoGraphviz;
    RunOptions canonical;
    canonical.arguments = {"-Tcanon"};
    const PipeResult canon = runPiped(dot, folder.path, r.out, canonical);
    EXPECT_EQ(canon.exitCode, 0);
    EXPECT_EQ(canon.err, "");
    EXPECT_NE(canon.out.find("7 -> 8"), std::string::npos);
}

// A cell that the file does not hold, and a value of another form: a line on standard error,
// nothing on standard output, the folder as it was.
TEST(CellMap, AroundACellThatIsNotThereOrOfAnotherFormIsRefused) {
    const std::string tryHelp = "; try 'zelkfix --help'\n";
    // Three kinds of refusal: status 1 for a well-formed cell number that the file does not hold,
    // 2 for a malformed value, 255 for a fatal file error. So 0 is a missing cell but -1 a
    // malformed value, and 99999999999, too large for a 32-bit integer, must come back digit for
    // digit.
    const struct {
        std::string argument;
        bool cells;  // the fixture's eight, or no ZELK.DAT
        int exitCode;
        std::string err;
    } rows[] = {
        {"--map=9", true, 1, "zelkfix: ZELK.DAT holds no cell 9 (its cells are 1 to 8)\n"},
        {"--map=0:3", true, 1, "zelkfix: ZELK.DAT holds no cell 0 (its cells are 1 to 8)\n"},
        {"--map=99999999999", true, 1,
         "zelkfix: ZELK.DAT holds no cell 99999999999 (its cells are 1 to 8)\n"},
        {"--map=x", true, 2, "zelkfix: '--map=x' is not --map=CELL or --map=CELL:DEPTH" + tryHelp},
        {"--map=3:", true, 2,
         "zelkfix: '--map=3:' is not --map=CELL or --map=CELL:DEPTH" + tryHelp},
        {"--map=-1", true, 2,
         "zelkfix: '--map=-1' is not --map=CELL or --map=CELL:DEPTH" + tryHelp},
        {"--map=", true, 2, "zelkfix: '--map=' is not --map=CELL or --map=CELL:DEPTH" + tryHelp},
        {"--map=1", false, 255,
         "\nFile not found in module ZELKFIX  at address 4500:0041\n"
         "zelkfix: ZELK.DAT: No such file or directory (no file was changed)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        TempFolder folder;
        // Without the fixture the folder stays empty, so the comparison after the run also proves
        // that no ZELK.DAT was created.
        if (row.cells) writeFixtureGame(folder);
        const std::vector<Entry> before = entriesOf(folder);
        RunOptions options;
        options.arguments = {row.argument};
        const PipeResult r = runPiped(zelkfixPath(), folder.path, "", options);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(entriesOf(folder), before);
    }
    // An empty ZELK.DAT holds no cell at all.
    TempFolder folder;
    // The file exists, so this is no fatal error; with no record there is no range of cells to
    // print, hence the different wording.
    folder.write("ZELK.DAT", "");
    RunOptions options;
    options.arguments = {"--map=1"};
    const PipeResult r = runPiped(zelkfixPath(), folder.path, "", options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zelkfix: ZELK.DAT holds no cell 1 (it holds no whole record)\n");
}

// The report of the fixture's folder, then its notes.
const Lines FixtureReport = {
    "ZELK.DAT: 8 records (2,504 bytes)",
    std::string("repair 1 (clear 500 cells): no cell holds other persons; the file holds 8 of ") +
        "500 cells (the repair would grow it)",
    std::string("repair 2 (clear 1000 cells): no cell holds other persons; the file holds 8 of ") +
        "1000 cells (the repair would grow it)",
    "repair 3 (news and mail): ZELK.TXT holds only its headings; MAIL.TXT holds only its headings",
    std::string("repair 4 (renumber): every record carries its own cell number; renumbering ") +
        "500 or 1000 cells would grow the file",
    "TAVOX.DAT: 1 entry",
    "ZELK.DAT.bak: none",
    "ZELK.TXT.bak: none",
    "MAIL.TXT.bak: none",
    "TAVOX.DAT.bak: none",
};
// Derived from the fixture's paths: cell 3 names -3 and 9999, cell 4 has none, and 5 leads to 1
// but nothing leads to 5. The parts are cells 1 to 5 and 6 to 8; direction does not matter there,
// since 5 belongs to the first part only by its one-way path.
const Lines FixtureNotes = {
    "note: 2 paths lead outside cells 1 to 500: 3 (-3, 9999)",
    "note: 1 cell has no path out: 4",
    "note: 1 cell no other cell leads to: 5",
    "note: 3 one-way paths: 2 -> 3, 3 -> 4, 5 -> 1",
    "note: 1 path leads back to its own cell: 6",
    "note: the block falls into 2 separate parts",
};

TEST(CellMap, CheckNotesThePathsWithoutChangingItsExitStatus) {
    TempFolder folder;
    writeFixtureGame(folder);
    RunOptions options;
    options.arguments = {"--check"};
    PipeResult r = runPiped(zelkfixPath(), folder.path, "", options);
    EXPECT_EQ(r.exitCode, 0);  // the notes are no defect
    Lines expected = FixtureReport;
    expected.push_back("defects: none");
    expected.insert(expected.end(), FixtureNotes.begin(), FixtureNotes.end());
    EXPECT_EQ(linesOf(r.out), expected);
    EXPECT_EQ(r.err, "");

    // With a defect the status is 1, and the notes follow the defects line all the same.
    folder.write("ZELK.TXT", "");
    r = runPiped(zelkfixPath(), folder.path, "", options);
    EXPECT_EQ(r.exitCode, 1);
    expected = FixtureReport;
    // Index 3 is the line for repair 3, after the record count and repairs 1 and 2; a line
    // inserted earlier in FixtureReport would shift it.
    expected[3] =
        "repair 3 (news and mail): ZELK.TXT ends inside its headings (0 of 96 bytes); MAIL.TXT "
        "holds only its headings";
    expected.push_back("defects: 1 (ZELK.TXT headings)");
    expected.insert(expected.end(), FixtureNotes.begin(), FixtureNotes.end());
    EXPECT_EQ(linesOf(r.out), expected);
}

TEST(CellMap, AMissingCellFileIsFileNotFoundAndNothingIsCreated) {
    TempFolder folder;
    const PipeResult r = runMap(folder.path);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\nFile not found in module ZELKFIX  at address 4500:0041\n"
              "zelkfix: ZELK.DAT: No such file or directory (no file was changed)\n");
    EXPECT_TRUE(folder.names().empty());
}

TEST(CellMap, ALockHeldForTheWholeWaitIsPermissionDenied) {
    TempFolder folder;
    writeFixtureGame(folder);
    const std::vector<Entry> before = entriesOf(folder);
    // Held until the run has ended, so the program uses up its whole wait and gives up instead of
    // getting the lock late.
    HeldLock held(folder, "ZELK.DAT");  // a repair in progress
    const PipeResult r = runMap(folder.path);
    held.release();
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\nPermission denied in module ZELKFIX  at address 4500:0021\n"
              "zelkfix: ZELK.DAT: its lock held by another program for the whole wait (no file "
              "was changed)\n");
    EXPECT_EQ(entriesOf(folder), before);
}

TEST(CellMap, AReadOnlyFolderAsAnUnprivilegedUser) {
    const ProgramForNobody zelkfix = programForNobody(zelkfixPath());
    if (zelkfix.path.empty()) GTEST_SKIP() << zelkfix.skipReason;
    TempFolder folder;
    writeFixtureGame(folder);
    // The reference output is taken before the modes are tightened, by the user who runs the
    // tests.
    const std::string expected = runMap(folder.path).out;
    for (const std::string& name : folder.names())
        ASSERT_EQ(chmod(folder.file(name).c_str(), 0444), 0);
    // The folder loses its write permission last, so the program can read and enter it but not
    // create or rename anything there. The snapshot follows the mode changes.
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
    const std::vector<Entry> before = entriesOf(folder);
    RunOptions options = asNobody();
    options.arguments = {"--map"};
    const PipeResult r = runPiped(zelkfix.path, folder.path, "", options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(entriesOf(folder), before);
    // The checks since the folder was closed are all EXPECT, which do not return early; an ASSERT
    // among them could skip this line and leave a folder that its owner cannot empty.
    chmod(folder.path.c_str(), 0755);  // for the clean-up
}

TEST(CellMap, AClosedPipeEndsItBySigpipeWithoutAWord) {
    TempFolder folder;
    writeFixtureGame(folder);
    RunOptions closed;
    closed.inChild = [] {
        int pipeEnds[2];
        // Status 98 tells a failed set-up from the program's own ending.
        if (pipe(pipeEnds) != 0) _exit(98);
        // The child made this pipe itself, so no other process holds a read end and the first
        // write to it raises SIGPIPE.
        close(pipeEnds[0]);  // nobody reads the graph
        dup2(pipeEnds[1], STDOUT_FILENO);
    };
    const PipeResult r = runMap(folder.path, closed);
    EXPECT_EQ(r.exitCode, 141);  // 128 + SIGPIPE: ended as cat ends, by the signal
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace e2e
