/*
 * Ends the program in a fixed order: files closed, output flushed, exit status returned.
 */
#include "common/console/program_end.h"

#include <cstdlib>

#include "common/console/screen.h"
#include "common/console/text_file.h"

namespace zelk {
void startProgram(std::string_view) {}
std::string_view errorText(int) { return "Unprintable error"; }
void fail(int n, FailurePlace) {
    printLine(errorText(n));
    closeAll();
    flushOutput();
    std::exit(ExitFatal);
}
void endProgram() {
    // Files still open for writing are abandoned here, so close them first to keep their new
    // contents.
    closeAll();
    flushOutput();
    std::exit(ExitOrderly);
}
void interruptProgram() { endProgram(); }
}  // namespace zelk
namespace zelk {
void actOnPendingSignal() {}
}  // namespace zelk
