// The DOT text of the cell block: the graph's settings, a node per record as it comes, then the
// paths, the nodes that only the whole block tells, and the legend.
#include "zelkfix/cell_map.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/terminal/glyphs.h"

namespace zelk {

namespace {

using namespace std::string_view_literals;

// The graph's colours and shapes, each named once: the legend uses the same.
constexpr std::string_view NoWayOutShape = "octagon";
constexpr std::string_view NoWayInShape = "diamond";
constexpr std::string_view CutOffShape = "doubleoctagon";
constexpr std::string_view OneWayColour = "blue";
constexpr std::string_view ToItselfColour = "purple";
constexpr std::string_view OutsideColour = "red";

// What fills a cell: the first of these that it holds.
enum class Holding { Nothing, Bomb, Guard, Industry, Store, Money };
struct HoldingLook {
    Holding holding;
    std::string_view colour;
    std::string_view name;  // in the legend
};
constexpr std::array<HoldingLook, 5> Holdings = {{
    {Holding::Bomb, "orange", "bomb"},
    {Holding::Guard, "lightskyblue", "guard"},
    {Holding::Industry, "plum", "prison\\nindustry"},
    {Holding::Store, "khaki", "store"},
    {Holding::Money, "palegreen", "money"},
}};

// sfdp, with at most 10 rounds of its prism method to move overlapping nodes apart: with
// Graphviz's 1000 a block of 1000 cells laid out like a game's takes 1.5 s to draw, with 10
// about 0.4 s and looks the same.
constexpr const char* Opening =
    "digraph \"ZELK.DAT\" {\n"
    "  charset=\"UTF-8\";\n"
    "  layout=sfdp;\n"
    "  overlap=prism10;\n"
    "  outputorder=edgesfirst;\n"
    "  node [shape=circle, fixedsize=true, width=0.4, fontsize=10];\n"
    "  edge [arrowsize=0.6];\n";

void appendNumber(std::string& out, int number) {
    char digits[12];
    char* const end = digits + sizeof digits;
    char* at = end;
    unsigned rest = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        *--at = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (number < 0) *--at = '-';
    out.append(at, static_cast<std::size_t>(end - at));
}

template <std::size_t N>
std::string_view textOf(const std::array<char, N>& field) {
    return {field.data(), N};
}

// A text field without its trailing spaces and zero bytes; empty when it holds nothing else.
// Most fields are mostly spaces: they are passed over eight at a time.
std::string_view trimmed(std::string_view field) {
    std::size_t length = field.size();
    while (length >= 8 && std::memcmp(field.data() + length - 8, "        ", 8) == 0) length -= 8;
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
    std::string& out;
    void line(std::string_view label) { out += label; }
    void text(std::string_view label, std::string_view shown) {
        if (shown.empty()) return;
        line(label);
        appendDotText(out, shown);
    }
    void number(std::string_view label, int value) {
        if (value == 0) return;
        line(label);
        appendNumber(out, value);
    }
};

void appendTooltip(std::string& out, int cell, const ShownCell& c) {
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
        appendDotText(out, other);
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

void addCellNode(std::string& dot, int cell, const CellRecordBytes& bytes) {
    const ShownCell c{decodeCellRecord(bytes)};
    dot += "  "sv;
    appendNumber(dot, cell);
    dot += " ["sv;
    if (!c.hasPaths()) {
        dot += "shape="sv;
        dot += NoWayOutShape;
        dot += ", "sv;
    }
    const Holding holding = holdingOf(c);
    for (const HoldingLook& look : Holdings) {
        if (look.holding != holding) continue;
        dot += "style=filled, fillcolor="sv;
        dot += look.colour;
        dot += ", "sv;
    }
    appendTooltip(dot, cell, c);
    dot += "];\n"sv;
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
    if (kind == PathKind::TwoWay) {
        dot += " [dir=both];\n"sv;
        return;
    }
    dot += " [color="sv;
    dot += kind == PathKind::OneWay     ? OneWayColour
           : kind == PathKind::ToItself ? ToItselfColour
                                        : OutsideColour;
    dot += "];\n"sv;
}

// The numbers that paths lead to and that `wanted` picks, each once, in order.
template <typename Wanted>
std::vector<int> targets(const CellBlock& block, Wanted wanted) {
    std::vector<int> found;
    for (const CellPath& path : block.paths)
        if (wanted(path)) found.push_back(path.to);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void addLateNodes(std::string& dot, const CellBlock& block) {
    const int gameSize = gameSizeOf(block);
    const std::vector<int> outside =
        targets(block, [&](const CellPath& p) { return p.to < 1 || p.to > gameSize; });
    for (const int number : outside) {
        dot += "  ";
        appendNodeName(dot, number, false);
        dot += " [shape=box, fixedsize=false, style=filled, fillcolor=";
        dot += OutsideColour;
        dot += ", fontcolor=white, tooltip=\"";
        appendNumber(dot, number);
        dot += ": no cell (the game's cells are 1 to ";
        appendNumber(dot, gameSize);
        dot += ")\"];\n";
    }
    const std::vector<int> empty =
        targets(block, [&](const CellPath& p) { return p.to > block.cells && p.to <= gameSize; });
    for (const int cell : empty) {
        dot += "  ";
        appendNumber(dot, cell);
        dot += " [shape=";
        dot += NoWayOutShape;
        dot += ", style=dashed, tooltip=\"CELL ";
        appendNumber(dot, cell);
        dot += "\\nbeyond the last record of ZELK.DAT: the game finds it empty\"];\n";
    }
    for (const int cell : unreachedCells(block)) {
        dot += "  ";
        appendNumber(dot, cell);
        dot += " [shape=";
        dot += hasNoPathOut(block, cell) ? CutOffShape : NoWayInShape;
        dot += "];\n";
    }
}

// ---- the legend ----

// A node drawn as the cells of each kind are, and a path of each kind from its label to a
// point (or back to its label). The entries are chained by invisible edges, so that a layout
// without clusters (sfdp's) still keeps them together, as one part beside the block.
std::string legendText() {
    std::string text =
        "  subgraph cluster_legend {\n"
        "    label=\"legend\";\n"
        "    fontsize=10;\n"
        "    node [fixedsize=false, width=0.3, fontsize=9, margin=0.03];\n";
    int entries = 0;
    const auto name = [](int k) { return "\"legend " + std::to_string(k) + "\""; };
    const auto node = [&](std::string_view label, const std::string& attributes) {
        text += "    " + name(++entries) + " [label=\"" + std::string(label) + "\"" +
                (attributes.empty() ? "" : ", " + attributes) + "];\n";
    };
    const auto path = [&](std::string_view label, std::string_view colour, bool loop = false) {
        node(label, "shape=plaintext");
        std::string end = name(entries);
        if (!loop) {
            end = "\"legend " + std::to_string(entries) + " end\"";
            text += "    " + end + " [shape=point, width=0.06];\n";
        }
        text += "    " + name(entries) + " -> " + end + " [" +
                (colour.empty() ? "dir=both" : "color=" + std::string(colour)) + "];\n";
    };
    const std::string shape = "shape=";
    node("cell", "");
    node("no path\\nout", shape + std::string(NoWayOutShape));
    node("no path\\nin", shape + std::string(NoWayInShape));
    node("no path\\nin or out", shape + std::string(CutOffShape));
    node("no cell",
         "shape=box, style=filled, fillcolor=" + std::string(OutsideColour) + ", fontcolor=white");
    for (const HoldingLook& look : Holdings)
        node(look.name, "style=filled, fillcolor=" + std::string(look.colour));
    path("two ways", "");
    path("one way", OneWayColour);
    path("to itself", ToItselfColour, true);
    path("to no cell", OutsideColour);
    text += "    edge [style=invis];\n";
    for (int k = 1; k < entries; ++k) text += "    " + name(k) + " -> " + name(k + 1) + ";\n";
    return text + "  }\n";
}

}  // namespace

CellMap startCellMap() {
    CellMap map;
    // Room for a block of 1000 cells as a game has them (about 180 bytes each), so that the
    // text is not copied as it grows; pages that are not written take no memory.
    map.dot.reserve(std::size_t{256} * 1024);
    map.dot += Opening;
    return map;
}

void addCellMapBytes(CellMap& map, std::string_view bytes) {
    addBlockBytes(map.block, bytes, [&map](int cell, const CellRecordBytes& record) {
        addCellNode(map.dot, cell, record);
    });
}

std::string finishCellMap(CellMap& map) {
    CellBlock& block = map.block;
    finishBlock(block);
    for (const CellPath& path : block.paths) addPath(map.dot, block, path);
    addLateNodes(map.dot, block);
    static const std::string legend = legendText();
    map.dot += legend;
    map.dot += "  label=\"ZELK.DAT: ";
    appendNumber(map.dot, block.cells);
    map.dot += block.cells == 1 ? " cell" : " cells";
    map.dot += " of a ";
    appendNumber(map.dot, gameSizeOf(block));
    map.dot += "-cell game\";\n}\n";
    return std::move(map.dot);
}

std::string cellMapOf(std::string_view fileBytes) {
    CellMap map = startCellMap();
    addCellMapBytes(map, fileBytes);
    return finishCellMap(map);
}

void appendDotText(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        // A run of printable ASCII that needs no escape goes in as it is.
        std::size_t run = 0;
        while (run < bytes.size() && bytes[run] >= ' ' && bytes[run] < 127 && bytes[run] != '"' &&
               bytes[run] != '\\' && bytes[run] != '&')
            ++run;
        out.append(bytes.data(), run);
        bytes.remove_prefix(run);
        if (bytes.empty()) return;
        const char c = bytes.front();
        bytes.remove_prefix(1);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                appendGlyph(out, static_cast<unsigned char>(c));
        }
    }
}

}  // namespace zelk
