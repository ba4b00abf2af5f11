// The error numbers' texts, the report's line and the module name.
#include "common/program_end/failure.h"

#include <cstdio>

namespace zelk {

namespace {

// Builds the one-line report of a fatal error from its number, place and module name. The number
// is looked up in a fixed table whose texts are literals, so the returned views stay valid. The
// module name goes into the line unchanged; moduleNameOf gives it its fixed width.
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

}  // namespace

std::string moduleNameOf(std::string_view name) {
    std::string module(name.substr(0, 8));
    // Only ASCII letters change, whatever the locale; "zelkon" becomes "ZELKON" and two spaces,
    // and an empty name eight spaces.
    for (char& c : module)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    module.resize(8, ' ');
    return module;
}

std::string_view errorText(int errorNumber) {
    for (const ErrorTextEntry& entry : errorTexts)
        if (entry.number == errorNumber) return entry.text;
    return "Unprintable error";
}

std::string fatalReportLine(int errorNumber, FailurePlace place, std::string_view moduleName8) {
    // Segment 0x12 and offset 0xABC give "0012:0ABC", nine characters and the terminating null.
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

}  // namespace zelk
