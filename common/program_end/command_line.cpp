// The command line: a table of single options, carried out before the program starts.
#include "common/program_end/command_line.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"

#ifndef ZELK_VERSION
#error "ZELK_VERSION (the project's version) is set by the build"
#endif

namespace zelk {

namespace {

// Writes all of `text` to the file descriptor; false when a write fails.
bool writeAll(int fd, std::string_view text) {
    return writeFully(fd, text).error == 0;
}

int showHelp(const ProgramCommandLine& program) {
    return printOptionOutput(program, helpText(program), ExitOrderly);
}

int showVersion(const ProgramCommandLine& program) {
    return printOptionOutput(program, std::string(program.name) + " " + ZELK_VERSION + "\n",
                             ExitOrderly);
}

const CommandLineOption standardOptions[] = {
    {"--help", "show this help and exit", showHelp},
    {"--version", "show the version and exit", showVersion},
};

const CommandLineOption* findOption(const ProgramCommandLine& program, std::string_view name) {
    for (const CommandLineOption& option : standardOptions)
        if (option.name == name) return &option;
    for (const CommandLineOption& option : program.options)
        if (option.name == name) return &option;
    return nullptr;
}

[[noreturn]] void refuse(const ProgramCommandLine& program, std::string_view what,
                         std::string_view argument) {
    const std::string name(program.name);
    const std::string line = name + ": " + std::string(what) + " '" + escapedArgument(argument) +
                             "'; try '" + name + " --help'\n";
    writeAll(STDERR_FILENO, line);
    std::exit(ExitUsage);
}

}  // namespace

int printOptionOutput(const ProgramCommandLine& program, std::string_view text, int status) {
    signal(SIGPIPE, SIG_IGN);
    const Transfer written = writeFully(STDOUT_FILENO, text);
    if (written.error == 0) return status;
    const std::string report = std::string(program.name) + ": cannot write to standard output: " +
                               std::strerror(written.error) + "\n";
    writeAll(STDERR_FILENO, report);
    return ExitFatal;
}

std::string escapedArgument(std::string_view argument) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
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
    std::string text = "Usage: " + name + "\n       " + name;
    const char* separator = " ";
    for (const CommandLineOption& option : standardOptions) {
        text += separator;
        text += option.name;
        separator = " | ";
    }
    for (const CommandLineOption& option : program.options) {
        text += separator;
        text += option.name;
    }
    text += "\n\n";
    text += program.about;
    text += "\n\nOptions (one at a time):\n";
    std::size_t width = 0;
    for (const CommandLineOption& option : standardOptions)
        width = std::max(width, option.name.size());
    for (const CommandLineOption& option : program.options)
        width = std::max(width, option.name.size());
    const auto addOption = [&](const CommandLineOption& option) {
        text += "  ";
        text += option.name;
        text += std::string(width - option.name.size() + 2, ' ');
        text += option.summary;
        text += "\n";
    };
    for (const CommandLineOption& option : standardOptions) addOption(option);
    for (const CommandLineOption& option : program.options) addOption(option);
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
    const CommandLineOption* option = findOption(program, argv[1]);
    if (option == nullptr) refuse(program, "unknown argument", argv[1]);
    if (argc > 2) refuse(program, "unexpected second argument", argv[2]);
    std::exit(option->run(program));
}

}  // namespace zelk
