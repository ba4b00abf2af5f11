// Console output: clearing, colours, printing with the program's own wrap at column 80 (at the
// terminal's width when it is narrower). Every byte is shown as its code page 437 glyph in the
// output's character set (UTF-8 unless the locale or --charset says otherwise). With output
// redirected, or on a terminal that takes no escape sequences, the same text goes out plain,
// with "\n" line ends and no escape sequences (on such a terminal the beep still sounds).
#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Screen geometry that the programs are written for.
inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenLines = 25;

// The 16 text-mode colours, by their standard numbers.
enum class Colour {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    BrightWhite = 15,
};

void clearScreen();
// The foreground colour of what is printed from now on; the background is black.
void setColour(Colour foreground);
// Prints the text at the cursor, then ends the line.
void printLine(std::string_view text);
// Prints `prefix` and then `text` as one line, as printLine of the two joined does, without
// joining them first (the lines of a long list go straight into the output buffer).
void printLine(std::string_view prefix, std::string_view text);
// Prints the text at the cursor and leaves the cursor behind its last character.
void printText(std::string_view text);
// Sounds the console's beep (nothing when output is redirected).
void beep();
// The columns of one row of the console on a terminal `terminalWidth` columns wide: that
// width when it is below 80, otherwise 80 (also for a width of 0, one the terminal does not say).
int rowColumnsFor(int terminalWidth);
// The columns of one row of the console as the terminal is now (rowColumnsFor the terminal's
// width; 80 when output is no screen).
int consoleColumns();
// Sends everything buffered to the console.
void flushOutput();
// Drops everything buffered and everything printed from now on (the output given up): for the
// way out after a termination signal.
void discardOutput();

// ---- for the answer line (answer_line.h; terminal output only) ----

// The cursor column as the screen tracks it: 0..79, or 80 when a character has just been
// written in the last column and the line break is still pending (on a narrower terminal:
// 0 to its width, as consoleColumns says).
int cursorColumn();
// Tells the screen where the answer line has left the cursor (0..80, as above).
void setCursorColumn(int column);
// Appends bytes already in the terminal's form (glyphs and cursor moves) as they are.
void writeTerminalBytes(std::string_view bytes);

// The terminal's colours were reset (a stop and continue): send the colour again.
void reassertColour();

}  // namespace zelk
