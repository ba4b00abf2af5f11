// The map of the cell block (zelkfix --map) from the cell file's bytes: every output read back
// by the strict DOT reader, then its nodes, edges and attributes looked at, and its legend
// against what the map draws.
#include "zelkfix/cell_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/unit/dot_checker.h"

namespace zelk {
namespace {

using dotcheck::Attributes;
using e2e::pathRecord;
using e2e::RecordSize;
namespace layout = e2e::cellLayout;

// Other tests get their graph from here, so each map they look at has also passed the strict
// reader. With no map the test is marked as failed and an empty graph returned, in which looking
// up a node with at() throws.
dotcheck::Graph mapOf(const std::string& cells, std::optional<MapArea> area = std::nullopt) {
    const std::optional<std::string> dot = cellMapOf(cells, area);
    if (!dot) {
        ADD_FAILURE() << "no map";
        return {};
    }
    const dotcheck::Reading reading = dotcheck::readDot(*dot);
    EXPECT_TRUE(reading.ok) << reading.error << "\n" << *dot;
    return reading.graph;
}

// The nodes and edges outside the legend.
std::vector<std::string> blockNodes(const dotcheck::Graph& g) {
    // Keeps the order in which the DOT text states the nodes. Stubs and numbers outside the game
    // are included, so the size of the list is not the number of cells.
    std::vector<std::string> names;
    for (const std::string& name : g.nodeOrder)
        if (name != "legend") names.push_back(name);
    return names;
}

// Compared with its attributes, so an edge in the wrong colour differs as much as one that leads
// elsewhere.
struct Path {
    std::string from, to;
    Attributes attributes;
    friend bool operator==(const Path&, const Path&) = default;
};
// Lets the test library print a path readably when two lists differ.
std::ostream& operator<<(std::ostream& out, const Path& p) {
    out << p.from << " -> " << p.to << " [";
    for (const auto& [name, value] : p.attributes) out << name << "=" << value << " ";
    return out << "]";
}

// Takes the edges of the graph unfiltered, in the order of the text; the lists that the tests
// expect therefore also fix that order.
std::vector<Path> blockPaths(const dotcheck::Graph& g) {
    std::vector<Path> paths;
    for (const dotcheck::Edge& e : g.edges) paths.push_back({e.from, e.to, e.attributes});
    return paths;
}

// An attribute that is not set gives an empty string, so a test can expect "" for a node without
// it. The node itself must exist, or at() throws.
std::string attribute(const dotcheck::Graph& g, const std::string& node, const std::string& name) {
    const Attributes& a = g.nodes.at(node);
    const auto found = a.find(name);
    return found == a.end() ? "" : found->second;
}

// Undoes the escaping, so the tests can compare the lines as a reader sees them.
std::string tooltip(const dotcheck::Graph& g, const std::string& node) {
    return dotcheck::unescaped(attribute(g, node, "tooltip"));
}

// The look leaves out the tooltip: cell 4 has one, yet its expected look is only its thick
// outline.
Attributes lookOf(const Attributes& attributes) {
    return dotcheck::lookOf(attributes);
}

TEST(CellMap, TheFixturesNodesEdgesAndAttributes) {
    const dotcheck::Graph g = mapOf(e2e::pathFixture());
    EXPECT_EQ(g.name, "ZELK.DAT");
    EXPECT_EQ(g.attributes, (Attributes{{"charset", "UTF-8"},
                                        {"layout", "sfdp"},
                                        {"overlap", "prism10"},
                                        {"sep", "+8"},
                                        {"outputorder", "edgesfirst"},
                                        {"label", "ZELK.DAT: 8 cells of a 500-cell game"}}));
    // The cells come first in file order, then the numbers outside the game in rising order.
    EXPECT_EQ(blockNodes(g),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "-3", "9999"}));
    // Two cells that lead to each other share one edge, stated from the lower number and without
    // arrowheads. A path one way keeps its direction, as 5 to 1 does. The targets of one cell are
    // in rising order: -3, 4, 9999.
    EXPECT_EQ(blockPaths(g), (std::vector<Path>{
                                 {"1", "2", {{"dir", "none"}}},
                                 {"2", "3", {{"color", "blue"}}},
                                 {"3", "-3", {{"color", "red"}}},
                                 {"3", "4", {{"color", "blue"}}},
                                 {"3", "9999", {{"color", "red"}}},
                                 {"5", "1", {{"color", "blue"}}},
                                 {"6", "6", {{"color", "purple"}}},
                                 {"6", "7", {{"dir", "none"}}},
                                 {"7", "8", {{"dir", "none"}}},
                             }));
    // Outlines (4 has no path out, no path leads to 5) and fills (7 has a guard).
    const struct {
        const char* node;
        Attributes look;
    } looks[] = {{"1", {}},
                 {"2", {}},
                 {"3", {}},
                 {"4", {{"penwidth", "3"}}},
                 {"5", {{"peripheries", "2"}}},
                 {"6", {}},
                 {"7", {{"style", "filled"}, {"fillcolor", "lightskyblue"}}},
                 {"8", {}},
                 {"-3", {{"style", "filled"}, {"fillcolor", "red"}, {"fontcolor", "white"}}}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.node);
        EXPECT_EQ(lookOf(g.nodes.at(look.node)), look.look);
        EXPECT_EQ(attribute(g, look.node, "label"), "");  // the node's name, its number
    }
    // The quote and the backslash in the guard's name come back unchanged and the escape byte
    // shows as an arrow. The two zeros among the paths are listed here but draw no edge.
    EXPECT_EQ(tooltip(g, "7"),
              "CELL 7\nPATH(S): 6, 8, 0, 0\nGUARD: O\"NEIL \\ ←[2J\nCELL BLOCK NUMBER: 7");
    EXPECT_EQ(tooltip(g, "4"), "CELL 4\nCELL BLOCK NUMBER: 4");
    for (const char* outside : {"-3", "9999"}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(tooltip(g, outside),
                  std::string(outside) + ": no cell (the game's cells are 1 to 500)");
    }
}

