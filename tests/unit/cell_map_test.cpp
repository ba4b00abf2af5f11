// The map of the cell block (zelkfix --map) from the cell file's bytes: every output read back
// by the strict DOT reader, then its nodes, edges and attributes looked at.
#include "zelkfix/cell_map.h"

#include <gtest/gtest.h>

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

// Builds the map and reads it back. A refused text is reported with the reader's error and the
// whole DOT source, but the function still returns the graph; an ASSERT can't be used in a
// function that returns a value.
dotcheck::Graph mapOf(const std::string& cells) {
    const std::string dot = cellMapOf(cells);
    const dotcheck::Reading reading = dotcheck::readDot(dot);
    EXPECT_TRUE(reading.ok) << reading.error << "\n" << dot;
    return reading.graph;
}

// The nodes and edges outside the legend.
std::vector<std::string> blockNodes(const dotcheck::Graph& g) {
    // Names keep the order in which the graph states them, so callers can check that order too. A
    // node outside any subgraph has an empty entry in nodeSubgraph.
    std::vector<std::string> names;
    for (const std::string& name : g.nodeOrder)
        if (g.nodeSubgraph.at(name).empty()) names.push_back(name);
    return names;
}

// Equality covers the whole attribute set, so an unexpected extra attribute on an edge fails a
// test as surely as a missing one.
struct Path {
    std::string from, to;
    Attributes attributes;
    friend bool operator==(const Path&, const Path&) = default;
};
// googletest finds this operator when it prints a failed comparison, which makes the differing
// edge readable instead of a dump of bytes.
std::ostream& operator<<(std::ostream& out, const Path& p) {
    out << p.from << " -> " << p.to << " [";
    for (const auto& [name, value] : p.attributes) out << name << "=" << value << " ";
    return out << "]";
}

// Edges in the order of the graph, without the legend's samples, which would otherwise mix with
// the real paths.
std::vector<Path> blockPaths(const dotcheck::Graph& g) {
    std::vector<Path> paths;
    for (const dotcheck::Edge& e : g.edges)
        if (e.subgraph.empty()) paths.push_back({e.from, e.to, e.attributes});
    return paths;
}

// An attribute that is absent and one that is empty both give "". A node that is absent is an
// error: at() throws, and the test fails.
std::string attribute(const dotcheck::Graph& g, const std::string& node, const std::string& name) {
    const Attributes& a = g.nodes.at(node);
    const auto found = a.find(name);
    return found == a.end() ? "" : found->second;
}

// The escapes are undone first, so expected texts can be written as a reader of the map would see
// them, with real line ends.
std::string tooltip(const dotcheck::Graph& g, const std::string& node) {
    return dotcheck::unescaped(attribute(g, node, "tooltip"));
}

