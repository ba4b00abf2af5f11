// The map of the cell block (zelkfix --map) on arbitrary records: the input's bytes after the
// first are the cell file; the first byte also says how it is read. 255 pads the file with
// records of zero bytes to 501, a game of 1000 cells; it also says where the file is cut in two
// pieces, and the depth of the map around a cell (the last byte says which cell).
// Every output must be read by the strict DOT reader of the tests (no byte of a field may end
// a string, start an escape or bring an attribute), every look it draws must be one its legend
// explains, and:
//   - the whole block: each cell of the file is a node, its tooltip starting with its number;
//     every path starts at a cell, and a cell has at most four;
//   - around a cell: the cells drawn in full are those within the depth of paths either way,
//     the stubs those one path further (as a plain walk over the records' paths finds them); a
//     cell that the file does not hold gives no map;
//   - the whole block's text is the same whatever the pieces the file comes in (the map around
//     a cell takes them by the same code).
// A game of 1000 cells is fuzzed through the map around a cell only: the whole map of the 500
// records of padding would take nearly all of each run, and it draws every record with the
// code that draws the cells around one.
#include "zelkfix/cell_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/dot_checker.h"

namespace {

constexpr std::size_t RecordSize = 313;

void check(bool condition) {
    if (!condition) std::abort();
}

// The map of `file` made from two pieces cut at `cut`.
std::string inPieces(const std::string& file, std::size_t cut) {
    zelk::CellMap map = zelk::startCellMap();
    zelk::addCellMapBytes(map, std::string_view(file).substr(0, cut));
    zelk::addCellMapBytes(map, std::string_view(file).substr(cut));
    return *zelk::finishCellMap(map);
}

// The legend's statement in a map's text, from its start to its end.
std::string_view legendIn(std::string_view dot) {
    const std::size_t start = dot.find("\n  \"legend\" [");
    check(start != std::string_view::npos);
    const std::size_t end = dot.find(">];\n", start);
    check(end != std::string_view::npos);
    return dot.substr(start + 1, end + 4 - start - 1);
}

// A legend read once: it is the same whatever the records, one for the whole block and one
// for the map around a cell.
struct KnownLegend {
    std::string statement;
    dotcheck::Legend legend;
};
KnownLegend knownLegend(std::optional<zelk::MapArea> area) {
    const std::string dot = *zelk::cellMapOf(std::string(RecordSize, '\0'), area);
    const dotcheck::Reading reading = dotcheck::readDot(dot);
    check(reading.ok);
    KnownLegend known{std::string(legendIn(dot)), dotcheck::legendOf(reading.graph)};
    check(known.legend.ok);
    return known;
}

// The map read by the strict reader, its legend the known one (read apart, once), and every
// look of its nodes and paths one that the legend explains.
const dotcheck::Graph& readAndExplained(const std::string& dot, bool around,
                                        dotcheck::Reading& reading) {
    static const KnownLegend whole = knownLegend(std::nullopt);
    static const KnownLegend aroundCell = knownLegend(zelk::MapArea{1, 2});
    const KnownLegend& known = around ? aroundCell : whole;
    const std::string_view legend = legendIn(dot);
    check(legend == known.statement);
    std::string rest(dot);
    rest.erase(static_cast<std::size_t>(legend.data() - dot.data()), legend.size());
    reading = dotcheck::readDot(rest);
    check(reading.ok);
    for (const auto& [name, attributes] : reading.graph.nodes)
        check(dotcheck::unexplained(known.legend, attributes).empty());
    for (const dotcheck::Edge& edge : reading.graph.edges)
        check(dotcheck::unexplained(known.legend, edge.attributes).empty());
    return reading.graph;
}

void checkWholeMap(const std::string& file, std::size_t cells, std::size_t cut) {
    const std::string dot = *zelk::cellMapOf(file);
    dotcheck::Reading reading;
    const dotcheck::Graph& g = readAndExplained(dot, false, reading);
    for (std::size_t cell = 1; cell <= cells; ++cell) {
        const std::string name = std::to_string(cell);
        const auto node = g.nodes.find(name);
        check(node != g.nodes.end());
        check(node->second.at("tooltip").rfind("CELL " + name, 0) == 0);
    }
    std::map<std::string, int> paths;
    for (const dotcheck::Edge& edge : g.edges) {
        const int from = std::atoi(edge.from.c_str());
        check(from >= 1 && static_cast<std::size_t>(from) <= cells);
        check(++paths[edge.from] <= 4);
    }
    check(inPieces(file, cut) == dot);
}

// How far each number of the game is from `cell`, walking the records' paths either way: one
// ring after the other, each from a look at every path.
std::vector<int> walk(const std::string& file, std::size_t cells, int cell, int limit) {
    const int gameSize = cells > 500 ? 1000 : 500;
    std::vector<std::pair<int, int>> paths;
    for (std::size_t n = 1; n <= cells; ++n)
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = (n - 1) * RecordSize + 32 + 2 * k;
            const auto to = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(static_cast<unsigned char>(file[at]) |
                                           static_cast<unsigned char>(file[at + 1]) << 8));
            if (to >= 1 && to <= gameSize) paths.emplace_back(static_cast<int>(n), to);
        }
    std::vector<int> distance(static_cast<std::size_t>(gameSize) + 1, -1);
    distance[static_cast<std::size_t>(cell)] = 0;
    for (int d = 0; d < limit; ++d)
        for (const auto& [from, to] : paths)
            for (const auto& [a, b] : {std::pair{from, to}, std::pair{to, from}})
                if (distance[static_cast<std::size_t>(a)] == d &&
                    distance[static_cast<std::size_t>(b)] < 0)
                    distance[static_cast<std::size_t>(b)] = d + 1;
    return distance;
}

