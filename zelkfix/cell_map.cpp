// The DOT text of the cell block: the graph's settings, a node per record (as it comes for the
// whole block, at the end for the map around one cell), then the paths, the nodes that only the
// whole block tells, and the legend, whose samples are drawn from the same looks.
#include "zelkfix/cell_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/terminal/glyphs.h"

namespace zelk {

namespace {

using namespace std::string_view_literals;

// ---- the looks ----

// Each look the map can give a node or an edge: the attributes it writes for it, as they follow
// the node's name (or the edge) in the text, and the legend's words for it. The legend draws
// its samples from these same attributes (legendSample below).
struct Look {
    std::string_view attributes;
    std::string_view words;
};

// The outlines of a node.
constexpr Look CellLook{"", "a cell, with its number"};
constexpr Look NoPathOutLook{"penwidth=3", "no path out"};
constexpr Look NoPathInLook{"peripheries=2", "no path of another\ncell leads to it"};
constexpr Look NoPathInOrOutLook{"penwidth=3, peripheries=2", "no path in or out"};
constexpr Look WrongNumberLook{"color=red, fontcolor=red", "its record holds\nanother cell number"};
constexpr Look BeyondFileLook{"penwidth=3, style=dashed",
                              "after the last record:\nthe game finds it empty"};
constexpr Look StubLook{"color=gray50, fontcolor=gray50, style=dotted",
                        "one path further,\nits paths not shown"};
constexpr Look NoCellLook{"fixedsize=false, style=filled, fillcolor=red, fontcolor=white",
                          "a number outside the\ngame that a path leads to"};

// What fills a cell: the first of these that it holds.
enum class Holding { Bomb, Guard, Industry, Store, Money, Nothing };
constexpr std::array<Look, 5> HoldingLooks = {{
    {"style=filled, fillcolor=orange", "a bomb"},
    {"style=filled, fillcolor=lightskyblue", "a guard"},
    {"style=filled, fillcolor=plum", "a prison industry"},
    {"style=filled, fillcolor=khaki", "a store"},
    {"style=filled, fillcolor=palegreen", "money"},
}};

// The paths. A plain line is a pair of paths both ways: on the short edges of a large block
// arrowheads at both ends would fill it.
constexpr Look TwoWayLook{"dir=none", "paths both ways"};
constexpr Look OneWayLook{"color=blue", "a path one way"};
constexpr Look ToItselfLook{"color=purple", "a path back to its cell"};
constexpr Look OutsideLook{"color=red", "a path outside the game"};

// sfdp, with at most 10 rounds of its prism method to move overlapping nodes apart: with
// Graphviz's 1000 a block of 1000 cells laid out like a game's takes 1.5 s to draw, with 10
// about 0.4 s and looks the same. Those rounds keep 8 points around each node (sep), so that
// the paths between neighbours are as long as an arrowhead and more; their lines are a little
// heavier than Graphviz's hairline, and their arrowheads smaller.
constexpr std::string_view Opening =
    "digraph \"ZELK.DAT\" {\n"
    "  charset=\"UTF-8\";\n"
    "  layout=sfdp;\n"
    "  overlap=prism10;\n"
    "  sep=\"+8\";\n"
    "  outputorder=edgesfirst;\n"
    "  node [shape=box, fixedsize=true, width=0.42, height=0.3, fontsize=10];\n"
    "  edge [penwidth=1.4, arrowsize=0.5];\n";

// One node's text, written into room of its own and appended to the map at once, so that its
// many short pieces are each a copy and not a call. A node is at most about 2.2 KiB: some 330
// bytes of labels and looks, numbers, and 295 bytes of fields, each byte five at most (&amp;).
struct NodeText {
    std::array<char, 4096> bytes;
    std::size_t size = 0;
    NodeText& operator+=(std::string_view piece) {
        if (piece.empty()) return *this;  // its data may be null, which memcpy may not take
        std::memcpy(bytes.data() + size, piece.data(), piece.size());
        size += piece.size();
        return *this;
    }
    NodeText& operator+=(char c) {
        bytes[size++] = c;
        return *this;
    }
    std::string_view text() const { return {bytes.data(), size}; }
};

template <typename Out>
void appendNumber(Out& out, int number) {
    char digits[12];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    out += std::string_view(digits, static_cast<std::size_t>(written.ptr - digits));
}

template <typename Out>
void appendText(Out& out, std::string_view bytes);

// ", " and the look's attributes, when it has any.
template <typename Out>
void appendLook(Out& out, const Look& look) {
    if (look.attributes.empty()) return;
    out += look.attributes;
    out += ", "sv;
}

template <std::size_t N>
std::string_view textOf(const std::array<char, N>& field) {
    return {field.data(), N};
}

// A text field without its trailing spaces and zero bytes; empty when it holds nothing else.
// Most fields are mostly spaces (zero bytes in a record never written): they are passed over
// eight at a time.
std::string_view trimmed(std::string_view field) {
    constexpr std::uint64_t Spaces = 0x2020202020202020;
    std::size_t length = field.size();
    while (length >= 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, field.data() + length - 8, 8);
        if (eight != Spaces && eight != 0) break;
        length -= 8;
    }
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
    return field.substr(0, length);
}

// A record's fields, each text without its trailing spaces and zero bytes: views into the
// record that it holds, so it is made in place and never copied.
struct ShownCell {
    CellRecord r;
    std::string_view lastPerson = trimmed(textOf(r.lastPerson));
    std::string_view guard = trimmed(textOf(r.guard));
    std::string_view store = trimmed(textOf(r.store));
    std::string_view others[3] = {trimmed(textOf(r.otherPerson1)), trimmed(textOf(r.otherPerson2)),
                                  trimmed(textOf(r.otherPerson3))};
    std::string_view bomb = trimmed(textOf(r.bombInCell));
    std::string_view bombOwner = trimmed(textOf(r.bombOwner));
    std::string_view industry = trimmed(textOf(r.prisonIndustry));
    std::string_view industryOwner = trimmed(textOf(r.industryOwner));
    std::string_view guardOwner = trimmed(textOf(r.guardOwner));
    bool hasPaths() const { return r.path1 != 0 || r.path2 != 0 || r.path3 != 0 || r.path4 != 0; }
};

// A bomb: the bomb marker holds anything but NO (in either case).
bool hasBomb(const ShownCell& c) {
    const std::string_view marker = c.bomb;
    if (marker.size() == 2 && (marker[0] == 'N' || marker[0] == 'n') &&
        (marker[1] == 'O' || marker[1] == 'o'))
        return false;
    return !marker.empty();
}

Holding holdingOf(const ShownCell& c) {
    if (hasBomb(c)) return Holding::Bomb;
    if (!c.guard.empty()) return Holding::Guard;
    if (!c.industry.empty()) return Holding::Industry;
    if (!c.store.empty()) return Holding::Store;
    if (c.r.money != 0) return Holding::Money;
    return Holding::Nothing;
}

// The tooltip: "CELL n", then a line per field that is not empty, labelled as the cell view
// labels it. A label is given with the line end before it and the ": " after it.
struct Tooltip {
    NodeText& out;
    void line(std::string_view label) { out += label; }
    void text(std::string_view label, std::string_view shown) {
        if (shown.empty()) return;
        line(label);
        appendText(out, shown);
    }
    void number(std::string_view label, int value) {
        if (value == 0) return;
        line(label);
        appendNumber(out, value);
    }
};

void appendTooltip(NodeText& out, int cell, const ShownCell& c) {
    const CellRecord& r = c.r;
    out += "tooltip=\"CELL "sv;
    appendNumber(out, cell);
    Tooltip t{out};
    t.text("\\nLAST PERSON HERE: ", c.lastPerson);
    if (c.hasPaths()) {
        t.line("\\nPATH(S): ");
        std::string_view separator;
        for (const int path : {r.path1, r.path2, r.path3, r.path4}) {
            out += separator;
            appendNumber(out, path);
            separator = ", "sv;
        }
    }
    t.number("\\nWEAPON: ", r.weapon);
    t.text("\\nGUARD: ", c.guard);
    t.number("\\nMONEY: ", r.money);
    t.text("\\nSTORE: ", c.store);
    bool first = true;
    for (const std::string_view other : c.others) {
        if (other.empty()) continue;
        if (first) t.line("\\nOTHERS IN CELL: ");
        if (!first) out += ", "sv;
        appendText(out, other);
        first = false;
    }
    t.text("\\nBOMB IN CELL: ", c.bomb);
    t.text("\\nWHO PLACED THE BOMB: ", c.bombOwner);
    t.text("\\nPRISON INDUSTRY: ", c.industry);
    t.text("\\nOWNER OF INDUSTRY: ", c.industryOwner);
    t.number("\\n# OF INMATES GUARDING CELL: ", r.guardCount);
    t.text("\\nWHO GUARDS BELONG TO: ", c.guardOwner);
    t.number("\\nGANG INMATE GUARDS BELONG TO: ", r.guardGang);
    t.number("\\nCELL BLOCK NUMBER: ", r.cellNumber);
    out += '"';
}

// A cell's node as its record shows it: a stub is only its outline and its tooltip.
void addCellNode(std::string& map, int cell, const CellRecordBytes& bytes, bool stub = false) {
    const ShownCell c{decodeCellRecord(bytes)};
    NodeText dot;
    dot += "  "sv;
    appendNumber(dot, cell);
    dot += " ["sv;
    if (stub) {
        appendLook(dot, StubLook);
    } else {
        if (!c.hasPaths()) appendLook(dot, NoPathOutLook);
        if (c.r.cellNumber != cell) appendLook(dot, WrongNumberLook);
        const Holding holding = holdingOf(c);
        if (holding != Holding::Nothing)
            appendLook(dot, HoldingLooks[static_cast<std::size_t>(holding)]);
    }
    appendTooltip(dot, cell, c);
    dot += "];\n"sv;
    map += dot.text();
}

// A node's name: a cell's number as it is, any other number quoted (a negative one would
// otherwise follow "->" as "->-3").
void appendNodeName(std::string& dot, int number, bool cell) {
    if (!cell) dot += '"';
    appendNumber(dot, number);
    if (!cell) dot += '"';
}

void addPath(std::string& dot, const CellBlock& block, const CellPath& path) {
    const PathKind kind = kindOf(block, path);
    if (kind == PathKind::TwoWay && path.from > path.to) return;  // drawn from the other end
    dot += "  "sv;
    appendNumber(dot, path.from);
    dot += " -> "sv;
    appendNodeName(dot, path.to, kind != PathKind::Outside);
    dot += " ["sv;
    dot += kind == PathKind::TwoWay     ? TwoWayLook.attributes
           : kind == PathKind::OneWay   ? OneWayLook.attributes
           : kind == PathKind::ToItself ? ToItselfLook.attributes
                                        : OutsideLook.attributes;
    dot += "];\n"sv;
}

// Which numbers the map draws, and how: for the whole block every one; around a cell those
// within its depth in full, those one path further as stubs.
struct Drawn {
    std::vector<int> distance;  // by number, for the map around a cell; empty for the whole
    int depth = 0;
    bool full(int number) const {
        if (distance.empty()) return true;
        return number >= 0 && static_cast<std::size_t>(number) < distance.size() &&
               distance[number] >= 0 && distance[number] <= depth;
    }
    bool stub(int number) const {
        return !distance.empty() && number >= 0 &&
               static_cast<std::size_t>(number) < distance.size() && distance[number] == depth + 1;
    }
    // A path is drawn from a cell drawn in full, or from a stub to a cell drawn in full.
    bool path(const CellPath& p, int gameSize) const {
        if (full(p.from)) return p.to < 1 || p.to > gameSize || full(p.to) || stub(p.to);
        return stub(p.from) && full(p.to);
    }
};

// The numbers that the drawn paths lead to and that `wanted` picks, each once, in order.
template <typename Wanted>
std::vector<int> targets(const CellBlock& block, const Drawn& drawn, Wanted wanted) {
    const int gameSize = gameSizeOf(block);
    std::vector<int> found;
    for (const CellPath& path : block.paths)
        if (wanted(path) && drawn.path(path, gameSize)) found.push_back(path.to);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void addLateNodes(std::string& dot, const CellBlock& block, const Drawn& drawn) {
    const int gameSize = gameSizeOf(block);
    const std::vector<int> outside =
        targets(block, drawn, [&](const CellPath& p) { return p.to < 1 || p.to > gameSize; });
    for (const int number : outside) {
        dot += "  "sv;
        appendNodeName(dot, number, false);
        dot += " ["sv;
        appendLook(dot, NoCellLook);
        dot += "tooltip=\""sv;
        appendNumber(dot, number);
        dot += ": no cell (the game's cells are 1 to "sv;
        appendNumber(dot, gameSize);
        dot += ")\"];\n"sv;
    }
    const std::vector<int> empty = targets(
        block, drawn, [&](const CellPath& p) { return p.to > block.cells && p.to <= gameSize; });
    for (const int cell : empty) {
        dot += "  "sv;
        appendNumber(dot, cell);
        dot += " ["sv;
        appendLook(dot, drawn.full(cell) ? BeyondFileLook : StubLook);
        dot += "tooltip=\"CELL "sv;
        appendNumber(dot, cell);
        dot += "\\nbeyond the last record of ZELK.DAT: the game finds it empty\"];\n"sv;
    }
    for (const int cell : unreachedCells(block)) {
        if (!drawn.full(cell)) continue;
        dot += "  "sv;
        appendNumber(dot, cell);
        dot += " ["sv;
        dot += NoPathInLook.attributes;
        dot += "];\n"sv;
    }
}

// ---- the legend ----

// The value of one attribute in a look's attributes ("" when it has none).
std::string_view valueIn(std::string_view attributes, std::string_view name) {
    while (!attributes.empty()) {
        const std::size_t end = std::min(attributes.find(", "), attributes.size());
        const std::string_view pair = attributes.substr(0, end);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        attributes.remove_prefix(std::min(end + 2, attributes.size()));
    }
    return {};
}

// A legend's words: a line end starts a line of their own in the table.
std::string legendWords(std::string_view words) {
    std::string html;
    for (const char c : words)
        html += c == '\n' ? "<BR ALIGN=\"LEFT\"/>"sv : std::string_view(&c, 1);
    return html + "<BR ALIGN=\"LEFT\"/>";
}

// The sample of a node's look: a table cell of the node's size drawn as its attributes draw the
// node (the outline's width, colour and dashes, a second outline, the fill, the number's colour).
std::string nodeSample(const Look& look, std::string_view number) {
    const std::string_view width = valueIn(look.attributes, "penwidth");
    const std::string_view colour = valueIn(look.attributes, "color");
    const std::string_view style = valueIn(look.attributes, "style");
    const std::string_view fill = valueIn(look.attributes, "fillcolor");
    const std::string_view text = valueIn(look.attributes, "fontcolor");
    const bool doubled = valueIn(look.attributes, "peripheries") == "2";
    std::string outline = " BORDER=\"" + std::string(width.empty() ? "1" : width) + "\"";
    if (!colour.empty()) outline += " COLOR=\"" + std::string(colour) + "\"";
    if (style == "dashed" || style == "dotted") outline += " STYLE=\"" + std::string(style) + "\"";
    std::string inside = " CELLPADDING=\"0\" FIXEDSIZE=\"TRUE\" WIDTH=\"30\" HEIGHT=\"22\"";
    if (!fill.empty()) inside += " BGCOLOR=\"" + std::string(fill) + "\"";
    std::string shown(number);
    if (!text.empty()) shown = "<FONT COLOR=\"" + std::string(text) + "\">" + shown + "</FONT>";
    if (!doubled) return "<TD" + outline + inside + ">" + shown + "</TD>";
    return "<TD><TABLE" + outline + " CELLSPACING=\"2\" CELLPADDING=\"0\"><TR><TD" + outline +
           inside + ">" + shown + "</TD></TR></TABLE></TD>";
}

// The sample of a path's look: an arrow (a line for paths both ways, a loop for a path back)
// in the path's colour.
std::string pathSample(const Look& look) {
    const std::string_view colour = valueIn(look.attributes, "color");
    const std::string_view glyph = valueIn(look.attributes, "dir") == "none" ? "\u2014"sv
                                   : &look == &ToItselfLook                  ? "\u21bb"sv
                                                                             : "\u2192"sv;
    std::string font = "<FONT POINT-SIZE=\"16\"";
    if (!colour.empty()) font += " COLOR=\"" + std::string(colour) + "\"";
    return "<TD>" + font + ">" + std::string(glyph) + "</FONT></TD>";
}

// One node, framed: a table of two columns of samples with their words, the cells' outlines on
// the left, the fills and the paths on the right.
std::string legendText(bool stubs) {
    std::vector<std::string> left;
    const auto node = [&left](const Look& look, std::string_view number = "12") {
        left.push_back(nodeSample(look, number) + "<TD ALIGN=\"LEFT\">" + legendWords(look.words) +
                       "</TD>");
    };
    node(CellLook);
    node(NoPathOutLook);
    node(NoPathInLook);
    node(NoPathInOrOutLook);
    node(WrongNumberLook);
    node(BeyondFileLook);
    if (stubs) node(StubLook);
    node(NoCellLook, "1001");
    std::vector<std::string> right;
    right.reserve(HoldingLooks.size() + 4);
    for (const Look& look : HoldingLooks)
        right.push_back(nodeSample(look, "12") + "<TD ALIGN=\"LEFT\">" + legendWords(look.words) +
                        "</TD>");
    for (const Look* look : {&TwoWayLook, &OneWayLook, &ToItselfLook, &OutsideLook})
        right.push_back(pathSample(*look) + "<TD ALIGN=\"LEFT\">" + legendWords(look->words) +
                        "</TD>");
    std::string text =
        "  \"legend\" [shape=plain, fixedsize=false, tooltip=\"legend\", label=<\n"
        "    <TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"3\" CELLPADDING=\"2\" "
        "BGCOLOR=\"white\">\n"
        "    <TR><TD COLSPAN=\"4\"><B>legend</B></TD></TR>\n";
    for (std::size_t row = 0; row < std::max(left.size(), right.size()); ++row) {
        text += "    <TR>";
        text += row < left.size() ? left[row] : "<TD COLSPAN=\"2\"></TD>";
        text += row < right.size() ? right[row] : "<TD COLSPAN=\"2\"></TD>";
        text += "</TR>\n";
    }
    return text + "    </TABLE>>];\n";
}

// The graph's label: what it shows.
void addLabel(std::string& dot, const CellBlock& block, const std::optional<MapArea>& area,
              std::size_t drawn) {
    dot += "  label=\"ZELK.DAT: "sv;
    if (area) {
        dot += "the cells within "sv;
        appendNumber(dot, area->depth);
        dot += area->depth == 1 ? " path of cell "sv : " paths of cell "sv;
        appendNumber(dot, area->cell);
        dot += " ("sv;
        appendNumber(dot, static_cast<int>(drawn));
        dot += " of "sv;
    }
    appendNumber(dot, block.cells);
    dot += block.cells == 1 ? " cell"sv : " cells"sv;
    dot += " of a "sv;
    appendNumber(dot, gameSizeOf(block));
    dot += "-cell game"sv;
    if (area) dot += ')';
    dot += "\";\n}\n"sv;
}

CellRecordBytes recordOf(const std::string& records, int cell) {
    CellRecordBytes record;
    std::memcpy(record.data(), records.data() + static_cast<std::size_t>(cell - 1) * CellRecordSize,
                CellRecordSize);
    return record;
}

template <typename Out>
void appendText(Out& out, std::string_view bytes) {
    while (!bytes.empty()) {
        // A run of printable ASCII that needs no escape goes in as it is.
        std::size_t run = 0;
        while (run < bytes.size() && bytes[run] >= ' ' && bytes[run] < 127 && bytes[run] != '"' &&
               bytes[run] != '\\' && bytes[run] != '&')
            ++run;
        out += bytes.substr(0, run);
        bytes.remove_prefix(run);
        if (bytes.empty()) return;
        const char c = bytes.front();
        bytes.remove_prefix(1);
        switch (c) {
            case '"':
                out += "\\\""sv;
                break;
            case '\\':
                out += "\\\\\\\\"sv;
                break;
            case '&':
                out += "&amp;"sv;
                break;
            default: {
                std::string glyph;  // three bytes at most: no allocation
                appendGlyph(glyph, static_cast<unsigned char>(c));
                out += glyph;
            }
        }
    }
}

}  // namespace

std::optional<MapArea> parseMapArea(std::string_view value) {
    // Decimal digits, at least one; a number beyond `most` is taken as `most`.
    const auto number = [&value](int most, int& into) {
        std::size_t length = 0;
        long long n = 0;
        while (length < value.size() && value[length] >= '0' && value[length] <= '9') {
            n = std::min<long long>(n * 10 + (value[length] - '0'), most);
            ++length;
        }
        value.remove_prefix(length);
        into = static_cast<int>(n);
        return length > 0;
    };
    MapArea area;
    if (!number(std::numeric_limits<int>::max(), area.cell)) return std::nullopt;
    if (!value.empty()) {
        if (value.front() != ':') return std::nullopt;
        value.remove_prefix(1);
        if (!number(LargeGameSize, area.depth) || !value.empty()) return std::nullopt;
    }
    return area;
}

CellMap startCellMap(std::optional<MapArea> area) {
    CellMap map;
    map.area = area;
    if (area) {
        // The records are kept until it is known which of them the map draws.
        map.records.reserve(std::size_t{LargeGameSize} * CellRecordSize);
        return map;
    }
    // Room for a block of 1000 cells as a game has them (about 180 bytes each), so that the
    // text is not copied as it grows; pages that are not written take no memory.
    map.dot.reserve(std::size_t{256} * 1024);
    map.dot += Opening;
    return map;
}

void addCellMapBytes(CellMap& map, std::string_view bytes) {
    if (map.area) {
        addBlockBytes(map.block, bytes, [&map](int, const CellRecordBytes& record) {
            map.records.append(reinterpret_cast<const char*>(record.data()), record.size());
        });
        return;
    }
    addBlockBytes(map.block, bytes, [&map](int cell, const CellRecordBytes& record) {
        addCellNode(map.dot, cell, record);
    });
}

std::optional<std::string> finishCellMap(CellMap& map) {
    CellBlock& block = map.block;
    finishBlock(block);
    const std::optional<MapArea>& area = map.area;
    Drawn drawn;
    std::size_t count = 0;
    if (area) {
        if (area->cell < 1 || area->cell > block.cells) return std::nullopt;
        drawn.depth = area->depth;
        drawn.distance = pathDistances(block, area->cell, area->depth + 1);
        map.dot += Opening;
        for (int cell = 1; cell <= block.cells; ++cell) {
            if (!drawn.full(cell) && !drawn.stub(cell)) continue;
            addCellNode(map.dot, cell, recordOf(map.records, cell), drawn.stub(cell));
            count += drawn.full(cell);
        }
    }
    const int gameSize = gameSizeOf(block);
    for (const CellPath& path : block.paths)
        if (drawn.path(path, gameSize)) addPath(map.dot, block, path);
    addLateNodes(map.dot, block, drawn);
    if (area) {
        static const std::string legend = legendText(true);
        map.dot += legend;
    } else {
        static const std::string legend = legendText(false);
        map.dot += legend;
    }
    addLabel(map.dot, block, area, count);
    return std::move(map.dot);
}

std::optional<std::string> cellMapOf(std::string_view fileBytes, std::optional<MapArea> area) {
    CellMap map = startCellMap(area);
    addCellMapBytes(map, fileBytes);
    return finishCellMap(map);
}

std::vector<int> pathDistances(const CellBlock& block, int cell, int limit) {
    const int gameSize = gameSizeOf(block);
    std::vector<int> distance(static_cast<std::size_t>(gameSize) + 1, -1);
    if (cell < 1 || cell > gameSize) return distance;
    // Each number's neighbours either way, the paths between two cells of the game, gathered
    // by number: where each number's begin, then the neighbours.
    std::vector<std::uint32_t> first(static_cast<std::size_t>(gameSize) + 2, 0);
    const auto joins = [gameSize](const CellPath& p) {
        return p.from != p.to && p.to >= 1 && p.to <= gameSize;
    };
    for (const CellPath& p : block.paths) {
        if (!joins(p)) continue;
        ++first[static_cast<std::size_t>(p.from) + 1];
        ++first[static_cast<std::size_t>(p.to) + 1];
    }
    for (std::size_t n = 1; n < first.size(); ++n) first[n] += first[n - 1];
    std::vector<std::int16_t> neighbours(first.back());
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const CellPath& p : block.paths) {
        if (!joins(p)) continue;
        neighbours[next[static_cast<std::size_t>(p.from)]++] = p.to;
        neighbours[next[static_cast<std::size_t>(p.to)]++] = p.from;
    }
    // Breadth first, one ring of cells after the other.
    std::vector<int> ring{cell};
    distance[static_cast<std::size_t>(cell)] = 0;
    for (int d = 1; d <= limit && !ring.empty(); ++d) {
        std::vector<int> outer;
        for (const int from : ring)
            for (std::uint32_t k = first[static_cast<std::size_t>(from)];
                 k < first[static_cast<std::size_t>(from) + 1]; ++k) {
                const auto to = static_cast<std::size_t>(neighbours[k]);
                if (distance[to] >= 0) continue;
                distance[to] = d;
                outer.push_back(static_cast<int>(to));
            }
        ring = std::move(outer);
    }
    return distance;
}

void appendDotText(std::string& out, std::string_view bytes) {
    appendText(out, bytes);
}

}  // namespace zelk