TEST(CellMap, TheFixturesNodesEdgesAndAttributes) {
    const dotcheck::Graph g = mapOf(e2e::pathFixture());
    EXPECT_EQ(g.name, "ZELK.DAT");
    EXPECT_EQ(g.attributes, (Attributes{{"charset", "UTF-8"},
                                        {"layout", "sfdp"},
                                        {"overlap", "prism10"},
                                        {"outputorder", "edgesfirst"},
                                        {"label", "ZELK.DAT: 8 cells of a 500-cell game"}}));
    // Cells come first in number order, whether or not a path touches them; the numbers that are
    // no cell follow, -3 before 9999.
    EXPECT_EQ(blockNodes(g),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "-3", "9999"}));
    // Two cells that lead to each other share one edge, stated from the lower number with
    // dir=both, so there is no edge from 2 to 1. One-way paths are blue, a path to itself purple,
    // and a path to a number that is no cell red. Targets of one cell are in ascending order: -3,
    // 4, 9999 for cell 3.
    EXPECT_EQ(blockPaths(g), (std::vector<Path>{
                                 {"1", "2", {{"dir", "both"}}},
                                 {"2", "3", {{"color", "blue"}}},
                                 {"3", "-3", {{"color", "red"}}},
                                 {"3", "4", {{"color", "blue"}}},
                                 {"3", "9999", {{"color", "red"}}},
                                 {"5", "1", {{"color", "blue"}}},
                                 {"6", "6", {{"color", "purple"}}},
                                 {"6", "7", {{"dir", "both"}}},
                                 {"7", "8", {{"dir", "both"}}},
                             }));
    // Shapes (4 has no path out, no path leads to 5) and fills (7 has a guard).
    const struct {
        // An empty shape or fill here means that the node must not state one of its own.
        const char* node;
        const char* shape;
        const char* fill;
    } looks[] = {{"1", "", ""},
                 {"2", "", ""},
                 {"3", "", ""},
                 {"4", "octagon", ""},
                 {"5", "diamond", ""},
                 {"6", "", ""},
                 {"7", "", "lightskyblue"},
                 {"8", "", ""}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.node);
        EXPECT_EQ(attribute(g, look.node, "shape"), look.shape);
        EXPECT_EQ(attribute(g, look.node, "fillcolor"), look.fill);
        // The pointer's first character tells whether a fill is expected. Graphviz paints a fill
        // colour only with the filled style, so the two must come together.
        EXPECT_EQ(attribute(g, look.node, "style"), *look.fill ? "filled" : "");
        EXPECT_EQ(attribute(g, look.node, "label"), "");  // the node's name, its number
    }
    // Once a cell has a path, its four path numbers are listed with their zeros, although a zero
    // draws no edge. The escape byte in the guard's name shows as an arrow. Cell 4 has no path at
    // all, so that line is left out.
    EXPECT_EQ(tooltip(g, "7"),
              "CELL 7\nPATH(S): 6, 8, 0, 0\nGUARD: O\"NEIL \\ ←[2J\nCELL BLOCK NUMBER: 7");
    EXPECT_EQ(tooltip(g, "4"), "CELL 4\nCELL BLOCK NUMBER: 4");
    for (const char* outside : {"-3", "9999"}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(attribute(g, outside, "shape"), "box");
        EXPECT_EQ(attribute(g, outside, "fillcolor"), "red");
        EXPECT_EQ(attribute(g, outside, "label"), "");
        EXPECT_EQ(tooltip(g, outside),
                  std::string(outside) + ": no cell (the game's cells are 1 to 500)");
    }
    // The legend: a cluster of its own, a node for each shape and fill, an edge per path kind.
    ASSERT_EQ(g.subgraphs.count("cluster_legend"), 1u);
    EXPECT_EQ(dotcheck::unescaped(g.subgraphs.at("cluster_legend").at("label")), "legend");
    // Legend nodes without a label are passed over. The labels are sorted because their order in
    // the legend is not part of what is checked.
    std::vector<std::string> labels;
    for (const auto& [name, where] : g.nodeSubgraph)
        if (where == "cluster_legend" && g.nodes.at(name).count("label"))
            labels.push_back(dotcheck::unescaped(g.nodes.at(name).at("label")));
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"bomb", "cell", "guard", "money", "no cell",
                                                "no path\nin", "no path\nin or out", "no path\nout",
                                                "one way", "prison\nindustry", "store", "to itself",
                                                "to no cell", "two ways"}));
}

TEST(CellMap, FileTextBecomesUtf8WithEveryControlAsItsGlyphAndQuotesEscaped) {
    // Bytes from 0x80 up are read as code page 437: 0x9b becomes the cent sign. Quotes and
    // backslashes get a backslash, so file text can't end the string or form an escape. An
    // ampersand becomes &amp; because Graphviz reads entities in strings, and a zero byte becomes
    // a blank. That row gives its length, since a plain literal would stop at the zero.
    const struct {
        std::string bytes;
        std::string dot;
    } rows[] = {
        {"RAZOR", "RAZOR"},
        {"O\"NEIL", "O\\\"NEIL"},
        {"A\\B", "A\\\\B"},
        {"\\\"", "\\\\\\\""},  // a backslash before a quote stays a backslash
        {"\\n", "\\\\n"},      // never an escape of Graphviz's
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
    }
}

TEST(CellMap, ACellIsFilledByTheFirstOfWhatItHolds) {
    using namespace layout;
    // The single rows give the fill for each kind of content; the paired rows fix which one wins.
    // A bomb beats a guard, a guard beats money, an industry beats a store, and a store beats
    // money. NO in either case means no bomb, and any nonzero amount counts as money, a debt
    // included.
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
             // Money alone would give palegreen; the guard's colour has to replace it.
             putInteger(r, Money, 5);
             putText(r, Guard, "X");
         },
         "lightskyblue"},
        {"a guard and a bomb",
         [](std::string& r) {
             // The guard is set first and the bomb second, yet the order of the calls has no
             // effect: they fill different fields of the record.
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
        // Each row starts from a cell that leads only to itself, so the map holds one cell and the
        // row's own change is what decides the fill.
        std::string record = pathRecord(1, {1});
        row.set(record);
        const dotcheck::Graph g = mapOf(record);
        EXPECT_EQ(attribute(g, "1", "fillcolor"), row.fill);
        EXPECT_EQ(attribute(g, "1", "style"), *row.fill ? "filled" : "");
    }
}

