// `zelkfix --check`: reads the game folder and reports, per repair of the menu, what that
// repair would change, and changes nothing.
//
// Every file is opened read-only (no file is created, a missing one is reported) and read
// under a shared flock, so that a repair in progress, which holds the lock, is never seen half
// done. The report is plain text on standard output with "\n" line ends, written without the
// screen layer: the terminal is never put in raw mode and gets no escape sequence, and text
// from the files is shown by its glyphs. Exit status: 0 when the folder holds no defect, 1 when
// it holds one, 255 after a fatal error, whose report is the programs' usual one (a lock not
// had within the lock wait gives "Permission denied"), without the key wait.
#pragma once

#include "common/program_end/command_line.h"

namespace zelk {

// Exit statuses of the check beyond ExitOrderly (0) and ExitFatal (255).
inline constexpr int ExitDefectFound = 1;

// The option's action in zelkfix's table of options.
int runFolderCheck(const ProgramCommandLine& program);

}  // namespace zelk
