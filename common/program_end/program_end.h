// The three ways a program ends: orderly end, interruption and fatal error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/program_end/changed_files.h"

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
//   4000 zelkfix repair menu          4100 occupant clearing            4200 news and mail reset
//   4300 cell renumbering            4400 folder check (zelkfix --check)
//   4500 cell map (zelkfix --map)
struct FailurePlace {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Exit statuses of both programs.
enum ExitStatus : int { ExitOrderly = 0, ExitFatal = 255 };

// The program's module name as the fatal report shows it: its name in capitals, padded with
// spaces to 8 characters ("zelkfix" gives "ZELKFIX ").
std::string moduleNameOf(std::string_view programName);

// Called once at start-up, before any output: records the program's name ("zelkon") and the
// record of what the run changes, which the program holds for the whole run and the way out
// reads, and sets up the console (terminal or redirected, raw mode, signal handling).
void startProgram(std::string_view programName, const ChangedFiles& changes);

// The fixed text of an error number; "Unprintable error" for one without a text.
std::string_view errorText(int errorNumber);

// The fatal report's line: "<text> in module <name> at address SSSS:OOOO", `moduleName8` as
// startProgram takes it. The one form of the report, also for zelkfix --check.
std::string fatalReportLine(int errorNumber, FailurePlace place, std::string_view moduleName8);

// What a fatal error concerns, in words, for the line beside the report on standard error:
// "PROGRAM: SUBJECT: REASON (no file was changed)", or "(changed: NAME, its old bytes in
// NAME.bak)" where the run changed a file before the failure. The subject is a file's name or
// "standard input".
struct FailureCause {
    std::string subject;
    std::string reason;
    // A termination signal cut the failing step short: the program ends by that signal instead.
    bool interrupted = false;
};

// Fatal report, every temporary file removed, ends with ExitFatal. Never returns.
[[noreturn]] void fail(int errorNumber, FailurePlace place);
// The same, and the line on standard error that names the cause: on a terminal after the key
// that ends the report (the terminal restored, so the report's screen is as it always was),
// redirected at once.
[[noreturn]] void fail(int errorNumber, FailurePlace place, const FailureCause& cause);
// Orderly end: exit code 0. Prints nothing on standard output; a file changed without a backup
// is named on standard error (also at the other ends).
[[noreturn]] void endProgram();
// Ends the program as an interruption does when a termination signal (SIGTERM, SIGHUP,
// SIGQUIT, SIGINT from outside) has arrived since the last call; the signal is then raised
// again so the exit status says so. A Ctrl-C typed on a terminal that is not in raw mode
// (so sent as SIGINT by the terminal itself) is the operator's interruption instead
// (interruptProgram). Returns at once otherwise. Long loops call it between steps so
// that a signal never cuts a record in half.
void actOnPendingSignal();
// The part of actOnPendingSignal for termination signals alone: ends the program by the
// signal that has arrived, with every temporary file removed, dropping the output not yet
// written (the way out never waits on output nobody reads). Called by waits, and by the programs
// when a step of the files layer was cut short by the signal.
void actOnPendingTermination();
// Acts on pending signals as actOnPendingSignal does, and carries out a pending stop (the
// terminal restored, the program stopped until SIGCONT, raw mode back). True when the program
// was stopped: a caller that counts time leaves the time stopped out. For waits outside the
// console's reads, such as a lock wait.
bool actOnPendingSignalsWhileWaiting();
// Interruption by the operator (Ctrl-C): notice, pause, exit code 0.
[[noreturn]] void interruptProgram();

}  // namespace zelk
