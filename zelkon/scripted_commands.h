// The commands an operator can script: zelkon's options that read and change the files without
// a screen. Each is carried out before anything else and ends the program (command_line.h):
// it reads no standard input (but --import=-), writes no escape sequence, writes its data as
// UTF-8 on standard output and its messages on standard error as "zelkon: ...".
//
// Exit statuses: 0 done; 1 refused (a bad value, no such cell or player, a name that does not
// match, a missing data file, --find without a match), nothing written; 2 a wrong command line;
// 75 a data file locked by another of our programs for the whole lock wait, nothing written;
// 255 a fatal error, its report on standard error after the line that names the file.
#pragma once

#include "common/program_end/command_line.h"

namespace zelk {

inline constexpr int ExitRefused = 1;
// sysexits' EX_TEMPFAIL: try again later.
inline constexpr int ExitLockHeld = 75;

// --export=cells|players [--format=jsonl|csv] [--cell=N]: the rows of the cells or the players,
// read under the file's shared lock.
int runExport(const CommandLine& commandLine);
// --set=N FIELD=VALUE... [--dry-run]: fields of cell N changed in place under the exclusive lock.
int runSet(const CommandLine& commandLine);
// --import=FILE|- [--format=jsonl|csv] [--dry-run]: rows of an export applied, every row
// checked before anything is written.
int runImport(const CommandLine& commandLine);
// --delete-player=N --expect-name=NAME: player N deleted by the player editor's rules.
int runDeletePlayer(const CommandLine& commandLine);
// --find=TEXT: the text fields of the cells and the players that hold TEXT.
int runFind(const CommandLine& commandLine);

}  // namespace zelk
