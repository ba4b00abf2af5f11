// The command line: a table of options, carried out before the program starts, and the
// character set setting that may stand alone or beside an option that allows it.
#include "common/program_end/command_line.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/program_end/program_end.h"
#include "common/terminal/codeset.h"
#include "common/terminal/terminal.h"
#include "common/system/descriptor.h"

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

int showHelp(const ProgramCommandLine& program) {
    // The string helpText returns is a temporary; it lives until the whole call has returned, so
    // the view passed on stays valid during the write.
    return printOptionOutput(program, helpText(program), ExitOrderly);
}

int showVersion(const ProgramCommandLine& program) {
    return printOptionOutput(program, std::string(program.name) + " " + ZELK_VERSION + "\n",
                             ExitOrderly);
}

// withCharset is left at its default of false here, so neither entry may stand beside --charset.
const CommandLineOption standardOptions[] = {
    {"--help", "show this help and exit", showHelp},
    {"--version", "show the version and exit", showVersion},
};

constexpr std::string_view CharsetOption = "--charset";
constexpr std::string_view CharsetSummary =
    "the terminal's character set in place of the locale's: UTF-8 or\n"
    "a single-byte one such as CP437 or ISO-8859-1; redirected input\n"
    "and output are then in it too (otherwise they are UTF-8)";

// Only the exact name matches: no abbreviation and no "=value" form. The standard options are
// searched first, so an entry of the program with the same name would never be found.
const CommandLineOption* findOption(const ProgramCommandLine& program, std::string_view name) {
    for (const CommandLineOption& option : standardOptions)
        if (option.name == name) return &option;
    for (const CommandLineOption& option : program.options)
        if (option.name == name) return &option;
    return nullptr;
}

// One line on standard error, "<program>: <message>; try '<program> --help'", and exit 2.
[[noreturn]] void refuse(const ProgramCommandLine& program, const std::string& message) {
    const std::string name(program.name);
    // The result is ignored: with standard error unwritable there is nowhere left to report to,
    // and the exit status still tells of the refusal.
    writeAll(STDERR_FILENO, name + ": " + message + "; try '" + name + " --help'\n");
    std::exit(ExitUsage);
}

// `what` and the argument, shown as escapedArgument shows it, between quotes.
std::string naming(std::string_view what, std::string_view argument) {
    return std::string(what) + " '" + escapedArgument(argument) + "'";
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

}  // namespace

int printOptionOutput(const ProgramCommandLine& program, std::string_view text, int status) {
    // With the signal ignored, a write to a closed pipe fails with EPIPE and reaches the report
    // below; by default it would kill the process without a word. The setting stays in force for
    // the rest of the process.
    signal(SIGPIPE, SIG_IGN);
    const Transfer written = writeFully(STDOUT_FILENO, text);
    if (written.error == 0) return status;
    // The text comes from the error number kept in the Transfer, not from errno, which later calls
    // may have changed.
    const std::string report = std::string(program.name) + ": cannot write to standard output: " +
                               std::strerror(written.error) + "\n";
    writeAll(STDERR_FILENO, report);
    return ExitFatal;
}

std::string escapedArgument(std::string_view argument) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : argument) {
        // Plain char may be signed: without the cast a byte from 0x80 up could turn negative, and
        // the shift below would index before the table. 0xE9 gives digits 14 and 9, shown as \xe9.
        const auto byte = static_cast<unsigned char>(c);
        // Doubling keeps the output unambiguous: a typed backslash followed by x1b shows as \\x1b,
        // a real escape byte as \x1b.
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0xF];
        }
    }
    return shown;
}

