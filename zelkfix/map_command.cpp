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

// Failure places of the map (segment 4500), one per step of reading ZELK.DAT as the check reads
// it: opening, its lock, a read, and a refusal of the door (a missing file among them).
constexpr FailurePlace OpeningCellFile{0x4500, 0x0011};
constexpr FailurePlace CellFileLockNotHad{0x4500, 0x0021};
constexpr FailurePlace ReadingCellFile{0x4500, 0x0031};
constexpr FailurePlace CellFileRefused{0x4500, 0x0041};
// --map=CELL of a cell that the file does not hold.
constexpr int ExitNoSuchCell = 1;

// The place of the step of the read that failed.
FailurePlace placeOf(const CellFileReading& reading) {
    if (reading.readFailed) return ReadingCellFile;
    if (reading.refusal == Refusal::SystemError) return OpeningCellFile;
    if (reading.refusal != Refusal::None) return CellFileRefused;
    return CellFileLockNotHad;
}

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
        readCellFile([&map](std::string_view bytes) { addCellMapBytes(map, bytes); });
    if (const FileFailure& f = reading.failure) {
        // The fatal report as the programs print it when output is redirected, and the line
        // that names the file.
        writeFully(STDERR_FILENO,
                   "\n" + fatalReportLine(f.error, placeOf(reading), moduleNameOf(name)) + "\n" +
                       name + ": " + f.file + ": " + f.reason() + " (no file was changed)\n");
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