TEST(CellMap, TheTooltipHoldsTheFieldsThatAreNotEmptyAsTheCellViewNamesThem) {
    // The zero record in front makes the full record the second one. The node and the first
    // tooltip line go by that position, while the last line shows the number stored in the record,
    // 3. The two need not agree.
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
    // A record of zero bytes: no field, no path out, and nothing leads to it.
    EXPECT_EQ(tooltip(g, "1"), "CELL 1");
    // The full record leads to 12, 13 and -1, so cell 1 has neither a way in nor a way out.
    EXPECT_EQ(attribute(g, "1", "shape"), "doubleoctagon");
}

// The cells form a ring: with 500 cells, 1 leads to 2 and 500 % 500 + 1 leads 500 back to 1. Each
// cell so has a way in and a way out, and a special shape in a test comes from the record that the
// test replaces. A count of 0 gives an empty file.
std::string cells(int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += pathRecord(n, {n % count + 1});
    return bytes;
}

TEST(CellMap, TheGameSizeThatTheRecordsImplyAndTheRecordsLookedAt) {
    {
        SCOPED_TRACE("500 records: a game of 500");
        // With 500 records the game still ends at 500, so 501 is no cell: 500 cells and one red
        // node make 501 nodes.
        const std::string file = e2e::withRecord(cells(500), 500, pathRecord(500, {1, 501}));
        const dotcheck::Graph g = mapOf(file);
        EXPECT_EQ(blockNodes(g).size(), 501u);
        EXPECT_EQ(attribute(g, "501", "fillcolor"), "red");
        EXPECT_EQ(dotcheck::unescaped(g.attributes.at("label")),
                  "ZELK.DAT: 500 cells of a 500-cell game");
    }
    {
        SCOPED_TRACE("501 records: a game of 1000, whose cells after 501 the game finds empty");
        // One record more moves the game to 1000 cells. Cell 600 is then a real cell without a
        // record, drawn dashed and with no path out, whereas 1001 is past the game's end and red.
        const std::string file = e2e::withRecord(cells(501), 1, pathRecord(1, {2, 600, 1001}));
        const dotcheck::Graph g = mapOf(file);
        EXPECT_EQ(attribute(g, "1001", "fillcolor"), "red");
        EXPECT_EQ(attribute(g, "600", "shape"), "octagon");
        EXPECT_EQ(attribute(g, "600", "style"), "dashed");
        EXPECT_EQ(tooltip(g, "600"),
                  "CELL 600\nbeyond the last record of ZELK.DAT: the game finds it empty");
        // Index 1 is the second edge: cell 1's targets are in ascending order, so 2 comes before
        // 600. A path to a cell without a record is an ordinary one-way path.
        EXPECT_EQ(blockPaths(g)[1], (Path{"1", "600", {{"color", "blue"}}}));
    }
    {
        SCOPED_TRACE("1002 records and a part: the first 1000 are the block");
        std::string file = cells(1002) + "PART";
        // Record 1001 gets a path to 5, so if the map looked at records past 1000, an edge
        // starting at 1001 would appear. The node 1001 is there only as the target of the ring's
        // cell 1000.
        file = e2e::withRecord(file, 1001, pathRecord(1001, {5}));
        const dotcheck::Graph g = mapOf(file);
        EXPECT_EQ(blockNodes(g).size(), 1001u);  // 1000 cells and the red 1001 that 1000 leads to
        EXPECT_EQ(attribute(g, "1001", "fillcolor"), "red");
        for (const Path& p : blockPaths(g)) EXPECT_NE(p.from, "1001");
    }
    {
        SCOPED_TRACE("an empty file: no cell");
        // An empty file is valid input: the graph has no cells, but the label still names the
        // smaller game size of 500.
        const dotcheck::Graph g = mapOf("");
        EXPECT_TRUE(blockNodes(g).empty());
        EXPECT_TRUE(blockPaths(g).empty());
        EXPECT_EQ(dotcheck::unescaped(g.attributes.at("label")),
                  "ZELK.DAT: 0 cells of a 500-cell game");
    }
}