std::string helpText(const ProgramCommandLine& program) {
    const std::string name(program.name);
    const std::string charsetUsage = " [" + std::string(CharsetOption) + " NAME]";
    std::string text = "Usage: " + name + charsetUsage + "\n";
    std::string beside;  // the options that --charset may stand beside, for its heading
    for (const CommandLineOption& option : program.options) {
        if (!option.withCharset) continue;
        text += "       ";
        text += name;
        text += charsetUsage;
        text += ' ';
        text += option.name;
        text += '\n';
        // Builds the end of a heading: with two such options --a and --b it reads "for the menus
        // or with --a or --b"; with none it stays empty.
        beside += beside.empty() ? " or with " : " or ";
        beside += option.name;
    }
    text += "       " + name;
    // The first name follows a space, the later ones a bar. The second loop goes on with the bar
    // because the standard table is never empty.
    const char* separator = " ";
    for (const CommandLineOption& option : standardOptions) {
        text += separator;
        text += option.name;
        separator = " | ";
    }
    for (const CommandLineOption& option : program.options) {
        if (option.withCharset) continue;
        text += separator;
        text += option.name;
    }
    text += "\n\n";
    text += program.about;
    text += "\n\nOptions (one at a time):\n";
    // Both tables must be measured before any row is built: a name longer than width would make
    // the unsigned padding in addOption wrap round to a huge count.
    std::size_t width = 0;
    for (const CommandLineOption& option : standardOptions)
        width = std::max(width, option.name.size());
    for (const CommandLineOption& option : program.options)
        width = std::max(width, option.name.size());
    // Two spaces before the name and at least two after it. If "--version" is the longest name,
    // width is 9 and the column 13; "--help" then gets 9 - 6 + 2 = 5 spaces and ends at the same
    // column.
    const std::size_t column = 2 + width + 2;  // where the summaries begin
    const auto addOption = [&](const CommandLineOption& option) {
        text += "  ";
        text += option.name;
        text += std::string(width - option.name.size() + 2, ' ');
        text += indentedLines(option.summary, column);
        text += "\n";
    };
    for (const CommandLineOption& option : standardOptions) addOption(option);
    for (const CommandLineOption& option : program.options) addOption(option);
    // The two spellings take a line of their own, so the summary starts on the next one. Its first
    // line is indented by hand, since indentedLines only indents those after it.
    text += "\nCharacter set, for the menus" + beside + ":\n  " + std::string(CharsetOption) +
            " NAME, " + std::string(CharsetOption) + "=NAME\n" + std::string(column, ' ') +
            indentedLines(CharsetSummary, column) + "\n";
    text +=
        "\nExit status:\n"
        "  0    orderly end, also after Ctrl-C\n"
        "  2    a wrong command line\n"
        "  255  a fatal error, whose report the program prints before it ends\n"
        "\nThe manual page tells the rest: man " +
        name + "\n";
    return text;
}

void handleCommandLine(int argc, const char* const* argv, const ProgramCommandLine& program) {
    if (argc <= 1) return;
    // Options are only noted in the loop and carried out after it, so a wrong argument later on
    // the line is refused before anything has run.
    const CommandLineOption* action = nullptr;
    bool charsetGiven = false;
    std::string_view charset;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What has come so far leaves room for a second item: --charset beside an option that
        // allows it.
        const bool roomForCharset = action == nullptr || action->withCharset;
        const bool roomForOption = action == nullptr;
        const bool first = action == nullptr && !charsetGiven;
        // The "=" belongs to the test: a longer word that merely begins with --charset goes on to
        // the option search and is refused as unknown.
        if (argument == CharsetOption || argument.starts_with(std::string(CharsetOption) + "=")) {
            if (charsetGiven || !roomForCharset)
                refuse(program, naming("unexpected second argument", argument));
            charsetGiven = true;
            if (argument == CharsetOption) {
                // The next argument is taken as the name whatever it looks like, even "--help",
                // and the extra step keeps the loop from reading it again. With no next argument
                // charset stays empty and is refused below.
                if (i + 1 < argc) charset = argv[++i];
            } else {
                // Skips the nine characters of the option and the "=", so "--charset=CP437" leaves
                // "CP437"; "--charset=" leaves an empty name.
                charset = argument.substr(CharsetOption.size() + 1);
            }
            if (charset.empty()) {
                refuse(program,
                       "'" + std::string(CharsetOption) + "' needs the name of a character set");
            }
            continue;
        }
        // An unrecognised word is called unknown where an option could still stand, otherwise an
        // unexpected second argument. So "foo" is unknown alone or after --charset NAME, but
        // unexpected after --help; and --help after --charset NAME is unexpected too, as it allows
        // no character set.
        const CommandLineOption* option = findOption(program, argument);
        const bool room = first || (roomForOption && option != nullptr && option->withCharset);
        if (option == nullptr && (first || (charsetGiven ? roomForOption : roomForCharset)))
            refuse(program, naming("unknown argument", argument));
        if (!room) refuse(program, naming("unexpected second argument", argument));
        // Never null here: a null option was either refused as unknown or left room false.
        action = option;
    }
    // Waits until the whole line has been read, so an argument out of place is reported ahead of
    // an unusable character set name.
    if (charsetGiven) chooseNamedCharset(program, charset);
    if (action == nullptr) return;  // --charset alone: the menus follow
    // The option shows text from the files in the locale's character set when none was given.
    if (action->withCharset) chooseCharacterSets(nullptr);
    // Does not return to main, so the menus never start after an option; the status is whatever
    // the option's function returned.
    std::exit(action->run(program));
}

}  // namespace zelk