// ---- the legend ----

// Every look the map can draw, each made by a small file: the legend holds exactly these,
// each drawn as the map draws it, and every attribute of a node or a path of these maps is one
// that a row of the legend explains.
TEST(CellMap, TheLegendShowsEachLookAsTheMapDrawsIt) {
    using namespace layout;
    // The two cells lead to each other, so neither gets an outline for want of a path, and what
    // the callback puts into record 1 is the only thing that changes its look.
    const auto holding = [](void (*set)(std::string&)) {
        std::string record = pathRecord(1, {2});
        set(record);
        return record + pathRecord(2, {1});
    };
    // Record 1 claims to be cell 77. The node is still looked up as 1, as the place in the file
    // decides a cell's number.
    std::string renumbered = pathRecord(1, {2});
    putInteger(renumbered, CellNumber, 77);
    // With 501 records the game is one of 1000 cells, so cell 600 belongs to it although the file
    // ends before it. In a file of up to 500 records the same path would lead outside the game.
    const std::string beyond =
        e2e::withRecord(std::string(501 * RecordSize, '\0'), 1, pathRecord(1, {600}));
    const std::string fixture = e2e::pathFixture();
    const struct {
        const char* words;
        std::string file;
        std::optional<MapArea> area;
        const char* node;  // or "from -> to"
    } looks[] = {
        {"a cell, with its number", fixture, {}, "1"},
        {"no path out", fixture, {}, "4"},
        {"no path of another cell leads to it", fixture, {}, "5"},
        {"no path in or out", pathRecord(1, {}), {}, "1"},
        {"its record holds another cell number", renumbered + pathRecord(2, {1}), {}, "1"},
        {"after the last record: the game finds it empty", beyond, {}, "600"},
        {"a number outside the game that a path leads to", fixture, {}, "9999"},
        {"one path further, its paths not shown", fixture, MapArea{1, 0}, "2"},
        {"a bomb", holding([](std::string& r) { putText(r, BombInCell, "YES"); }), {}, "1"},
        {"a guard", holding([](std::string& r) { putText(r, Guard, "X"); }), {}, "1"},
        {"a prison industry",
         holding([](std::string& r) { putText(r, PrisonIndustry, "X"); }),
         {},
         "1"},
        {"a store", holding([](std::string& r) { putText(r, Store, "X"); }), {}, "1"},
        {"money", holding([](std::string& r) { putInteger(r, Money, 5); }), {}, "1"},
        {"paths both ways", fixture, {}, "1 -> 2"},
        {"a path one way", fixture, {}, "2 -> 3"},
        {"a path back to its cell", fixture, {}, "6 -> 6"},
        {"a path outside the game", fixture, {}, "3 -> 9999"},
    };
    std::set<std::string> all;  // the words of every look but the stub's
    for (const auto& look : looks) all.insert(look.words);
    // Stubs are drawn only in a map around one cell, so the legend of the whole block must hold
    // exactly the words that remain.
    all.erase("one path further, its paths not shown");
    for (const auto& look : looks) {
        SCOPED_TRACE(look.words);
        const dotcheck::Graph g = mapOf(look.file, look.area);
        const dotcheck::Legend legend = dotcheck::legendOf(g);
        // The legend must be readable before its rows are used; an ASSERT ends the whole test
        // here, not just this row.
        ASSERT_TRUE(legend.ok) << legend.error;
        const std::vector<dotcheck::LegendRow>& rows = legend.rows;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& r) { return r.words == look.words; });
        ASSERT_NE(row, rows.end());
        const std::string name = look.node;
        // Tells an edge from a node. The arrow with its spaces is four characters long, which is
        // why the target's name starts at arrow + 4: in "1 -> 2" the arrow is at 1 and the target
        // at 5.
        const std::size_t arrow = name.find(" -> ");
        if (arrow == std::string::npos) {
            EXPECT_EQ(lookOf(g.nodes.at(name)), row->look);
        } else {
            const auto edge = std::find_if(g.edges.begin(), g.edges.end(), [&](const auto& e) {
                return e.from == name.substr(0, arrow) && e.to == name.substr(arrow + 4);
            });
            ASSERT_NE(edge, g.edges.end());
            // An edge has nothing to leave out, so all its attributes must equal those of the
            // legend's row.
            EXPECT_EQ(edge->attributes, row->look);
            // The legend's sample must be a loop exactly when the path leads back to its own cell,
            // as 6 to 6 does.
            EXPECT_EQ(row->loop, edge->from == edge->to);
        }
        // Every attribute drawn is part of a row whose attributes the node or path all has.
        for (const std::string& node : blockNodes(g))
            EXPECT_EQ(dotcheck::unexplained(legend, lookOf(g.nodes.at(node))), "") << node;
        for (const dotcheck::Edge& e : g.edges)
            EXPECT_EQ(dotcheck::unexplained(legend, e.attributes), "") << e.from << " -> " << e.to;
        // The whole block's legend has no stub, the map around a cell's has one.
        std::set<std::string> words;
        for (const dotcheck::LegendRow& r : rows) words.insert(r.words);
        // The set drops repeated words, so equal sizes mean that no row of the legend stands there
        // twice.
        EXPECT_EQ(words.size(), rows.size());
        EXPECT_EQ(words.count("one path further, its paths not shown"), look.area ? 1u : 0u);
        // Without the stub's row, the legend around a cell must be the same as that of the whole
        // block, even for looks that this map does not draw.
        if (look.area) words.erase("one path further, its paths not shown");
        EXPECT_EQ(words, all);
    }
}

