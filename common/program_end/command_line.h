// The command line of both programs. Without arguments a program runs its menus as it always
// has. A command such as --help, --version or zelkfix --check is carried out before anything
// else happens, and the program ends: no data file is opened for writing and the terminal is left
// as it is. The one setting of both programs, --charset NAME (or --charset=NAME), names the
// terminal's character set in place of the locale's; it stands alone (the menus follow in that
// character set) or beside one command whose table entry allows it, never twice.
//
// The arguments are read by getopt_long, in the order given: long options only, each typed in
// full (getopt_long's abbreviations are refused), a required value as --opt=VALUE or --opt VALUE,
// an optional one only as --opt=VALUE. Operands (arguments that are no option) follow a command
// that takes them, among its settings if need be; "--" ends the options, and what follows it is
// operands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct CommandLine;

// How an option takes a value.
enum class OptionValue {
    None,      // --help; --help=x is refused
    Required,  // --charset NAME or --charset=NAME
    Optional,  // --map or --map=CELL: the value only after '='
};

// One option of a program's table: a command, which runs instead of the menus, or a setting,
// which changes how a command runs and stands only beside one that lists it.
struct CommandLineOption {
    std::string_view name;  // e.g. "--help"
    // Its lines in the help text, e.g. "show this help and exit"; each line after the first is
    // indented to the summaries' column there.
    std::string_view summary;
    // A command: carries it out and returns the exit status. None: a setting.
    int (*run)(const CommandLine& commandLine) = nullptr;
    // A command whose output shows text from the game's files, so --charset may stand beside
    // it; a command without it stands alone.
    bool withCharset = false;
    OptionValue value = OptionValue::None;
    // The value as the help shows it, e.g. "CELL" in --map[=CELL].
    std::string_view valueName = {};
    // What a required value is, for the refusal of an option given without one: "'--set' needs
    // a cell number". Empty: "a value".
    std::string_view valueMeaning = {};
    // A command's settings: the names of the settings that may stand beside it, each once.
    std::span<const std::string_view> settings = {};
    // A command that takes operands after it (FIELD=VALUE...), shown so in the help; empty:
    // none.
    std::string_view operands = {};
    // A setting that every command listing it needs: the command line is refused without it.
    bool mandatory = false;
};

struct ProgramCommandLine {
    std::string_view name;   // the program's name: "zelkon"
    std::string_view about;  // the help text's opening lines: what the program does
    // Options of this program beyond --help, --version and --charset, listed after them.
    std::span<const CommandLineOption> options = {};
    // The lines of the help's exit statuses, each ended by "\n", in place of the statuses of
    // the menus alone (0, 2 and 255); empty: those.
    std::string_view exitStatuses = {};
};

// An option given with the value given to it, if any.
struct GivenOption {
    const CommandLineOption* option = nullptr;
    std::optional<std::string_view> value;
};

// A command line as the program takes it: at most one command, its settings, its operands, and
// the character set. The views point into the program's arguments.
struct CommandLine {
    const ProgramCommandLine* program = nullptr;
    GivenOption command;  // no option: the menus
    std::optional<std::string_view> charset;
    std::vector<GivenOption> settings;  // in the order given, --charset not among them
    std::vector<std::string_view> operands;
};

// The setting called `name` on the command line, or null when it was not given.
const GivenOption* givenSetting(const CommandLine& commandLine, std::string_view name);

// Exit status for a command line that the program does not take.
constexpr int ExitUsage = 2;

// The arguments read as `program` takes them. When it does not take them, `refusal` holds the
// reason, naming the first argument that does not fit, escaped (escapedText): an unknown
// argument or an abbreviation, an operand where none may stand, a second command or one
// that --charset may not stand beside, an option given twice, a setting beside a command that
// does not take it (or none), a mandatory setting missing, a value given to an option that
// takes none, or a required value missing. Whether the character set named is one the programs can
// use is not looked at here (handleCommandLine does).
struct ParsedCommandLine {
    CommandLine commandLine;
    std::string refusal;
};
ParsedCommandLine parseCommandLine(int argc, const char* const* argv,
                                   const ProgramCommandLine& program);

// Called first in main(). Returns at once when there are no arguments (or only "--"), and after
// --charset NAME alone, with the character sets chosen (chooseCharacterSets). With a command,
// carries it out (in the character set named beside it, or the locale's) and exits with its
// status. A command line that parseCommandLine refuses, or --charset with a name that is no
// character set the programs can use (unknown, with a '//' suffix, or of more than one byte a
// character and not UTF-8): one line on standard error, "NAME: REASON; try 'NAME --help'", then
// exit with ExitUsage. A command runs with SIGPIPE at its default, neither ignored nor blocked:
// when the reader of its output goes away, SIGPIPE ends it without a message, as it ends cat.
void handleCommandLine(int argc, const char* const* argv, const ProgramCommandLine& program);

// For a command that finds its command line wrong only once it looks at the values (a cell
// number that is no number): the line on standard error that handleCommandLine writes for a
// command line it refuses, "NAME: MESSAGE; try 'NAME --help'". Returns ExitUsage.
int refuseCommandLine(const ProgramCommandLine& program, std::string_view message);

// Writes a command's whole output to standard output and returns `status`. A write that fails
// (a full disk) is reported on standard error and ExitFatal is returned: the exit status says
// that the output is not all there. (A closed pipe never gets here: SIGPIPE ends the program.)
int printOptionOutput(const ProgramCommandLine& program, std::string_view text, int status);

// The help text of the program: usage, what it does, its options and --charset, exit statuses,
// manual page.
std::string helpText(const ProgramCommandLine& program);

}  // namespace zelk
