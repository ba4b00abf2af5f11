// The command line: a table of options read by getopt_long, carried out before the program
// starts, and the character set setting that may stand alone or beside a command that allows it.
#include "common/program_end/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"
#include "common/terminal/codeset.h"
#include "common/terminal/terminal.h"
#include "common/values/escaped_text.h"

#ifndef ZELK_VERSION
#error "ZELK_VERSION (the project's version) is set by the build"
#endif

namespace zelk {

namespace {

// Writes all of `text` to the file descriptor; false when a write fails.
bool writeAll(int fd, std::string_view text) {
    // A write that a signal cut short is resumed inside writeFully, and a write of zero bytes
    // counts as a full disk, so an error of 0 means that every byte went out.
    return writeFully(fd, text).error == 0;
}

int showHelp(const CommandLine& commandLine) {
    return printOptionOutput(*commandLine.program, helpText(*commandLine.program), ExitOrderly);
}

int showVersion(const CommandLine& commandLine) {
    const ProgramCommandLine& program = *commandLine.program;
    return printOptionOutput(program, std::string(program.name) + " " + ZELK_VERSION + "\n",
                             ExitOrderly);
}

// withCharset is left at its default of false here, so neither entry may stand beside --charset.
const CommandLineOption standardOptions[] = {
    {"--help", "show this help and exit", showHelp},
    {"--version", "show the version and exit", showVersion},
};

const CommandLineOption charsetOption = {
    .name = "--charset",
    .summary =
        "the terminal's character set in place of the locale's: UTF-8 or\n"
        "a single-byte one such as CP437 or ISO-8859-1; redirected input\n"
        "and output are then in it too (otherwise they are UTF-8)",
    .value = OptionValue::Required,
    .valueName = "NAME",
    .valueMeaning = "the name of a character set",
};

// Every option of the program: the standard ones, --charset, then the program's own.
std::vector<const CommandLineOption*> allOptions(const ProgramCommandLine& program) {
    std::vector<const CommandLineOption*> options;
    for (const CommandLineOption& option : standardOptions) options.push_back(&option);
    options.push_back(&charsetOption);
    for (const CommandLineOption& option : program.options) options.push_back(&option);
    return options;
}

// `what` and the argument, escaped (escapedText), between quotes.
std::string naming(std::string_view what, std::string_view argument) {
    return std::string(what) + " '" + escapedText(argument) + "'";
}

// The option as the help shows it: "--map[=CELL]", "--set=N".
std::string shownName(const CommandLineOption& option) {
    std::string shown(option.name);
    if (option.value == OptionValue::Required) shown += "=" + std::string(option.valueName);
    if (option.value == OptionValue::Optional) shown += "[=" + std::string(option.valueName) + "]";
    return shown;
}

// "'--charset' needs the name of a character set".
std::string valueNeeded(const CommandLineOption& option) {
    return "'" + std::string(option.name) + "' needs " +
           std::string(option.valueMeaning.empty() ? "a value" : option.valueMeaning);
}

bool takesSetting(const CommandLineOption& command, std::string_view setting) {
    return std::ranges::find(command.settings, setting) != command.settings.end();
}

// "'--dry-run' goes only with --set or --import".
std::string misplacedSetting(const ProgramCommandLine& program, const CommandLineOption& setting) {
    std::string commands;
    for (const CommandLineOption* option : allOptions(program)) {
        if (option->run == nullptr || !takesSetting(*option, setting.name)) continue;
        commands += commands.empty() ? "" : " or ";
        commands += option->name;
    }
    if (commands.empty()) return naming("unexpected argument", setting.name);
    return "'" + std::string(setting.name) + "' goes only with " + commands;
}

// The command line taken so far, and what may still follow.
struct Reading {
    CommandLine line;
    const ProgramCommandLine& program;

    // An argument that is not one more item here is "unknown" where more could stand, and
    // "unexpected" where the command line is complete.
    bool roomForMore() const {
        const CommandLineOption* command = line.command.option;
        return command == nullptr || (command->withCharset && !line.charset) ||
               !command->settings.empty() || !command->operands.empty();
    }

    std::string notTaken(std::string_view argument) const {
        return naming(roomForMore() ? "unknown argument" : "unexpected second argument", argument);
    }

