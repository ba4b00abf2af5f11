// `zelkfix --check`: reads the game folder and reports, per repair of the menu, what that
// repair would change, and changes nothing.
//
// Every file is opened read-only (no file is created, a missing one is reported) and read
// under a shared flock, so that a repair in progress, which holds the lock, is never seen half
// done. A file that cannot be opened or read (the system's reason, or its lock held elsewhere for
// the whole wait) is a defect that names it and the reason; the other files are still examined.
// The report is plain text on standard output with "\n" line ends, written without the screen
// layer: the terminal is never put in raw mode and gets no escape sequence, and text from the
// files is shown by its glyphs. Exit status: 0 when the folder holds no defect, 1 when it holds
// one; 255 when the report cannot be written whole (a closed pipe ends it by SIGPIPE).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/files/data_file.h"
#include "common/program_end/command_line.h"

namespace zelk {

// Exit statuses of the check beyond ExitOrderly (0) and ExitFatal (255).
inline constexpr int ExitDefectFound = 1;

// The option's action in zelkfix's table of options.
int runFolderCheck(const CommandLine& commandLine);

// How a read of ZELK.DAT as the check reads it went: nothing, or the failure (naming the file
// and the reason), with the door's refusal when it refused the file (None: a system error on
// opening, the lock not had, or, with `readFailed`, a read that failed).
struct CellFileReading {
    FileFailure failure;
    Refusal refusal = Refusal::None;
    bool readFailed = false;
};
// Reads ZELK.DAT as the check does, for another report of it (zelkfix --map): opened read-only
// through the door, under its shared lock, its first 1000 records handed to `take` in pieces,
// then closed, which lets the lock go.
CellFileReading readCellFile(const std::function<void(std::string_view)>& take);

}  // namespace zelk
