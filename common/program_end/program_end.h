// The three ways a program ends: orderly end, interruption and fatal error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

enum ErrorNumber : int {
    ErrOverflow = 6,
    ErrFileNotFound = 53,
    ErrFileAlreadyOpen = 55,
    ErrDeviceIo = 57,
    ErrDiskFull = 61,
    ErrInputPastEnd = 62,
    ErrBadRecordNumber = 63,
    ErrTooManyFiles = 67,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrBadFileNameOrNumber = 52,
    ErrBadFileMode = 54,
};

// The place of a failure as shown in the report: "SSSS:OOOO". Every place that can fail
// has its own named constant, fixed in the source (never derived from line numbers), so a
// report names the same step in every build. Each module that fails lists its places at its
// top, one line each:  constexpr FailurePlace Name{0xSSSS, 0xOOOO};  // what failed
// The segment names the module, the offset the step inside it:
//   1000 value conversions (reported by checked_values)
//   1100 console and prompted input   1200 text files
//   2000 cell file                    2100 roster file                  2200 news and mail files
//   3000 zelkon main menu             3100 player deletion              3200 cell editor menus
//   3300 cell view                    3400 cell field editing
//   3500 commands for scripts (zelkon --export, --set, --import, --delete-player, --find)
//   4000 zelkfix repair menu          4100 occupant clearing            4200 news and mail reset
//   4300 cell renumbering            4400 folder check (zelkfix --check)
//   4500 cell map (zelkfix --map)
struct FailurePlace {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Exit statuses of both programs.
enum ExitStatus : int { ExitOrderly = 0, ExitFatal = 255 };

// Called once at start-up, before any output: records the 8-character module name
// ("ZELKON  ", "ZELKFIX ") and sets up the console (terminal or redirected, raw mode,
// signal handling).
void startProgram(std::string_view moduleName8);

// The fixed text of an error number; "Unprintable error" for one without a text.
std::string_view errorText(int errorNumber);

// The fatal report's line: "<text> in module <name> at address SSSS:OOOO", `moduleName8` as
// startProgram takes it. The one form of the report, also for zelkfix --check.
std::string fatalReportLine(int errorNumber, FailurePlace place, std::string_view moduleName8);

// Fatal report, closes every open file, ends with ExitFatal. Never returns.
[[noreturn]] void fail(int errorNumber, FailurePlace place);
// Orderly end: closes every open file, exit code 0. Prints nothing.
[[noreturn]] void endProgram();
// Ends the program as an interruption does when a termination signal (SIGTERM, SIGHUP,
// SIGQUIT, SIGINT from outside) has arrived since the last call; the signal is then raised
// again so the exit status says so. A Ctrl-C typed on a terminal that is not in raw mode
// (so sent as SIGINT by the terminal itself) is the operator's interruption instead
// (interruptProgram). Returns at once otherwise. Long loops call it between steps so
// that a signal never cuts a record in half.
void actOnPendingSignal();
// The part of actOnPendingSignal for termination signals alone: ends the program by the
// signal that has arrived, with every file closed or abandoned, dropping the output not yet
// written (the way out never waits on output nobody reads). Called by every read and write of
// the descriptor kit that a signal cut short, and by waits.
void actOnPendingTermination();
// Acts on pending signals as actOnPendingSignal does, and carries out a pending stop (the
// terminal restored, the program stopped until SIGCONT, raw mode back). True when the program
// was stopped: a caller that counts time leaves the time stopped out. For waits outside the
// console's reads, such as a lock wait.
bool actOnPendingSignalsWhileWaiting();
// Interruption by the operator (Ctrl-C): notice, files closed, pause, exit code 0.
[[noreturn]] void interruptProgram();

// ---- the files to close on every way out ----

// An open file (or the one file of a kind) registers how it is closed at every way out: a
// file being written is abandoned then, the old file left as it was. `file` names the
// registration and is handed back to `close`; registering it again changes nothing. The
// program ends through std::exit, which runs no destructor of a caller's file: this is how
// such a file is still closed.
void registerOpenFile(void* file, void (*close)(void* file));
// Takes a file closed by its owner off the list.
void unregisterOpenFile(void* file);
// Closes every registered file: on the way back to a menu, and at every end of the program.
void closeAll();

}  // namespace zelk
