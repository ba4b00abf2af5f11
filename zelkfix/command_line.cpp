// zelkfix's command line: its help text and its options beyond the common ones.
#include "common/program_end/command_line.h"

#include "zelkfix/folder_check.h"
#include "zelkfix/map_command.h"
#include "zelkfix/zelkfix.h"

namespace zelk {

namespace {

// Describes zelkfix to the shared command-line code as tables: its options, the function that
// carries out an option, the settings that may accompany it, and the help text. The name in this
// list, the entry for --format below and the lookup in runFolderCheck have to be spelled alike, or
// the setting is no longer found. The entries for --check and --map fill their members by
// position, so their values must stay in the order of the members.
constexpr std::string_view CheckSettings[] = {"--format"};

// The help text indents a summary's continuation lines to the summaries' column. The report
// shows text from the files, so --charset may stand beside --check.
const CommandLineOption zelkfixOptions[] = {
    {"--check",
     "report per repair what it would change, and change nothing.\n"
     "Exit status 0: no defect; 1: a defect (a cell number not its\n"
     "record's, a partial record, news or mail without their\n"
     "headings, a missing file, one the programs refuse to open or\n"
     "one that cannot be read, a roster the player editor stops on or\n"
     "refuses); 255: the report could not be written. In a crontab,\n"
     "mailing the report only when it finds something:\n"
     "0 6 * * * cd /srv/zelk && out=$(zelkfix --check) || echo \"$out\"\n"
     "With --format=json: one JSON object, UTF-8.",
     runFolderCheck,
     true,
     OptionValue::None,
     {},
     {},
     CheckSettings},
    {"--map",
     "print the cells of ZELK.DAT and their paths as a graph in the DOT\n"
     "language for Graphviz to draw, and change nothing:\n"
     "zelkfix --map | sfdp -Tsvg -o block.svg\n"
     "With CELL, only the cells within DEPTH paths of it (default 2),\n"
     "either way, and those one path further: --map=17 or --map=17:4.\n"
     "Exit status 0; 1: no such cell; 255: a fatal error (a missing\n"
     "ZELK.DAT), reported on standard error.",
     runCellMap, false, OptionValue::Optional, "CELL[:DEPTH]"},
    {.name = "--format",
     .summary = "text (the default) or json",
     .value = OptionValue::Required,
     .valueName = "FORMAT",
     .valueMeaning = "text or json"},
};

}  // namespace

// A const at namespace scope is private to its file unless an extern declaration comes before it,
// so the include that supplies one must stay. The text describes the repairs that the check
// reports as 1 to 4: two sizes of clearing, the news and mail reset, and the renumbering. A change
// to what a repair does has to be followed here and in the report's wording.
const ProgramCommandLine zelkfixCommandLine{
    "zelkfix",
    "zelkfix is the repair program of a ZELK TAVOX game's data files. Each run\n"
    "carries out one repair, chosen on its menu: clear the other persons of every\n"
    "cell of ZELK.DAT, reset the news file ZELK.TXT and the mail file MAIL.TXT to\n"
    "their heading lines, or renumber the cells of ZELK.DAT. It works on the\n"
    "files of the current folder: run it in the game's folder. A repair keeps\n"
    "each file it changes as it was, as NAME.bak: cp -p NAME.bak NAME undoes it.",
    zelkfixOptions,
};

}  // namespace zelk
