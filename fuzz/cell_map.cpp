// The map of the cell block (zelkfix --map) on arbitrary records: the input's bytes are the
// cell file (the first byte also says how: 255 pads the file with records of zero bytes to 501,
// a game of 1000 cells; it also says where the file is cut in two pieces).
// Every output must be read by the strict DOT reader of the tests (no byte of a field may end
// a string, start an escape or bring an attribute), and:
//   - each cell of the file is a node, its tooltip starting with its number;
//   - every path starts at a cell, and a cell has at most four;
//   - the text is the same whatever the pieces the file comes in.
#include "zelkfix/cell_map.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "tests/unit/dot_checker.h"

namespace {

constexpr std::size_t RecordSize = 313;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0xFF && file.size() < 501 * RecordSize) file.resize(501 * RecordSize);
    const std::size_t cells = std::min<std::size_t>(file.size() / RecordSize, 1000);

    const std::string dot = *zelk::cellMapOf(file);
    const dotcheck::Reading reading = dotcheck::readDot(dot);
    check(reading.ok);
    const dotcheck::Graph& g = reading.graph;
    for (std::size_t cell = 1; cell <= cells; ++cell) {
        const std::string name = std::to_string(cell);
        const auto node = g.nodes.find(name);
        check(node != g.nodes.end());
        check(dotcheck::unescaped(node->second.at("tooltip")).rfind("CELL " + name, 0) == 0);
    }
    std::map<std::string, int> paths;
    for (const dotcheck::Edge& edge : g.edges) {
        const int from = std::atoi(edge.from.c_str());
        check(from >= 1 && static_cast<std::size_t>(from) <= cells);
        check(++paths[edge.from] <= 4);
    }

    const std::size_t cut = data[0] * file.size() / 255;
    zelk::CellMap map = zelk::startCellMap();
    zelk::addCellMapBytes(map, std::string_view(file).substr(0, cut));
    zelk::addCellMapBytes(map, std::string_view(file).substr(cut));
    check(*zelk::finishCellMap(map) == dot);
    return 0;
}
