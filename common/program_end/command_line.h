// The command line of both programs. Without arguments a program runs its menus as it always
// has; the only arguments are single options, such as --help and --version, each carried out
// on its own before anything else happens: no data file is opened and the terminal is left
// as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk {

struct ProgramCommandLine;

// One option: typed exactly as `name`, alone on the command line.
struct CommandLineOption {
    std::string_view name;     // e.g. "--help"
    std::string_view summary;  // its line in the help text, e.g. "show this help and exit"
    // Carries the option out; returns the exit status.
    int (*run)(const ProgramCommandLine& program);
};

struct ProgramCommandLine {
    std::string_view name;   // the program's name: "zelkon"
    std::string_view about;  // the help text's opening lines: what the program does
    // Options of this program beyond --help and --version, listed after them.
    std::span<const CommandLineOption> options = {};
};

// Exit status for a command line that names no option, or more than one argument.
constexpr int ExitUsage = 2;

// Called first in main(). Returns at once when there are no arguments. With exactly one
// argument that names an option, carries it out and exits with its status. Anything else:
// one line on standard error naming the argument (control bytes escaped) and pointing at
// --help, then exit with ExitUsage.
void handleCommandLine(int argc, const char* const* argv, const ProgramCommandLine& program);

// Writes an option's whole output to standard output and returns `status`. A reader that
// went away (a closed pipe) or a full disk is reported on standard error instead of meeting
// SIGPIPE, and ExitFatal is returned: the exit status says that the output is not all there.
int printOptionOutput(const ProgramCommandLine& program, std::string_view text, int status);

// The argument as it may be shown on a terminal: printable ASCII as it is, a backslash
// doubled, every other byte as \xHH. E.g. "a\x1b[2J" gives "a\\x1b[2J".
std::string escapedArgument(std::string_view argument);

// The help text of the program: usage, what it does, its options, exit statuses, manual page.
std::string helpText(const ProgramCommandLine& program);

}  // namespace zelk