// A backslash needs escaping twice, once for the DOT string and once for the escapes that Graphviz
// reads inside it, so one byte becomes four backslashes. A quote needs one, and an ampersand
// becomes an entity. Control bytes turn into their code page 437 glyphs and a zero byte into a
// space.
TEST(CellMap, FileTextIsShownAsItIsWithEveryControlAsItsGlyph) {
    const struct {
        std::string bytes;
        std::string dot;
    } rows[] = {
        {"RAZOR", "RAZOR"},
        {"O\"NEIL", "O\\\"NEIL"},
        {"A\\B", "A\\\\\\\\B"},
        {"\\\"", "\\\\\\\\\\\""},  // a backslash before a quote stays a backslash
        {"\\N\\G\\L\\n", "\\\\\\\\N\\\\\\\\G\\\\\\\\L\\\\\\\\n"},  // never an escape of Graphviz's
        {"AT&T &lt;", "AT&amp;T &amp;lt;"},
        {"\x1b[2J", "←[2J"},
        {std::string("A\0B", 3), "A B"},
        {"\x07\x0a\x0d\x7f", "•◙♪⌂"},
        {"\x80\x9b\xe1\xff", "Ç¢ß\u00a0"},
        {"<b>{x};[y]", "<b>{x};[y]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dot);
        std::string out;
        appendDotText(out, row.bytes);
        EXPECT_EQ(out, row.dot);
        std::string shown;
        // Adding the text one byte at a time must give the same result: each byte is escaped on
        // its own, without regard to the byte before it, and is added to what the string already
        // holds.
        for (const char c : row.bytes) appendDotText(shown, std::string(1, c));
        EXPECT_EQ(shown, row.dot);
    }
}

TEST(CellMap, ACellIsFilledByTheFirstOfWhatItHolds) {
    using namespace layout;
    // The last rows set two things at once to fix which one wins: a bomb over a guard, a guard
    // over money, an industry over a store and a store over money.
    const struct {
        const char* what;
        void (*set)(std::string& record);
        const char* fill;
    } rows[] = {
        {"nothing", [](std::string&) {}, ""},
        {"a guard", [](std::string& r) { putText(r, Guard, "OFFICER KRUPKE"); }, "lightskyblue"},
        {"a bomb", [](std::string& r) { putText(r, BombInCell, "YES"); }, "orange"},
        {"any bomb marker but NO", [](std::string& r) { putText(r, BombInCell, "1"); }, "orange"},
        {"the marker NO", [](std::string& r) { putText(r, BombInCell, "NO"); }, ""},
        {"the marker no", [](std::string& r) { putText(r, BombInCell, "no"); }, ""},
        {"a bomb owner alone", [](std::string& r) { putText(r, BombOwner, "SHIV"); }, ""},
        {"money", [](std::string& r) { putInteger(r, Money, 250); }, "palegreen"},
        {"a debt", [](std::string& r) { putInteger(r, Money, -1); }, "palegreen"},
        {"a store", [](std::string& r) { putText(r, Store, "CANTEEN"); }, "khaki"},
        {"an industry", [](std::string& r) { putText(r, PrisonIndustry, "LAUNDRY"); }, "plum"},
        {"a guard of zero bytes",
         [](std::string& r) { r.replace(Guard.offset, Guard.width, Guard.width, '\0'); }, ""},
        {"money and a guard",
         [](std::string& r) {
             // Money is put in first and the guard second, yet the order of the writes plays no
             // part: the record is looked at only when it is finished.
             putInteger(r, Money, 5);
             putText(r, Guard, "X");
         },
         "lightskyblue"},
        {"a guard and a bomb",
         [](std::string& r) {
             putText(r, Guard, "X");
             putText(r, BombInCell, "YES");
         },
         "orange"},
        {"a store and an industry",
         [](std::string& r) {
             putText(r, Store, "X");
             putText(r, PrisonIndustry, "Y");
         },
         "plum"},
        {"money and a store",
         [](std::string& r) {
             putInteger(r, Money, 5);
             putText(r, Store, "X");
         },
         "khaki"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The cell leads to itself, so the file needs just one record and still has a path out.
        // The outline does not matter here, as only the fill is checked.
        std::string record = pathRecord(1, {1});
        row.set(record);
        const dotcheck::Graph g = mapOf(record);
        EXPECT_EQ(attribute(g, "1", "fillcolor"), row.fill);
        // The fill colour and the filled style must come together. An empty string in the row
        // means that neither is set.
        EXPECT_EQ(attribute(g, "1", "style"), *row.fill ? "filled" : "");
    }
}

TEST(CellMap, TheTooltipHoldsTheFieldsThatAreNotEmptyAsTheCellViewNamesThem) {
    // The zero record in front makes the full record number 2, while its own bytes say 3. The
    // tooltip therefore starts with CELL 2 and ends with CELL BLOCK NUMBER: 3, and the cell is
    // outlined in red.
    const dotcheck::Graph g = mapOf(std::string(RecordSize, '\0') + e2e::fullCellRecord());
    EXPECT_EQ(tooltip(g, "2"),
              "CELL 2\n"
              "LAST PERSON HERE: BRUNO THE BRUTE\n"
              "PATH(S): 12, 13, 0, -1\n"
              "WEAPON: 4\n"
              "GUARD: OFFICER KRUPKE\n"
              "MONEY: -250\n"
              "STORE: ♥CANTEEN\n"
              "OTHERS IN CELL: SLICK WILLIE, MOUSE\n"
              "BOMB IN CELL: YES\n"
              "WHO PLACED THE BOMB: MAD MAX\n"
              "PRISON INDUSTRY: LAUNDRY\n"
              "OWNER OF INDUSTRY: BIG SAL\n"
              "# OF INMATES GUARDING CELL: 5\n"
              "WHO GUARDS BELONG TO: ROCKY\n"
              "GANG INMATE GUARDS BELONG TO: 2\n"
              "CELL BLOCK NUMBER: 3");
    // The cell holds a bomb, a guard, a store, an industry and money; only the bomb's orange
    // shows. The double outline is there because cell 1 has no path that could lead to it.
    EXPECT_EQ(lookOf(g.nodes.at("2")), (Attributes{{"color", "red"},
                                                   {"fontcolor", "red"},
                                                   {"style", "filled"},
                                                   {"fillcolor", "orange"},
                                                   {"peripheries", "2"}}));
    // A record of zero bytes: no field, no path out, nothing leads to it, and its cell
    // number 0 is not its own.
    EXPECT_EQ(tooltip(g, "1"), "CELL 1");
    EXPECT_EQ(
        lookOf(g.nodes.at("1")),
        (Attributes{
            {"penwidth", "3"}, {"color", "red"}, {"fontcolor", "red"}, {"peripheries", "2"}}));
}

// Makes a ring: each cell leads to the next and the last back to the first, as n % count + 1 gives
// 1 for n = count. Each cell so has a path in and one out, and no outline of its own. A count of
// zero gives an empty file.
std::string cells(int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += pathRecord(n, {n % count + 1});
    return bytes;
}

// The number of records decides the size of the game: up to 500 make a game of 500 cells, more
// make one of 1000, and records after the thousandth are not part of the block.
TEST(CellMap, TheGameSizeThatTheRecordsImplyAndTheRecordsLookedAt) {
    {
        SCOPED_TRACE("500 records: a game of 500");
        // The last cell gets a path to 501, the first number that a game of 500 does not have.
        const std::string file = e2e::withRecord(cells(500), 500, pathRecord(500, {1, 501}));
        const dotcheck::Graph g = mapOf(file);
        // The 500 cells and the one number outside.
        EXPECT_EQ(blockNodes(g).size(), 501u);
        EXPECT_EQ(attribute(g, "501", "fillcolor"), "red");
        EXPECT_EQ(dotcheck::unescaped(g.attributes.at("label")),
                  "ZELK.DAT: 500 cells of a 500-cell game");
    }
    {
        SCOPED_TRACE("501 records: a game of 1000, whose cells after 501 the game finds empty");
        // One more record than 500 moves the limit: 600 now counts as a cell and 1001 is the first
        // number outside.
        const std::string file = e2e::withRecord(cells(501), 1, pathRecord(1, {2, 600, 1001}));
        const dotcheck::Graph g = mapOf(file);
        EXPECT_EQ(attribute(g, "1001", "fillcolor"), "red");
        // Thick because an empty cell has no path out, dashed because it lies after the last
        // record. It has no double outline, as cell 1 leads to it.
        EXPECT_EQ(lookOf(g.nodes.at("600")), (Attributes{{"penwidth", "3"}, {"style", "dashed"}}));
        EXPECT_EQ(tooltip(g, "600"),
                  "CELL 600\nbeyond the last record of ZELK.DAT: the game finds it empty");
        // The edges of cell 1 come first and in rising order, to 2, 600 and 1001, so the one to
        // 600 has index 1.
        EXPECT_EQ(blockPaths(g)[1], (Path{"1", "600", {{"color", "blue"}}}));
    }
    {
        SCOPED_TRACE("1002 records and a part: the first 1000 are the block");
        std::string file = cells(1002) + "PART";
        // Record 1001 gets a path to 5, which would appear as an edge from 1001 if records after
        // the block were read as cells.
        file = e2e::withRecord(file, 1001, pathRecord(1001, {5}));
        const dotcheck::Graph g = mapOf(file);
        EXPECT_EQ(blockNodes(g).size(), 1001u);  // 1000 cells and the red 1001 that 1000 leads to
        EXPECT_EQ(attribute(g, "1001", "fillcolor"), "red");
        for (const Path& p : blockPaths(g)) EXPECT_NE(p.from, "1001");
    }
    {
        SCOPED_TRACE("an empty file: no cell");
        // An empty file still gives a valid map, with a legend and a label but no cells, and
        // counts as a game of 500.
        const dotcheck::Graph g = mapOf("");
        EXPECT_TRUE(blockNodes(g).empty());
        EXPECT_TRUE(blockPaths(g).empty());
        EXPECT_EQ(dotcheck::unescaped(g.attributes.at("label")),
                  "ZELK.DAT: 0 cells of a 500-cell game");
    }
}

TEST(CellMap, RepeatedPathsAreOneEdgeAndALoopReachesNoCell) {
    // Cell 1 names cell 2 three times and cell 2 names cell 1 twice, which still makes one edge
    // both ways. Cell 4 names itself twice and gets one loop.
    const std::string file = pathRecord(1, {2, 2, 2}) + pathRecord(2, {1, 1}) + pathRecord(3, {}) +
                             pathRecord(4, {4, 4});
    const dotcheck::Graph g = mapOf(file);
    EXPECT_EQ(blockPaths(g), (std::vector<Path>{{"1", "2", {{"dir", "none"}}},
                                                {"4", "4", {{"color", "purple"}}}}));
    // 3: no path out, nor in; 4: only its own path leads to it.
    EXPECT_EQ(lookOf(g.nodes.at("3")), (Attributes{{"penwidth", "3"}, {"peripheries", "2"}}));
    // Its loop counts as a path out, so the outline is not thick, but not as a path that leads to
    // it, so the outline is double.
    EXPECT_EQ(lookOf(g.nodes.at("4")), (Attributes{{"peripheries", "2"}}));
}

TEST(CellMap, TheSameTextWhateverPiecesTheFileComesIn) {
    // The file ends in four bytes of an unfinished record, so the leftover after the last whole
    // record is covered for each piece size as well.
    const std::string file = e2e::pathFixture() + cells(3) + "PART";
    for (const std::optional<MapArea> area :
         {std::optional<MapArea>{}, std::optional{MapArea{2, 1}}}) {
        const std::string whole = *cellMapOf(file, area);
        // Pieces of 1 and 7 bytes split a record many times, 312 and 313 are just under and
        // exactly one record, and 4096 takes the whole file at once.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{312},
                                        std::size_t{313}, std::size_t{4096}}) {
            SCOPED_TRACE(piece);
            // The bytes are added in file order between start and finish, and a record may be
            // spread over several calls, so the map has to keep the unfinished part from one call
            // to the next.
            CellMap map = startCellMap(area);
            for (std::size_t at = 0; at < file.size(); at += piece)
                addCellMapBytes(map, std::string_view(file).substr(at, piece));
            EXPECT_EQ(finishCellMap(map), whole);
        }
    }
}

