// The command line of both programs. Without arguments a program runs its menus as it always
// has. An option such as --help, --version or zelkfix --check is carried out before anything
// else happens, and the program ends: no data file is opened for writing and the terminal is left
// as it is. The one setting, --charset NAME (or --charset=NAME), names the terminal's character
// set in place of the locale's; it stands alone (the menus follow in that character set) or
// beside one option whose table entry allows it, never twice.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk {

struct ProgramCommandLine;

// One option: typed exactly as `name`.
struct CommandLineOption {
    std::string_view name;  // e.g. "--help"
    // Its lines in the help text, e.g. "show this help and exit"; each line after the first is
    // indented to the summaries' column there.
    std::string_view summary;
    // Carries the option out; returns the exit status.
    int (*run)(const ProgramCommandLine& program);
    // The option's output shows text from the game's files, so --charset may stand beside it;
    // an option without it stands alone.
    bool withCharset = false;
};

struct ProgramCommandLine {
    std::string_view name;   // the program's name: "zelkon"
    std::string_view about;  // the help text's opening lines: what the program does
    // Options of this program beyond --help and --version, listed after them.
    std::span<const CommandLineOption> options = {};
};

// Exit status for a command line that the program does not take.
constexpr int ExitUsage = 2;

// Called first in main(). Returns at once when there are no arguments, and after --charset NAME
// alone, with the character sets chosen (chooseCharacterSets). With one argument that names an
// option, or --charset NAME beside an option that allows it, carries the option out (in that
// character set) and exits with its status. Anything else (an unknown argument, a second one
// where none may stand, --charset without a name, a name that is no character set the programs
// can use: unknown, or of more than one byte a character and not UTF-8): one line on standard
// error naming the argument (control bytes escaped) and pointing at --help, then exit with
// ExitUsage.
void handleCommandLine(int argc, const char* const* argv, const ProgramCommandLine& program);

// Writes an option's whole output to standard output and returns `status`. A reader that
// went away (a closed pipe) or a full disk is reported on standard error instead of meeting
// SIGPIPE, and ExitFatal is returned: the exit status says that the output is not all there.
int printOptionOutput(const ProgramCommandLine& program, std::string_view text, int status);

// The argument as it may be shown on a terminal: printable ASCII as it is, a backslash
// doubled, every other byte as \xHH. E.g. "a\x1b[2J" gives "a\\x1b[2J".
std::string escapedArgument(std::string_view argument);

// The help text of the program: usage, what it does, its options and --charset, exit statuses,
// manual page.
std::string helpText(const ProgramCommandLine& program);

}  // namespace zelk
