// `zelkfix --map`: the graph made in the same pass as the read, and written once the file is
// closed, so that a slow reader of the output never keeps the shared lock that a repair or the
// editor waits for.
#include "zelkfix/map_command.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include "common/files/cell_file.h"
#include "common/files/data_file.h"
#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"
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

// The place of the step of the read that failed.
FailurePlace placeOf(const CellFileReading& reading) {
    if (reading.readFailed) return ReadingCellFile;
    if (reading.refusal == Refusal::SystemError) return OpeningCellFile;
    if (reading.refusal != Refusal::None) return CellFileRefused;
    return CellFileLockNotHad;
}

}  // namespace

int runCellMap(const CommandLine& commandLine) {
    CellMap map = startCellMap();
    const CellFileReading reading =
        readCellFile([&map](std::string_view bytes) { addCellMapBytes(map, bytes); });
    if (const FileFailure& f = reading.failure) {
        // The fatal report as the programs print it when output is redirected, and the line
        // that names the file.
        const ProgramCommandLine& program = *commandLine.program;
        writeFully(STDERR_FILENO,
                   "\n" + fatalReportLine(f.error, placeOf(reading), moduleNameOf(program.name)) +
                       "\n" + std::string(program.name) + ": " + f.file + ": " + f.reason() +
                       " (no file was changed)\n");
        return ExitFatal;
    }
    return printOptionOutput(*commandLine.program, finishCellMap(map), ExitOrderly);
}

}  // namespace zelk