// ---- the map around one cell ----

// 1 - 2 - 3 - 4 - 5 - 6 both ways, 7 -> 3 and 1 -> 5 one way, 3 -> 9999 outside, 8 on its
// own, 2 -> 2.
std::string aroundFixture() {
    return pathRecord(1, {2, 5}) + pathRecord(2, {1, 2, 3}) + pathRecord(3, {2, 4, 9999}) +
           pathRecord(4, {3, 5}) + pathRecord(5, {4, 6}) + pathRecord(6, {5}) + pathRecord(7, {3}) +
           pathRecord(8, {});
}

// Distance is counted along a path in either direction: cell 7 is one path from cell 3, although
// only 7 leads to 3. From cell 1 with depth 2 come 2 and 5, then 3, 4 and 6; cell 7 is a third
// step away and so a stub.
TEST(CellMap, AroundACellTheCellsWithinItsDepthAndThoseOnePathFurtherAsStubs) {
    using Names = std::vector<std::string>;
    const struct {
        MapArea area;
        Names full, stubs, paths;
        const char* label;
    } rows[] = {
        // 1 and 5 are stubs: the path between them is not drawn.
        {{3, 1},
         {"2", "3", "4", "7"},
         {"1", "5"},
         {"1 -> 2", "2 -> 2", "2 -> 3", "3 -> 4", "3 -> 9999", "4 -> 5", "7 -> 3"},
         "the cells within 1 path of cell 3 (4 of 8 cells of a 500-cell game)"},
        {{3, 0},
         {"3"},
         {"2", "4", "7"},
         {"2 -> 3", "3 -> 4", "3 -> 9999", "7 -> 3"},
         "the cells within 0 paths of cell 3 (1 of 8 cells of a 500-cell game)"},
        {{1, 2},
         {"1", "2", "3", "4", "5", "6"},
         {"7"},
         {"1 -> 2", "1 -> 5", "2 -> 2", "2 -> 3", "3 -> 4", "3 -> 9999", "4 -> 5", "5 -> 6",
          "7 -> 3"},
         "the cells within 2 paths of cell 1 (6 of 8 cells of a 500-cell game)"},
        {{6, 1000},
         {"1", "2", "3", "4", "5", "6", "7"},
         {},
         {"1 -> 2", "1 -> 5", "2 -> 2", "2 -> 3", "3 -> 4", "3 -> 9999", "4 -> 5", "5 -> 6",
          "7 -> 3"},
         "the cells within 1000 paths of cell 6 (7 of 8 cells of a 500-cell game)"},
        {{8, 2},
         {"8"},
         {},
         {},
         "the cells within 2 paths of cell 8 (1 of 8 cells of a 500-cell game)"},
    };
    // The whole map serves as the standard: a cell or a path that is also in the smaller map must
    // have the same attributes there.
    const dotcheck::Graph whole = mapOf(aroundFixture());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const dotcheck::Graph g = mapOf(aroundFixture(), row.area);
        Names full, stubs, paths;
        for (const std::string& name : blockNodes(g)) {
            // 9999 is no cell, so it belongs neither to the full cells nor to the stubs; it is
            // checked on its own further down.
            if (name == "9999") continue;
            // The dotted outline is what tells a stub from a cell drawn in full.
            const bool stub = attribute(g, name, "style") == "dotted";
            (stub ? stubs : full).push_back(name);
            // A cell drawn in full looks as in the whole map; a stub is only its outline. Both
            // have the cell's tooltip.
            if (!stub) {
                EXPECT_EQ(g.nodes.at(name), whole.nodes.at(name)) << name;
            }
            EXPECT_EQ(attribute(g, name, "tooltip"), attribute(whole, name, "tooltip")) << name;
        }
        for (const dotcheck::Edge& e : g.edges) {
            paths.push_back(e.from + " -> " + e.to);
            const auto same = std::find_if(whole.edges.begin(), whole.edges.end(), [&](auto& w) {
                return w.from == e.from && w.to == e.to;
            });
            // The smaller map may leave paths out but never has one that the whole map lacks.
            ASSERT_NE(same, whole.edges.end());
            EXPECT_EQ(e.attributes, same->attributes);
        }
        // The expected paths are listed in the order of their text, so the ones read are sorted
        // the same way before the two are compared.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(full, row.full);
        EXPECT_EQ(stubs, row.stubs);
        EXPECT_EQ(paths, row.paths);
        // A number outside the game is drawn only together with a path that leads to it: the node
        // is there once when the row lists 3 -> 9999, and not at all around cell 8.
        EXPECT_EQ(g.nodes.count("9999"),
                  std::count(row.paths.begin(), row.paths.end(), "3 -> 9999"));
        EXPECT_EQ(dotcheck::unescaped(g.attributes.at("label")),
                  std::string("ZELK.DAT: ") + row.label);
    }
}

