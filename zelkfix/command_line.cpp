// zelkfix's command line: its help text and its options beyond the common ones.
#include "common/console/command_line.h"

#include "zelkfix/zelkfix.h"

namespace zelk {

const ProgramCommandLine zelkfixCommandLine{
    "zelkfix",
    "zelkfix is the repair program of a ZELK TAVOX game's data files. Each run\n"
    "carries out one repair, chosen on its menu: clear the other persons of every\n"
    "cell of ZELK.DAT, reset the news file ZELK.TXT and the mail file MAIL.TXT to\n"
    "their heading lines, or renumber the cells of ZELK.DAT. It works on the\n"
    "files of the current folder: run it in the game's folder. No repair can be\n"
    "undone: copy the folder first.",
};

}  // namespace zelk
