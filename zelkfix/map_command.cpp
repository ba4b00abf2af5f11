// `zelkfix --map`: the graph made in the same pass as the read, and written once the file is
// closed, so that a slow reader of the output never keeps the shared lock that a repair or the
// editor waits for.
#include "zelkfix/map_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/files/cell_file.h"
#include "common/files/data_file.h"
#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"
#include "common/values/escaped_text.h"
#include "zelkfix/cell_map.h"
#include "zelkfix/folder_check.h"

namespace zelk {

namespace {

// Failure places of the map (segment 4500): the check's steps of reading ZELK.DAT (0011
// opening, 0021 its lock, 0031 a read), and:
constexpr std::uint16_t MapSegment = 0x4500;
constexpr FailurePlace CellFileRefused{MapSegment, 0x0041};  // missing, or refused by the door
constexpr const char* ModuleName = "ZELKFIX ";
// --map=CELL of a cell that the file does not hold.
constexpr int ExitNoSuchCell = 1;

}  // namespace

int runCellMap(const CommandLine& commandLine) {
    const ProgramCommandLine& program = *commandLine.program;
    const std::string name(program.name);
    std::optional<MapArea> area;
    if (const std::optional<std::string_view> value = commandLine.command.value) {
        area = parseMapArea(*value);
        if (!area) {
            // A value of another form is a wrong command line, refused as the others are.
            writeFully(STDERR_FILENO, name + ": '--map=" + escapedText(*value) +
                                          "' is not --map=CELL or --map=CELL:DEPTH; try '" + name +
                                          " --help'\n");
            return ExitUsage;
        }
    }
    CellMap map = startCellMap(area);
    const CellFileReading reading =
        readCellFile(MapSegment, [&map](std::string_view bytes) { addCellMapBytes(map, bytes); });
    int error = reading.error;
    FailurePlace place = reading.place;
    if (error == 0 && reading.refusal != Refusal::None) {
        OpenedFile refused;
        refused.refusal = reading.refusal;
        error = refusalError(refused, CellFileName, true);
        place = CellFileRefused;
    }
    if (error != 0) {
        // The fatal report as the programs print it when output is redirected.
        writeFully(STDERR_FILENO, "\n" + fatalReportLine(error, place, ModuleName) + "\n");
        return ExitFatal;
    }
    const std::optional<std::string> dot = finishCellMap(map);
    if (!dot) {
        const int cells = map.block.cells;
        const std::string_view typed =
            commandLine.command.value->substr(0, commandLine.command.value->find(':'));
        writeFully(STDERR_FILENO,
                   name + ": ZELK.DAT holds no cell " + std::string(typed) +
                       (cells == 0 ? " (it holds no whole record)\n"
                                   : " (its cells are 1 to " + std::to_string(cells) + ")\n"));
        return ExitNoSuchCell;
    }
    return printOptionOutput(program, *dot, ExitOrderly);
}

}  // namespace zelk