TEST(CellMap, AroundACellOfTheGameBeyondTheFileAndACellThatIsNotThere) {
    // 501 records: cell 1 leads to cell 600, beyond the file; 600 is drawn, not asked for.
    const std::string file = e2e::withRecord(cells(501), 1, pathRecord(1, {2, 600}));
    // At depth 0 only cell 1 is drawn in full and 600 is a dotted stub. One path further it is
    // drawn in full, and then has the dashed outline of a cell after the last record.
    const dotcheck::Graph g = mapOf(file, MapArea{1, 0});
    EXPECT_EQ(attribute(g, "600", "style"), "dotted");
    EXPECT_EQ(mapOf(file, MapArea{1, 1}).nodes.at("600").at("style"), "dashed");
    // The map can be asked only around a cell that has a record. The file has 501, so 502, 600 and
    // 1000 are refused although the game counts them as cells.
    for (const int cell : {0, 502, 600, 1000, INT_MAX}) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(cellMapOf(file, MapArea{cell, 2}), std::nullopt);
    }
    EXPECT_EQ(cellMapOf("", MapArea{1, 2}), std::nullopt);
    // Four bytes after record 1 do not make a record 2, so there is no cell 2 to draw around.
    EXPECT_EQ(cellMapOf(pathRecord(1, {}) + "PART", MapArea{2, 2}), std::nullopt);
}

