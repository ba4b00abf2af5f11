// The three ways a program ends: orderly end, interruption and fatal error.
#pragma once

#include <string>
#include <string_view>

#include "common/program_end/changed_files.h"
#include "common/program_end/failure.h"
#include "common/terminal/terminal.h"

namespace zelk {

// Exit statuses of both programs.
enum ExitStatus : int { ExitOrderly = 0, ExitFatal = 255 };

// Called once at start-up, before any output: records the program's name ("zelkon") and the
// record of what the run changes, which the program holds for the whole run and the way out
// reads, and sets up the console (terminal or redirected, raw mode, signal handling).
void startProgram(std::string_view programName, const ChangedFiles& changes);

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

// The line on standard error that names the cause of a fatal error, after "PROGRAM: ": "SUBJECT:
// REASON (no file was changed)", or with the files that the run has changed, "(changed: NAME,
// its old bytes in NAME.bak)".
std::string causeLine(const FailureCause& cause, const ChangedFiles& changes);

// While it lives, a termination signal is noted instead of ending the program at once
// (noteTerminationSignals), as it is all through the menus: for a command while it changes a
// file, whose steps such a signal then cuts short no more than the menus' (records are written
// whole, a change of several records is completed, a replacement completed or undone). When it
// goes, the signals' actions are as they were, and a signal that came meanwhile ends the program
// (actOnPendingTermination).
class TerminationDeferred {
  public:
    TerminationDeferred();
    ~TerminationDeferred();
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;

  private:
    TerminationActions before_;
};

}  // namespace zelk