TEST(CellMap, RepeatedPathsAreOneEdgeAndALoopReachesNoCell) {
    // Cell 1 names 2 three times and 2 names 1 twice, which folds into a single two-way edge. The
    // loop at 4 counts as a path out but not as a path in, so 4 gets the same diamond as a cell
    // that nothing leads to.
    const std::string file = pathRecord(1, {2, 2, 2}) + pathRecord(2, {1, 1}) + pathRecord(3, {}) +
                             pathRecord(4, {4, 4});
    const dotcheck::Graph g = mapOf(file);
    EXPECT_EQ(blockPaths(g), (std::vector<Path>{{"1", "2", {{"dir", "both"}}},
                                                {"4", "4", {{"color", "purple"}}}}));
    EXPECT_EQ(attribute(g, "3", "shape"), "doubleoctagon");  // no path out, nor in
    EXPECT_EQ(attribute(g, "4", "shape"), "diamond");        // only its own path leads to it
}

TEST(CellMap, TheSameTextWhateverPiecesTheFileComesIn) {
    // The extra bytes at the end leave an incomplete record for finishCellMap to deal with,
    // whatever the piece size.
    const std::string file = e2e::pathFixture() + cells(3) + "PART";
    const std::string whole = cellMapOf(file);
    // One byte at a time splits every integer. Pieces of 312 drift by a byte against the records,
    // pieces of 313 fall exactly on them, and 4096 has room for thirteen whole records.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{312}, std::size_t{313}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        // A map is started, fed in file order and then finished once; each piece size needs a new
        // one because the map carries a record begun in one piece over to the next.
        CellMap map = startCellMap();
        // substr shortens the last piece to what is left, so the size need not divide the file's
        // length.
        for (std::size_t at = 0; at < file.size(); at += piece)
            addCellMapBytes(map, std::string_view(file).substr(at, piece));
        EXPECT_EQ(finishCellMap(map), whole);
    }
}

// The reader has to be able to say no: each of these is what a field's byte could do to a
// writer that did not escape it.
TEST(DotChecker, RefusesWhatTheMapNeverWrites) {
    const std::string good =
        "digraph \"ZELK.DAT\" {\n"
        "  layout=sfdp;\n"
        "  1 [tooltip=\"CELL 1\\nGUARD: X\"];\n"
        "  \"-3\" [shape=box];\n"
        "  1 -> \"-3\" [color=red];\n"
        "  subgraph cluster_legend {\n"
        "    \"legend 1\" [label=\"cell\"];\n"
        "  }\n"
        "}\n";
    // The unspoilt text must pass first; otherwise the refusals below could come from some other
    // fault in it and would prove nothing.
    ASSERT_TRUE(dotcheck::readDot(good).ok) << dotcheck::readDot(good).error;
    // Each row replaces one spot of the good text, so a refusal can be put down to that change
    // alone.
    const struct {
        const char* what;
        std::string from, to;
    } spoilt[] = {
        {"a quote that ends the string", "GUARD: X", "GUARD: X\", URL=\"x"},
        {"a raw escape byte", "GUARD: X", "GUARD: \x1b[2J"},
        {"a raw line end", "GUARD: X", "GUARD: X\nY"},
        {"an escape of Graphviz's own", "GUARD: X", "GUARD: \\N"},
        {"an entity", "GUARD: X", "GUARD: &lt;"},
        {"a byte that is no UTF-8", "GUARD: X", "GUARD: \xe1"},
        {"an attribute the map never writes", "[shape=box]", "[shape=box, URL=\"x\"]"},
        {"a shape the map never draws", "shape=box", "shape=house"},
        {"a bare negative node", "1 -> \"-3\"", "1 -> -3"},
        {"an edge to a node never stated", "1 -> \"-3\"", "1 -> 2"},
        {"bytes after the graph", "}\n", "}\n}\n"},
        {"a missing semicolon", "layout=sfdp;", "layout=sfdp"},
        {"an attribute twice", "[color=red]", "[color=red, color=blue]"},
        {"a nested subgraph", "\"legend 1\" [label=\"cell\"];", "subgraph cluster_x {\n    }\n"},
    };
    for (const auto& s : spoilt) {
        SCOPED_TRACE(s.what);
        std::string text = good;
        // The search runs from the end because "}\n" occurs twice: the last one closes the graph,
        // the one before it only the legend.
        const std::size_t at = text.rfind(s.from);
        // If the good text is edited and a row's spot disappears, the row fails here instead of
        // testing a text that was never spoilt.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, s.from.size(), s.to);
        EXPECT_FALSE(dotcheck::readDot(text).ok) << text;
    }
}

}  // namespace
}  // namespace zelk
