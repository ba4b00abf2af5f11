// The command line as the programs read it: a table of commands and settings, through
// getopt_long.
#include "common/program_end/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {
namespace {

// A program with commands and settings of every kind that the table allows.
int runNothing(const CommandLine&) {
    return 0;
}
constexpr std::string_view SetSettings[] = {"--dry-run"};
constexpr std::string_view ExportSettings[] = {"--format", "--cell"};
constexpr std::string_view DeleteSettings[] = {"--expect"};
const CommandLineOption TestOptions[] = {
    {.name = "--check", .summary = "", .run = runNothing, .withCharset = true},
    {.name = "--map",
     .summary = "",
     .run = runNothing,
     .value = OptionValue::Optional,
     .valueName = "CELL"},
    {.name = "--set",
     .summary = "",
     .run = runNothing,
     .value = OptionValue::Required,
     .valueName = "N",
     .valueMeaning = "a cell number",
     .settings = SetSettings,
     .operands = "FIELD=VALUE..."},
    {.name = "--export",
     .summary = "",
     .run = runNothing,
     .value = OptionValue::Required,
     .settings = ExportSettings},
    {.name = "--delete",
     .summary = "",
     .run = runNothing,
     .value = OptionValue::Required,
     .settings = DeleteSettings},
    {.name = "--dry-run", .summary = ""},
    {.name = "--expect",
     .summary = "",
     .value = OptionValue::Required,
     .valueName = "NAME",
     .mandatory = true},
    {.name = "--format", .summary = "", .value = OptionValue::Required},
    {.name = "--cell", .summary = "", .value = OptionValue::Required},
};
const ProgramCommandLine TestProgram{"prog", "", TestOptions};

// The command line as one line of text: "--set=5 [--dry-run] (a=1) charset=CP437".
std::string described(const CommandLine& line) {
    const auto option = [](const GivenOption& given) {
        std::string text(given.option->name);
        if (given.value) text += "=" + std::string(*given.value);
        return text;
    };
    std::string text = line.command.option == nullptr ? "menus" : option(line.command);
    for (const GivenOption& setting : line.settings) text += " [" + option(setting) + "]";
    for (const std::string_view operand : line.operands) text += " (" + std::string(operand) + ")";
    if (line.charset) text += " charset=" + std::string(*line.charset);
    return text;
}

TEST(ParseCommandLine, OptionsValuesSettingsAndOperandsInAnyOrderTheTableAllows) {
    const struct {
        std::vector<std::string> arguments;
        std::string taken;  // as `described` gives it, or the refusal
    } rows[] = {
        {{}, "menus"},
        {{"--"}, "menus"},
        {{"--charset", "CP437"}, "menus charset=CP437"},
        {{"--charset=CP437", "--"}, "menus charset=CP437"},
        {{"--help"}, "--help"},
        {{"--check", "--charset", "KOI8-R"}, "--check charset=KOI8-R"},
        {{"--charset=KOI8-R", "--check"}, "--check charset=KOI8-R"},
        // A required value after '=' or as the next argument, also one that looks like an
        // option; an optional one only after '='.
        {{"--set=5", "a=1"}, "--set=5 (a=1)"},
        {{"--set", "5", "a=1", "b=2"}, "--set=5 (a=1) (b=2)"},
        {{"--set", "--dry-run"}, "--set=--dry-run"},
        {{"--set="}, "--set="},
        {{"--map"}, "--map"},
        {{"--map=17"}, "--map=17"},
        {{"--map="}, "--map="},
        {{"--map", "17"}, "unexpected second argument '17'"},
        // Settings before or after the command, operands after it and among its settings;
        // "--" makes the rest operands.
        {{"--set=5", "a=1", "--dry-run", "b=2"}, "--set=5 [--dry-run] (a=1) (b=2)"},
        {{"--dry-run", "--set=5", "a=1"}, "--set=5 [--dry-run] (a=1)"},
        {{"--set=5", "--", "--dry-run", "-x"}, "--set=5 (--dry-run) (-x)"},
        {{"--export=cells", "--cell", "3", "--format=csv"},
         "--export=cells [--cell=3] [--format=csv]"},
        // Refused: abbreviations, unknown names, short options, operands where none stand.
        {{"--hel"}, "unknown argument '--hel'"},
        {{"--chars", "CP437"}, "unknown argument '--chars'"},
        {{"--c"}, "unknown argument '--c'"},  // --charset, --check or --cell
        {{"--dry"}, "unknown argument '--dry'"},
        {{"--se"}, "unknown argument '--se'"},  // its value missing, too
        {{"--cel=1", "--export=x"}, "unknown argument '--cel=1'"},
        {{"-h"}, "unknown argument '-h'"},
        {{"-"}, "unknown argument '-'"},
        {{"x", "--set=5"}, "unknown argument 'x'"},
        {{"--check", "x"}, "unknown argument 'x'"},
        {{"--help", "x"}, "unexpected second argument 'x'"},
        {{"--help", "--bogus"}, "unexpected second argument '--bogus'"},
        {{"--", "--help"}, "unknown argument '--help'"},
        // A value where none is taken, or none where one is needed.
        {{"--help="}, "unknown argument '--help='"},
        {{"--check=1"}, "unknown argument '--check=1'"},
        {{"--set"}, "'--set' needs a cell number"},
        {{"--set=5", "--format"}, "'--format' goes only with --export"},
        {{"--export=cells", "--format"}, "'--format' needs a value"},
        {{"--charset"}, "'--charset' needs the name of a character set"},
        {{"--charset="}, "'--charset' needs the name of a character set"},
        // Each option once, one command, settings with a command that takes them.
        {{"--check", "--check"}, "unexpected second argument '--check'"},
        {{"--set=5", "--map"}, "unexpected second argument '--map'"},
        {{"--charset=UTF-8", "--charset=UTF-8"}, "unexpected second argument '--charset=UTF-8'"},
        {{"--charset", "CP437", "--set=5"}, "unexpected second argument '--set=5'"},
        {{"--set=5", "--charset", "CP437"}, "unexpected second argument '--charset'"},
        {{"--set=5", "--dry-run", "--dry-run"}, "unexpected second argument '--dry-run'"},
        {{"--dry-run"}, "'--dry-run' goes only with --set"},
        {{"--dry-run", "--export=cells"}, "'--dry-run' goes only with --set"},
        {{"--export=cells", "--dry-run"}, "'--dry-run' goes only with --set"},
        {{"--cell=1", "--check"}, "'--cell' goes only with --export"},
        // A mandatory setting beside its command, in either order; nowhere else.
        {{"--delete=3", "--expect=BOB"}, "--delete=3 [--expect=BOB]"},
        {{"--expect", "BOB", "--delete", "3"}, "--delete=3 [--expect=BOB]"},
        {{"--delete=3"}, "'--delete' needs --expect=NAME"},
        {{"--expect=BOB"}, "'--expect' goes only with --delete"},
    };
    for (const auto& row : rows) {
        std::vector<const char*> argv = {"prog"};
        for (const std::string& argument : row.arguments) argv.push_back(argument.c_str());
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const ParsedCommandLine parsed =
            parseCommandLine(static_cast<int>(argv.size()), argv.data(), TestProgram);
        EXPECT_EQ(parsed.refusal.empty() ? described(parsed.commandLine) : parsed.refusal,
                  row.taken);
        if (parsed.refusal.empty()) {
            EXPECT_EQ(parsed.commandLine.program, &TestProgram);
        }
    }
}

// getopt_long's state is its own: a second reading starts afresh, and the environment's
// POSIXLY_CORRECT changes nothing.
TEST(ParseCommandLine, EachReadingStartsAfreshWhateverTheEnvironment) {
    const char* first[] = {"prog", "--check", "-x"};
    EXPECT_EQ(parseCommandLine(3, first, TestProgram).refusal, "unknown argument '-x'");
    setenv("POSIXLY_CORRECT", "1", 1);
    const char* second[] = {"prog", "--set=2", "a=1", "--dry-run"};
    const ParsedCommandLine parsed = parseCommandLine(4, second, TestProgram);
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(parsed.refusal, "");
    EXPECT_EQ(described(parsed.commandLine), "--set=2 [--dry-run] (a=1)");
    EXPECT_EQ(givenSetting(parsed.commandLine, "--dry-run"), &parsed.commandLine.settings[0]);
    EXPECT_EQ(givenSetting(parsed.commandLine, "--format"), nullptr);
}

}  // namespace
}  // namespace zelk
