/*
 * Writes text to standard output through the stdio buffer, which flushOutput empties.
 */
#include "common/console/screen.h"

#include <cstdio>

namespace zelk {
void clearScreen() {}
void setColour(int) {}
// The precision bounds the read, since a string_view need not end in NUL.
void printLine(std::string_view text) { std::printf("%.*s\n", int(text.size()), text.data()); }
void printText(std::string_view text) { std::printf("%.*s", int(text.size()), text.data()); }
void beep() {}
void flushOutput() { std::fflush(stdout); }
}  // namespace zelk
