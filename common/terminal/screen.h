// Console output: clearing, colours, printing with the program's own wrap at column 80.
// On a terminal every byte is shown as its code page 437 glyph (UTF-8); with output
// redirected the same text goes out plain, with "\n" line ends and no escape sequences.
#pragma once

#include <string>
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

// ---- for the line editor's display (terminal output only) ----

// The cursor column as the screen tracks it: 0..79, or 80 when a character has just been
// written in the last column and the line break is still pending.
int cursorColumn();
// Tells the screen where the line editor has left the cursor (0..80, as above).
void setCursorColumn(int column);
// Appends the glyph of one byte without moving the tracked column.
void writeGlyph(unsigned char byte);
// Appends terminal control bytes (cursor moves) as they are.
void writeControl(std::string_view bytes);
// The terminal's colours were reset (a stop and continue): send the colour again.
void reassertColour();

// The UTF-8 text that shows `text` byte for byte (byte 0 a blank, byte 7 dropped).
std::string glyphText(std::string_view text);

}  // namespace zelk
