// The DOT text of the cell block: the graph's settings, a node per record as it comes, then the
// paths, the nodes that only the whole block tells, and the legend.
#include "zelkfix/cell_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "common/terminal/glyphs.h"

namespace zelk {

namespace {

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

constexpr const char* Opening =
    "digraph \"ZELK.DAT\" {\n"
    "  charset=\"UTF-8\";\n"
    "  layout=sfdp;\n"
    "  overlap=prism;\n"
    "  outputorder=edgesfirst;\n"
    "  node [shape=circle, fixedsize=true, width=0.4, fontsize=10];\n"
    "  edge [arrowsize=0.6];\n";

void appendNumber(std::string& out, int number) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

template <std::size_t N>
std::string_view textOf(const std::array<char, N>& field) {
    return {field.data(), N};
}

// A text field without its trailing spaces and zero bytes; empty when it holds nothing else.
std::string_view trimmed(std::string_view field) {
    const std::size_t last = field.find_last_not_of(std::string_view(" \0", 2));
    return last == std::string_view::npos ? std::string_view() : field.substr(0, last + 1);
}

bool hasBomb(const CellRecord& r) {
    const std::string_view marker = trimmed(textOf(r.bombInCell));
    if (marker.size() == 2 && (marker[0] == 'N' || marker[0] == 'n') &&
        (marker[1] == 'O' || marker[1] == 'o'))
        return false;
    return !marker.empty();
}

Holding holdingOf(const CellRecord& r) {
    if (hasBomb(r)) return Holding::Bomb;
    if (!trimmed(textOf(r.guard)).empty()) return Holding::Guard;
    if (!trimmed(textOf(r.prisonIndustry)).empty()) return Holding::Industry;
    if (!trimmed(textOf(r.store)).empty()) return Holding::Store;
    if (r.money != 0) return Holding::Money;
    return Holding::Nothing;
}

// The tooltip: "CELL n", then a line per field that is not empty, labelled as the cell view
// labels it.
struct Tooltip {
    std::string& out;
    void line(std::string_view label) {
        out += "\\n";
        out += label;
        out += ": ";
    }
    void text(std::string_view label, std::string_view field) {
        const std::string_view shown = trimmed(field);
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

void appendTooltip(std::string& out, int cell, const CellRecord& r) {
    out += "tooltip=\"CELL ";
    appendNumber(out, cell);
    Tooltip t{out};
    t.text("LAST PERSON HERE", textOf(r.lastPerson));
    if (r.path1 != 0 || r.path2 != 0 || r.path3 != 0 || r.path4 != 0) {
        t.line("PATH(S)");
        const char* separator = "";
        for (const int path : {r.path1, r.path2, r.path3, r.path4}) {
            out += separator;
            appendNumber(out, path);
            separator = ", ";
        }
    }
    t.number("WEAPON", r.weapon);
    t.text("GUARD", textOf(r.guard));
    t.number("MONEY", r.money);
    t.text("STORE", textOf(r.store));
    const std::string_view others[] = {trimmed(textOf(r.otherPerson1)),
                                       trimmed(textOf(r.otherPerson2)),
                                       trimmed(textOf(r.otherPerson3))};
    const char* separator = nullptr;
    for (const std::string_view other : others) {
        if (other.empty()) continue;
        if (separator == nullptr) t.line("OTHERS IN CELL");
        if (separator != nullptr) out += separator;
        appendDotText(out, other);
        separator = ", ";
    }
    t.text("BOMB IN CELL", textOf(r.bombInCell));
    t.text("WHO PLACED THE BOMB", textOf(r.bombOwner));
    t.text("PRISON INDUSTRY", textOf(r.prisonIndustry));
    t.text("OWNER OF INDUSTRY", textOf(r.industryOwner));
    t.number("# OF INMATES GUARDING CELL", r.guardCount);
    t.text("WHO GUARDS BELONG TO", textOf(r.guardOwner));
    t.number("GANG INMATE GUARDS BELONG TO", r.guardGang);
    t.number("CELL BLOCK NUMBER", r.cellNumber);
    out += '"';
}

void addCellNode(std::string& dot, int cell, const CellRecordBytes& bytes) {
    const CellRecord r = decodeCellRecord(bytes);
    dot += "  ";
    appendNumber(dot, cell);
    dot += " [";
    if (r.path1 == 0 && r.path2 == 0 && r.path3 == 0 && r.path4 == 0) {
        dot += "shape=";
        dot += NoWayOutShape;
        dot += ", ";
    }
    const Holding holding = holdingOf(r);
    for (const HoldingLook& look : Holdings) {
        if (look.holding != holding) continue;
        dot += "style=filled, fillcolor=";
        dot += look.colour;
        dot += ", ";
    }
    appendTooltip(dot, cell, r);
    dot += "];\n";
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
    dot += "  ";
    appendNumber(dot, path.from);
    dot += " -> ";
    appendNodeName(dot, path.to, kind != PathKind::Outside);
    switch (kind) {
        case PathKind::TwoWay:
            dot += " [dir=both]";
            break;
        case PathKind::OneWay:
            dot += " [color=";
            dot += OneWayColour;
            dot += ']';
            break;
        case PathKind::ToItself:
            dot += " [color=";
            dot += ToItselfColour;
            dot += ']';
            break;
        case PathKind::Outside:
            dot += " [color=";
            dot += OutsideColour;
            dot += ']';
            break;
    }
    dot += ";\n";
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
        targets(block, [&](const CellPath& p) { return kindOf(block, p) == PathKind::Outside; });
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
    map.dot.reserve(std::size_t{64} * 1024);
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
    for (const char c : bytes) {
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