    // The option typed as `argument`, with its value if any; empty when it is taken.
    std::string take(const CommandLineOption& option, std::string_view argument,
                     std::optional<std::string_view> value) {
        const CommandLineOption* command = line.command.option;
        std::string second = naming("unexpected second argument", argument);
        if (&option == &charsetOption) {
            if (line.charset || (command != nullptr && !command->withCharset)) return second;
            if (value.value_or("").empty()) return valueNeeded(option);
            line.charset = value;
        } else if (option.run != nullptr) {
            if (command != nullptr || (line.charset && !option.withCharset)) return second;
            for (const GivenOption& setting : line.settings)
                if (!takesSetting(option, setting.option->name))
                    return misplacedSetting(program, *setting.option);
            line.command = {&option, value};
        } else {
            if (givenSetting(line, option.name) != nullptr) return second;
            if (command != nullptr && !takesSetting(*command, option.name))
                return misplacedSetting(program, option);
            line.settings.push_back({&option, value});
        }
        return "";
    }

    std::string takeOperand(std::string_view operand) {
        const CommandLineOption* command = line.command.option;
        if (command == nullptr || command->operands.empty()) return notTaken(operand);
        line.operands.push_back(operand);
        return "";
    }

    // After the last argument.
    std::string finish() const {
        const CommandLineOption* command = line.command.option;
        if (command == nullptr && !line.settings.empty())
            return misplacedSetting(program, *line.settings.front().option);
        if (command == nullptr) return "";
        for (const CommandLineOption& option : program.options) {
            if (option.run != nullptr || !option.mandatory || !takesSetting(*command, option.name))
                continue;
            if (givenSetting(line, option.name) == nullptr)
                return "'" + std::string(command->name) + "' needs " + shownName(option);
        }
        return "";
    }
};

// The value of getopt_long's `val` for the option at index i of allOptions; above every byte,
// so that no short option is ever mistaken for one.
constexpr int OptionValueBase = 0x100;

// The typed argument names the option in full: "--name" or "--name=...".
bool typedInFull(std::string_view argument, std::string_view name) {
    return argument == name || (argument.starts_with(name) && argument.size() > name.size() &&
                                argument[name.size()] == '=');
}

// One line on standard error, "<program>: <message>; try '<program> --help'", and exit 2.
[[noreturn]] void refuse(const ProgramCommandLine& program, const std::string& message) {
    std::exit(refuseCommandLine(program, message));
}

// `text` with each line after the first indented by `indent` spaces.
std::string indentedLines(std::string_view text, std::size_t indent) {
    std::string out;
    for (const char c : text) {
        out += c;
        // The spaces follow every line feed, even one at the very end, so a summary should not end
        // in a line feed. With indent 3, "a\nb" becomes "a\n   b".
        if (c == '\n') out.append(indent, ' ');
    }
    return out;
}

// The character set that --charset names, chosen for both sides; refused when the programs
// cannot use it.
void chooseNamedCharset(const ProgramCommandLine& program, std::string_view name) {
    Codeset codeset;
    // No case needs a break: Found returns, and refuse never does, so Unknown cannot run on into
    // MultiByte.
    switch (findCodeset(name, codeset)) {
        case CodesetSearch::Found:
            chooseCharacterSets(&codeset);
            return;
        case CodesetSearch::Unknown:
            refuse(program, naming("unknown character set", name));
        case CodesetSearch::MultiByte:
            refuse(program, naming("character set", name) +
                                " has more than one byte a character and is not UTF-8");
    }
}

// getopt_long's table of `options`, their names without the leading "--" kept in `names`.
std::vector<option> getoptTable(const std::vector<const CommandLineOption*>& options,
                                std::vector<std::string>& names) {
    names.reserve(options.size());  // the table points into it
    std::vector<option> table;
    for (std::size_t i = 0; i < options.size(); ++i) {
        names.emplace_back(options[i]->name.substr(2));
        const int hasArgument = options[i]->value == OptionValue::Required   ? required_argument
                                : options[i]->value == OptionValue::Optional ? optional_argument
                                                                             : no_argument;
        table.push_back(
            {names.back().c_str(), hasArgument, nullptr, OptionValueBase + static_cast<int>(i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// Takes what getopt_long returned (`got`, with optarg and optopt) for the argument typed as
// `argument`; the refusal, or empty when it is taken.
std::string takeFound(Reading& reading, const std::vector<const CommandLineOption*>& options,
                      int got, std::string_view argument) {
    if (got == 1) return reading.takeOperand(optarg);
    // The option that getopt_long found, by its name or by an abbreviation of it (a missing
    // value tells it in optopt).
    const int found = got == ':' ? optopt : got;
    const CommandLineOption* option =
        found >= OptionValueBase ? options.at(found - OptionValueBase) : nullptr;
    if (option == nullptr || !typedInFull(argument, option->name))
        return reading.notTaken(argument);  // unknown, or an abbreviation
    if (got == ':') {
        const std::string refusal = reading.take(*option, argument, std::nullopt);
        return refusal.empty() ? valueNeeded(*option) : refusal;
    }
    const std::optional<std::string_view> value =
        optarg == nullptr ? std::nullopt : std::optional<std::string_view>(optarg);
    return reading.take(*option, argument, value);
}

// ---- the help text ----

// A command as its usage line shows it: its operands, then its settings, the optional ones in
// brackets.
std::string usageOf(const ProgramCommandLine& program, const CommandLineOption& command) {
    std::string usage = shownName(command);
    if (!command.operands.empty()) usage += " " + std::string(command.operands);
    for (const std::string_view settingName : command.settings) {
        for (const CommandLineOption& setting : program.options) {
            if (setting.name != settingName) continue;
            usage += setting.mandatory ? " " + shownName(setting) : " [" + shownName(setting) + "]";
        }
    }
    return usage;
}

// A command that has a usage line of its own rather than a place among the standard options.
bool onItsOwnLine(const CommandLineOption& command) {
    return command.withCharset || !command.settings.empty() || !command.operands.empty();
}

// " or with --map or --find": the commands that --charset may stand beside, for its heading.
std::string commandsBesideCharset(const ProgramCommandLine& program) {
    std::string beside;
    for (const CommandLineOption& option : program.options) {
        if (!option.withCharset) continue;
        beside += beside.empty() ? " or with " : " or ";
        beside += option.name;
    }
    return beside;
}

// The help's usage lines: the menus with --charset, each command that --charset may stand
// beside, the commands that stand alone, then those with a line of their own.
std::string usageLines(const ProgramCommandLine& program) {
    const std::string name(program.name);
    const std::string charsetUsage = " [" + std::string(charsetOption.name) + " NAME]";
    std::string text = "Usage: " + name + charsetUsage + "\n";
    for (const CommandLineOption& option : program.options) {
        if (!option.withCharset) continue;
        text += "       ";
        text += name;
        text += charsetUsage;
        text += ' ';
        text += usageOf(program, option);
        text += '\n';
    }
    text += "       " + name;
    const char* separator = " ";
    for (const CommandLineOption& option : standardOptions) {
        text += separator + shownName(option);
        separator = " | ";
    }
    for (const CommandLineOption& option : program.options) {
        if (option.run != nullptr && !onItsOwnLine(option)) text += separator + shownName(option);
    }
    text += "\n";
    for (const CommandLineOption& option : program.options) {
        if (option.run != nullptr && !option.withCharset && onItsOwnLine(option))
            text += "       " + name + " " + usageOf(program, option) + "\n";
    }
    return text;
}

// A list of options under its heading, each with its own column of summaries: they begin after
// the longest name of the list, or after the longest name shown with its value that is at most
// 16 characters long; a longer one stands on a line of its own, as --charset's does.
void appendOptionList(std::string& text, std::string_view heading,
                      const std::vector<const CommandLineOption*>& options) {
    if (options.empty()) return;
    text += "\n\n";
    text += heading;
    text += ":\n";
    constexpr std::size_t LongestInColumn = 16;
    std::size_t width = 0;
    for (const CommandLineOption* option : options) {
        const std::size_t shown = shownName(*option).size();
        width = std::max(width, shown <= LongestInColumn ? shown : option->name.size());
    }
    const std::size_t column = 2 + width + 2;  // where the summaries begin
    for (const CommandLineOption* option : options) {
        const std::string shown = shownName(*option);
        text += "  " + shown;
        text += shown.size() <= width ? std::string(width - shown.size() + 2, ' ')
                                      : "\n" + std::string(column, ' ');
        text += indentedLines(option->summary, column);
        text += "\n";
    }
    text.pop_back();
}

}  // namespace

const GivenOption* givenSetting(const CommandLine& commandLine, std::string_view name) {
    for (const GivenOption& setting : commandLine.settings)
        if (setting.option->name == name) return &setting;
    return nullptr;
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv,
                                   const ProgramCommandLine& program) {
    const std::vector<const CommandLineOption*> options = allOptions(program);
    std::vector<std::string> names;  // without the leading "--", as getopt_long wants them
    const std::vector<option> table = getoptTable(options, names);
    Reading reading{{&program, {}, {}, {}, {}}, program};
    // "-": every operand comes back in its place, whatever POSIXLY_CORRECT says; ":": a missing
    // value is told apart from an unknown option.
    const char* const getoptFlags = "-:";
    opterr = 0;
    optind = 0;  // glibc starts afresh
    // getopt_long moves no argument in the order asked for above.
    char* const* arguments = const_cast<char* const*>(argv);
    for (;;) {
        const int at = std::max(optind, 1);
        const int got = getopt_long(argc, arguments, getoptFlags, table.data(), nullptr);
        if (got == -1) break;
        const std::string refusal = takeFound(reading, options, got, argv[at]);
        if (!refusal.empty()) return {reading.line, refusal};
    }
    for (int i = std::max(optind, 1); i < argc; ++i) {  // after "--"
        const std::string refusal = reading.takeOperand(argv[i]);
        if (!refusal.empty()) return {reading.line, refusal};
    }
    return {reading.line, reading.finish()};
}

int refuseCommandLine(const ProgramCommandLine& program, std::string_view message) {
    const std::string name(program.name);
    writeAll(STDERR_FILENO, name + ": " + std::string(message) + "; try '" + name + " --help'\n");
    return ExitUsage;
}

int printOptionOutput(const ProgramCommandLine& program, std::string_view text, int status) {
    const Transfer written = writeFully(STDOUT_FILENO, text);
    if (written.error == 0) return status;
    const std::string report = std::string(program.name) + ": cannot write to standard output: " +
                               std::strerror(written.error) + "\n";
    writeAll(STDERR_FILENO, report);
    return ExitFatal;
}

std::string helpText(const ProgramCommandLine& program) {
    std::string text = usageLines(program);
    text += "\n";
    text += program.about;
    std::vector<const CommandLineOption*> commands;
    std::vector<const CommandLineOption*> settings;
    for (const CommandLineOption& option : standardOptions) commands.push_back(&option);
    for (const CommandLineOption& option : program.options)
        (option.run != nullptr ? commands : settings).push_back(&option);
    appendOptionList(text, "Options (one at a time)", commands);
    appendOptionList(text, "Settings, beside a command that takes them", settings);
    // The character set's summary in the column of the standard options' summaries.
    std::size_t width = 0;
    for (const CommandLineOption& option : standardOptions)
        width = std::max(width, option.name.size());
    const std::size_t column = 2 + width + 2;
    const std::string charset(charsetOption.name);
    text += "\n\nCharacter set, for the menus" + commandsBesideCharset(program) + ":\n  " +
            charset + " NAME, " + charset + "=NAME\n" + std::string(column, ' ') +
            indentedLines(charsetOption.summary, column) + "\n";
    text += "\nExit status:\n";
    text += program.exitStatuses.empty() ? "  0    orderly end, also after Ctrl-C\n"
                                           "  2    a wrong command line\n"
                                           "  255  a fatal error, whose report the program "
                                           "prints before it ends\n"
                                         : program.exitStatuses;
    text += "\nThe manual page tells the rest: man " + std::string(program.name) + "\n";
    return text;
}

void handleCommandLine(int argc, const char* const* argv, const ProgramCommandLine& program) {
    if (argc <= 1) return;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv, program);
    if (!parsed.refusal.empty()) refuse(program, parsed.refusal);
    const CommandLine& commandLine = parsed.commandLine;
    if (commandLine.charset) chooseNamedCharset(program, *commandLine.charset);
    const CommandLineOption* command = commandLine.command.option;
    if (command == nullptr) return;  // --charset alone, or "--": the menus follow
    // The command shows text from the files in the locale's character set when none was given.
    if (command->withCharset && !commandLine.charset) chooseCharacterSets(nullptr);
    // A reader of the output that goes away ends the command as it ends cat.
    choosePipeSignal(PipeSignal::Ends);
    std::exit(command->run(commandLine));
}

}  // namespace zelk
