// zelkon's command line: its help text (the options are the common ones).
#include "common/program_end/command_line.h"

#include "zelkon/zelkon.h"

namespace zelk {

const ProgramCommandLine zelkonCommandLine{
    "zelkon",
    "zelkon is the interactive editor of a ZELK TAVOX game's data files: it views\n"
    "and changes any field of any cell of the cell file ZELK.DAT, and lists the\n"
    "players of the roster TAVOX.DAT and deletes one of them. It works on the\n"
    "files of the current folder: run it in the game's folder. Without an\n"
    "argument it starts with its title screen; every change goes straight to the\n"
    "files, and each run keeps a file it changes as it was, as NAME.bak.",
};

}  // namespace zelk