void checkMapAround(const std::string& file, std::size_t cells, zelk::MapArea area) {
    const std::optional<std::string> dot = zelk::cellMapOf(file, area);
    check(dot.has_value() == (area.cell >= 1 && static_cast<std::size_t>(area.cell) <= cells));
    if (!dot) return;
    dotcheck::Reading reading;
    const dotcheck::Graph& g = readAndExplained(*dot, true, reading);
    const std::vector<int> distance = walk(file, cells, area.cell, area.depth + 1);
    // Each cell drawn is as far as it should be, and as many are drawn as are that near.
    std::size_t drawn = 0;
    for (const auto& [name, attributes] : g.nodes) {
        const int n = std::atoi(name.c_str());
        if (n < 1 || static_cast<std::size_t>(n) >= distance.size()) continue;  // no cell
        ++drawn;
        check(distance[static_cast<std::size_t>(n)] >= 0);
        const auto style = attributes.find("style");
        const bool stub = style != attributes.end() && style->second == "dotted";
        check(stub == (distance[static_cast<std::size_t>(n)] == area.depth + 1));
    }
    // A path is drawn from a cell drawn in full, or from a stub to one.
    const auto near = [&](const std::string& name) {
        const int n = std::atoi(name.c_str());
        return n >= 1 && static_cast<std::size_t>(n) < distance.size() &&
               distance[static_cast<std::size_t>(n)] <= area.depth &&
               distance[static_cast<std::size_t>(n)] >= 0;
    };
    for (const dotcheck::Edge& edge : g.edges) check(near(edge.from) || near(edge.to));
    check(drawn == static_cast<std::size_t>(std::count_if(distance.begin(), distance.end(),
                                                          [](int d) { return d >= 0; })));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t given = std::min<std::size_t>(file.size() / RecordSize, 1000);
    const bool large = data[0] == 0xFF;
    if (large && file.size() < 501 * RecordSize) file.resize(501 * RecordSize);
    const std::size_t cells = std::min<std::size_t>(file.size() / RecordSize, 1000);
    const std::size_t cut = data[0] * file.size() / 255;

    if (!large) checkWholeMap(file, cells, cut);
    const int cell = 1 + data[size - 1] % static_cast<int>(std::max<std::size_t>(given, 1));
    checkMapAround(file, cells, {cell, data[0] % 4});
    if (!large) check(!zelk::cellMapOf(file, zelk::MapArea{static_cast<int>(cells) + 1, 2}));
    return 0;
}
