// News and mail reset: writes the news file and the mail file anew with their two heading
// records, for files that the game can no longer read (its error 62). All news and all mail
// are lost, in both files, whichever of them was damaged.
#include <string>

#include "common/files/headed_text_file.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
#include "zelkfix/zelkfix.h"

namespace zelk {

void resetNewsAndMail(FileRun& run) {
    // The colour stays bright white from the repair menu for the whole of this repair.
    clearScreen();
    printLine("THIS PROGRAM WILL CORRECT ERRORS THAT ARE ENCOUNTERED DURING MAINTENANCE");
    printLine("OR AN ERROR 62 WHEN A PLAYER TRIES TO READ THE MAIL OR NEWS FILES.");
    // Plain: the answer is typed right after the closing parenthesis.
    const std::string answer =
        toUpper(promptedInput("RUN THIS PROGRAM (Y OR N)", PromptStyle::Plain));
    if (answer != "Y") quitRepair();

    // Both kept as their backups first, then written one after the other, news first: a
    // failure on the mail file leaves the news reset.
    if (FileFailure f = resetHeadedTextFiles(run)) failWith(f);

    printLine("");
    printLine("");
    printLine("                      ZELK NEWS AND MAIL FIXED!");
    endProgram();
}

}  // namespace zelk
