// The three ways a program ends: orderly end, interruption and fatal error.
#pragma once

#include <cstdint>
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
// has its own constant, fixed in the source beside the call; the segment names the module
// (see the table in program_end.cpp), the offset the step inside it.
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

// Fatal report, closes every open file, ends with ExitFatal. Never returns.
[[noreturn]] void fail(int errorNumber, FailurePlace place);
// Orderly end: closes every open file, exit code 0. Prints nothing.
[[noreturn]] void endProgram();
// Interruption by the operator (Ctrl-C): notice, files closed, pause, exit code 0.
[[noreturn]] void interruptProgram();

}  // namespace zelk
