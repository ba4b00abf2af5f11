// Console output: clearing, colours, printing with the program's own wrap at column 80.
// On a terminal every byte is shown as its code page 437 glyph (UTF-8); with output
// redirected the same text goes out plain, with "\n" line ends and no escape sequences.
#pragma once

#include <string_view>

namespace zelk {

// Screen geometry that the programs are written for.
inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenLines = 25;

void clearScreen();
// Foreground 0..15 (standard text-mode numbers), background black.
void setColour(int foreground);
// Prints the text at the cursor, then ends the line.
void printLine(std::string_view text);
// Prints the text at the cursor and leaves the cursor behind its last character.
void printText(std::string_view text);
// Sounds the console's beep (nothing when output is redirected).
void beep();
// Sends everything buffered to the console.
void flushOutput();

}  // namespace zelk
