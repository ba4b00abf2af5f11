// What a failure is, as the fatal report shows it: the error numbers and their texts, the place
// of the failing step, the report's line, and the cause that the line beside it names. Plain
// values, for the layers that answer with a failure (common/files/) as for the program's end.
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

// The program's module name as the fatal report shows it: its name in capitals, padded with
// spaces to 8 characters ("zelkfix" gives "ZELKFIX ").
std::string moduleNameOf(std::string_view programName);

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

}  // namespace zelk
