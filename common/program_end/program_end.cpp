// Program end: the fatal report, the orderly end, the interruption and the termination
// signals. Every way out removes the temporary files of ours and restores the terminal; the
// kernel closes the files (and lets their locks go) as the process ends.
#include "common/program_end/program_end.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_end/temporary_files.h"
#include "common/system/descriptor.h"
#include "common/terminal/console_input.h"
#include "common/terminal/screen.h"
#include "common/terminal/terminal.h"

namespace zelk {

namespace {

std::string programName;
std::string moduleName = "        ";
// What the run has changed: the program's own record (startProgram).
const ChangedFiles* runChanges = nullptr;
// Ends the program by the termination signal that has arrived (nothing when none has).
void actOnTerminationNow();

// Set once the program has begun to end, so that a failure while closing the files
// cannot start the end again.
bool ending = false;

// Lets go of what the run holds before the program ends: the output sent, the temporary files
// removed.
void closeFiles() {
    flushOutput();
    removeTemporaryFiles();
}

// One line on standard error, "PROGRAM: TEXT"; nothing more is tried when it cannot be written.
void sayOnStandardError(std::string_view text) {
    writeFully(STDERR_FILENO, programName + ": " + std::string(text) + "\n");
}

// Standard error shows on the terminal that the screen is drawn on: its lines wait until the
// terminal is restored.
bool standardErrorOnScreen() {
    return isatty(STDERR_FILENO) == 1 && outputIsTerminal();
}

// The line naming the cause of a fatal error, with what this run has changed.
std::string causeOfRun(const FailureCause& cause) {
    const ChangedFiles none;
    return causeLine(cause, runChanges != nullptr ? *runChanges : none);
}

// "FILE: changed without a backup (its folder may not be written)", once per such file.
void sayChangesWithoutBackup() {
    if (runChanges == nullptr) return;
    for (const ChangedFile& file : runChanges->files)
        if (file.old == OldBytes::NotKept)
            sayOnStandardError(file.name +
                               ": changed without a backup (its folder may not be written)");
}

// The report's last step, also after an interruption: "Hit any key to return to system" and
// the wait for that key, only when neither standard input nor standard output is redirected.
void hitAnyKey() {
    if (!(inputIsTerminal() && outputIsTerminal()) || !interactiveConsole()) return;
    printLine("");
    printText("Hit any key to return to system");
    // The pause keeps a key pressed just before the report from answering it; the text is
    // sent after it, so that every key pressed once it can be seen counts.
    timespec pause{0, 150L * 1000 * 1000};  // 150 ms
    while (nanosleep(&pause, &pause) != 0 && pendingTermination() == 0) {
    }
    emptyKeyboardBuffer();
    flushOutput();
    waitForAnyKey();
    printLine("");
}

// Ends the program: the terminal restored, then what is said on standard error (`cause`, or the
// changes without a backup), then the exit.
[[noreturn]] void finish(int status, const FailureCause* cause = nullptr) {
    flushOutput();
    restoreTerminal();
    if (cause != nullptr) {
        if (standardErrorOnScreen()) sayOnStandardError(causeOfRun(*cause));
    } else {
        sayChangesWithoutBackup();
    }
    std::exit(status);
}

// The fatal report and the end, with the cause's line when there is one.
[[noreturn]] void failWith(int errorNumber, FailurePlace place, const FailureCause* cause) {
    if (ending) finish(ExitFatal);
    ending = true;
    if (cause != nullptr && cause->interrupted) actOnTerminationNow();
    printLine("");
    printLine(fatalReportLine(errorNumber, place, moduleName));
    if (cause != nullptr && !standardErrorOnScreen()) {
        flushOutput();
        sayOnStandardError(causeOfRun(*cause));
    }
    closeFiles();
    hitAnyKey();
    finish(ExitFatal, cause);
}

}  // namespace

std::string causeLine(const FailureCause& cause, const ChangedFiles& changes) {
    return cause.subject + ": " + cause.reason + " " + changesInWords(changes);
}

TerminationDeferred::TerminationDeferred() {
    noteTerminationSignals(before_);
}

TerminationDeferred::~TerminationDeferred() {
    // The actions first: a signal that comes after them acts at once, one noted before is
    // acted on here.
    restoreTerminationSignals(before_);
    actOnPendingTermination();
}

void startProgram(std::string_view name, const ChangedFiles& changes) {
    programName = std::string(name);
    moduleName = moduleNameOf(name);
    runChanges = &changes;
    setUpTerminal();
}

void fail(int errorNumber, FailurePlace place) {
    failWith(errorNumber, place, nullptr);
}

void fail(int errorNumber, FailurePlace place, const FailureCause& cause) {
    failWith(errorNumber, place, &cause);
}

void endProgram() {
    if (ending) finish(ExitOrderly);
    ending = true;
    closeFiles();
    finish(ExitOrderly);
}

void interruptProgram() {
    if (ending) finish(ExitOrderly);
    ending = true;
    emptyKeyboardBuffer();
    printText("^C");
    closeFiles();
    hitAnyKey();
    finish(ExitOrderly);
}

void actOnPendingSignal() {
    if (ending) return;
    if (pendingTermination() != 0) actOnPendingTermination();
    // Ctrl-C on a terminal outside raw mode arrives as a signal: it is the operator's.
    if (keyboardInterruptPending()) interruptProgram();
}

void actOnPendingTermination() {
    if (ending || pendingTermination() == 0) return;
    actOnTerminationNow();
}

namespace {

void actOnTerminationNow() {
    const int signal = pendingTermination();
    if (signal == 0) return;
    ending = true;
    // What has not reached the output stays unwritten: a reader that takes nothing (a full
    // pipe, a frozen terminal) must not keep the program from ending.
    discardOutput();
    removeTemporaryFiles();
    restoreTerminal();
    // End with the signal itself, so that the exit status says what happened.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace

bool actOnPendingSignalsWhileWaiting() {
    actOnPendingSignal();
    if (ending) return false;
    if (!actOnPendingStop()) return false;
    reassertColour();
    return true;
}

}  // namespace zelk