TEST(CellMap, TheCellAndDepthOfTheMapAroundACell) {
    // Without a colon the depth is 2. A depth above 1000 becomes 1000 and a cell number too large
    // for an int becomes INT_MAX, while a sign, a space or an empty part refuses the whole value.
    // Cell 0 is accepted here, and it is cellMapOf that finds no such cell.
    const struct {
        const char* value;
        std::optional<MapArea> area;
    } rows[] = {
        {"17", MapArea{17, 2}},
        {"17:0", MapArea{17, 0}},
        {"017:03", MapArea{17, 3}},
        {"0", MapArea{0, 2}},
        {"5:99999", MapArea{5, 1000}},
        {"99999999999999", MapArea{INT_MAX, 2}},
        {"", std::nullopt},
        {":", std::nullopt},
        {"17:", std::nullopt},
        {":3", std::nullopt},
        {"17:3:1", std::nullopt},
        {"-1", std::nullopt},
        {"17:-1", std::nullopt},
        {"+5", std::nullopt},
        {"17 ", std::nullopt},
        {" 17", std::nullopt},
        {"1e3", std::nullopt},
        {"17;3", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const std::optional<MapArea> area = parseMapArea(row.value);
        // Stops before a value is read from an area that is not there; where both are empty, the
        // row is done.
        ASSERT_EQ(area.has_value(), row.area.has_value());
        if (!area) continue;
        EXPECT_EQ(area->cell, row.area->cell);
        EXPECT_EQ(area->depth, row.area->depth);
    }
}

// The reader has to be able to say no: each of these is what a field's byte could do to a
// writer that did not escape it.
TEST(DotChecker, RefusesWhatTheMapNeverWrites) {
    const std::string good =
        "digraph \"ZELK.DAT\" {\n"
        "  layout=sfdp;\n"
        "  1 [tooltip=\"CELL 1\\nGUARD: X \\\\\\\\N\"];\n"
        "  \"-3\" [shape=box];\n"
        "  1 -> \"-3\" [color=red];\n"
        "  \"legend\" [shape=plain, label=<<TABLE BORDER=\"1\"><TR><TD>cell<BR/></TD></TR>\n"
        "    </TABLE>>];\n"
        "}\n";
    // The text must be accepted before it is spoilt. Otherwise the refusals below could come from
    // a fault in the text itself and would say nothing about the changes.
    ASSERT_TRUE(dotcheck::readDot(good).ok) << dotcheck::readDot(good).error;
    // Each row changes one thing in the good text, so a refusal can be put down to that change
    // alone.
    const struct {
        const char* what;
        std::string from, to;
    } spoilt[] = {
        {"a quote that ends the string", "GUARD: X", "GUARD: X\", URL=\"x"},
        {"a raw escape byte", "GUARD: X", "GUARD: \x1b[2J"},
        {"a raw line end", "GUARD: X", "GUARD: X\nY"},
        {"an escape of Graphviz's own", "GUARD: X", "GUARD: \\N"},
        {"a doubled backslash, which Graphviz reads as an escape", "\\\\\\\\N", "\\\\N"},
        {"an entity", "GUARD: X", "GUARD: &lt;"},
        {"a byte that is no UTF-8", "GUARD: X", "GUARD: \xe1"},
        {"an attribute the map never writes", "[shape=box]", "[shape=box, URL=\"x\"]"},
        {"a shape the map never draws", "shape=box", "shape=house"},
        {"a bare negative node", "1 -> \"-3\"", "1 -> -3"},
        {"an edge to a node never stated", "1 -> \"-3\"", "1 -> 2"},
        {"bytes after the graph", "}\n", "}\n}\n"},
        {"a missing semicolon", "layout=sfdp;", "layout=sfdp"},
        {"an attribute twice", "[color=red]", "[color=red, color=blue]"},
        {"a tag the legend never uses", "<BR/>", "<IMG/>"},
        {"a tag not closed", "</TD>", ""},
        {"an HTML attribute the legend never uses", "<TABLE BORDER", "<TABLE HREF=\"x\" BORDER"},
        {"an HTML-like tooltip", "tooltip=\"CELL 1", "tooltip=<CELL 1>, x=\""},
        {"a subgraph", "  layout=sfdp;\n", "  subgraph cluster_x {\n  }\n"},
    };
    for (const auto& s : spoilt) {
        SCOPED_TRACE(s.what);
        std::string text = good;
        const std::size_t at = text.find(s.from);
        // Makes sure that the piece to replace is in the text; with npos, replace would throw
        // instead of naming the row that no longer fits.
        ASSERT_NE(at, std::string::npos);
        // Only the first place found is changed. An empty replacement takes the piece out, as with
        // the closing tag.
        text.replace(at, s.from.size(), s.to);
        EXPECT_FALSE(dotcheck::readDot(text).ok) << text;
    }
}

}  // namespace
}  // namespace zelk
