// zelkon's command line: its help text and the commands an operator can script.
#include "common/program_end/command_line.h"

#include "zelkon/scripted_commands.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// Settings that may accompany --export. Each name is spelled the same in the option table below
// and in the givenSetting lookups of runExport, so a rename has to touch all three. Without
// --format the rows are JSON Lines. --cell goes only with cells: next to players it is a command
// line error, while a number outside 1 to the count of whole records is refused after the file was
// read.
constexpr std::string_view ExportSettings[] = {"--format", "--cell"};
// A flag without a value: runSet tests only its presence. With it the change lines are worked out
// from records read under the shared lock, and the cell file is not opened for a change.
constexpr std::string_view SetSettings[] = {"--dry-run"};
// Here --format names the form of the input, which is not guessed from the file name: a CSV file
// given without --format=csv is read as JSON Lines.
constexpr std::string_view ImportSettings[] = {"--format", "--dry-run"};
// runDeletePlayer uses this setting's value without a null check, so it relies on the option being
// marked mandatory below. The name guards against a number that now belongs to another player: it
// must equal the roster's name, converted to UTF-8, letter case included.
constexpr std::string_view DeletionSettings[] = {"--expect-name"};

// The help text indents a summary's continuation lines to the summaries' column.
const CommandLineOption zelkonOptions[] = {
    {.name = "--export",
     .summary = "write the cells of ZELK.DAT or the players of\n"
                "TAVOX.DAT on standard output, a row each: JSON Lines,\n"
                "or CSV with a header row; --cell=N: cell N alone",
     .run = runExport,
     .value = OptionValue::Required,
     .valueName = "cells|players",
     .valueMeaning = "cells or players",
     .settings = ExportSettings},
    {.name = "--set",
     .summary = "change fields of cell N in place: a number field\n"
                "takes -32768 to 32767, a text field at most its\n"
                "width (the empty value: spaces); prints a line per\n"
                "field changed: cell N FIELD: OLD -> NEW",
     .run = runSet,
     .value = OptionValue::Required,
     .valueName = "N",
     .valueMeaning = "a cell number",
     .settings = SetSettings,
     .operands = "FIELD=VALUE..."},
    {.name = "--import",
     .summary = "apply the rows of an export (-: standard input),\n"
                "each checked first: nothing is written when one is\n"
                "refused; then the fields that differ are written",
     .run = runImport,
     .value = OptionValue::Required,
     .valueName = "FILE",
     .valueMeaning = "a file name, or - for standard input",
     .settings = ImportSettings},
    {.name = "--delete-player",
     .summary = "delete player N of TAVOX.DAT as the player editor\n"
                "does, when its name is NAME exactly",
     .run = runDeletePlayer,
     .value = OptionValue::Required,
     .valueName = "N",
     .valueMeaning = "a player number",
     .settings = DeletionSettings},
    {.name = "--find",
     .summary = "print every text field of a cell or a player that\n"
                "holds TEXT (ASCII letters in either case), as JSON\n"
                "Lines; exit status 1 when none does",
     .run = runFind,
     .value = OptionValue::Required,
     .valueName = "TEXT",
     .valueMeaning = "a text to find"},
    {.name = "--format",
     .summary = "jsonl (JSON Lines, the default) or csv",
     .value = OptionValue::Required,
     .valueName = "FORMAT",
     .valueMeaning = "jsonl or csv"},
    {.name = "--cell",
     .summary = "the one cell to export",
     .value = OptionValue::Required,
     .valueName = "N",
     .valueMeaning = "a cell number"},
    {.name = "--dry-run", .summary = "print the change lines and write nothing"},
    {.name = "--expect-name",
     .summary = "the name that player N must have",
     .value = OptionValue::Required,
     .valueName = "NAME",
     .valueMeaning = "a player's name",
     .mandatory = true},
};

}  // namespace

// main passes this to handleCommandLine before the title screen is shown, and its name to
// startProgram. The exit status text is written by hand and has to follow the commands: the 5
// seconds, for example, stand here as plain text, while the lock message computes them from
// LockWaitMs.
const ProgramCommandLine zelkonCommandLine{
    .name = "zelkon",
    .about =
        "zelkon is the interactive editor of a ZELK TAVOX game's data files: it views\n"
        "and changes any field of any cell of the cell file ZELK.DAT, and lists the\n"
        "players of the roster TAVOX.DAT and deletes one of them. It works on the\n"
        "files of the current folder: run it in the game's folder. Without an\n"
        "argument it starts with its title screen; every change goes straight to the\n"
        "files, and each run keeps a file it changes as it was, as NAME.bak. The\n"
        "commands below do the same from a script, without a screen: UTF-8 data on\n"
        "standard output, messages on standard error.",
    .options = zelkonOptions,
    .exitStatuses =
        "  0    orderly end, also after Ctrl-C; a command done\n"
        "  1    a command refused: a bad value, no such cell or player, a name\n"
        "       that does not match, a missing data file, --find without a match\n"
        "  2    a wrong command line\n"
        "  75   a data file locked by another program for 5 seconds\n"
        "  255  a fatal error, whose report the program prints before it ends\n",
};

}  // namespace zelk
