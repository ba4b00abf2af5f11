// Program end: the fatal report, the orderly end, the interruption and the termination
// signals. Every way out closes all files and restores the terminal.
#include "common/program_end/program_end.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/descriptor.h"
#include "common/terminal/console_input.h"
#include "common/terminal/screen.h"
#include "common/terminal/terminal.h"

namespace zelk {

namespace {

std::string moduleName = "        ";
// Set once the program has begun to end, so that a failure while closing the files
// cannot start the end again.
bool ending = false;

struct ErrorTextEntry {
    int number;
    std::string_view text;
};

constexpr ErrorTextEntry errorTexts[] = {
    {ErrOverflow, "Overflow"},
    {ErrBadFileNameOrNumber, "Bad file name or number"},
    {ErrFileNotFound, "File not found"},
    {ErrBadFileMode, "Bad file mode"},
    {ErrFileAlreadyOpen, "File already open"},
    {ErrDeviceIo, "Device I/O error"},
    {ErrDiskFull, "Disk full"},
    {ErrInputPastEnd, "Input past end of file"},
    {ErrBadRecordNumber, "Bad record number"},
    {ErrTooManyFiles, "Too many files"},
    {ErrPermissionDenied, "Permission denied"},
    {ErrPathFileAccess, "Path/File access error"},
    {ErrPathNotFound, "Path not found"},
};

// A registered open file and how it is closed.
struct OpenFile {
    void* file;
    void (*close)(void* file);
};

// The open files, in the order they registered.
std::vector<OpenFile>& openFiles() {
    static std::vector<OpenFile> files;
    return files;
}

// Closes every file once; a failure inside (which calls fail again) only ends.
void closeFiles() {
    flushOutput();
    closeAll();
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

[[noreturn]] void finish(int status) {
    flushOutput();
    restoreTerminal();
    std::exit(status);
}

}  // namespace

void registerOpenFile(void* file, void (*close)(void* file)) {
    std::vector<OpenFile>& files = openFiles();
    for (const OpenFile& open : files)
        if (open.file == file) return;
    files.push_back({file, close});
}

void unregisterOpenFile(void* file) {
    std::vector<OpenFile>& files = openFiles();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [file](const OpenFile& open) { return open.file == file; }),
                files.end());
}

void closeAll() {
    // A copy: closing a file takes it off the list.
    const std::vector<OpenFile> files = openFiles();
    for (const OpenFile& open : files) open.close(open.file);
}

void startProgram(std::string_view moduleName8) {
    moduleName = std::string(moduleName8.substr(0, 8));
    moduleName.resize(8, ' ');
    setUpTerminal();
    setTransferCheck(&actOnPendingTermination);
}

std::string_view errorText(int errorNumber) {
    for (const ErrorTextEntry& entry : errorTexts)
        if (entry.number == errorNumber) return entry.text;
    return "Unprintable error";
}

std::string fatalReportLine(int errorNumber, FailurePlace place, std::string_view moduleName8) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(place.segment),
                  static_cast<unsigned>(place.offset));
    std::string line(errorText(errorNumber));
    line += " in module ";
    line += moduleName8;
    line += " at address ";
    line += address;
    return line;
}

void fail(int errorNumber, FailurePlace place) {
    if (ending) finish(ExitFatal);
    ending = true;
    printLine("");
    printLine(fatalReportLine(errorNumber, place, moduleName));
    closeFiles();
    hitAnyKey();
    finish(ExitFatal);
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
    const int signal = pendingTermination();
    if (ending || signal == 0) return;
    ending = true;
    // What has not reached the output stays unwritten: a reader that takes nothing (a full
    // pipe, a frozen terminal) must not keep the program from ending.
    discardOutput();
    closeAll();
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

bool actOnPendingSignalsWhileWaiting() {
    actOnPendingSignal();
    if (ending) return false;
    if (!actOnPendingStop()) return false;
    reassertColour();
    return true;
}

}  // namespace zelk
