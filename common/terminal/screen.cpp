// Screen output through one append buffer. The program wraps at column 80 itself on a
// terminal of 80 columns or more, and at the terminal's width on a narrower one (asked again
// after a SIGWINCH): a character written in the last column leaves the cursor there with the
// line break pending; the next character sends the break first, a line end just ends the line
// (so 80 characters and a line end leave no empty line). On a narrower terminal the blanks at
// the end of a printed line that would begin a new row are not sent.
//
// Escape sequences sent to a terminal that takes them (outputIsScreen):
//   ESC [ H ESC [ 2 J      clear: cursor home, erase the screen in the current colours
//   ESC [ fg ; 40 m        colour: fg 30..37 or 90..97, background black (not with NO_COLOR)
//   BEL (7)                beep (also on a terminal that takes no escape sequences)
//   CR LF                  line end (the terminal does no output processing in raw mode)
// The answer line's glyphs and cursor moves are made in answer_line.cpp and sent through
// writeTerminalBytes.
#include "common/terminal/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/terminal/codeset.h"
#include "common/terminal/glyphs.h"
#include "common/terminal/terminal.h"

namespace zelk {

namespace {

// The buffer goes out whenever it holds this much: more than a whole screen of glyphs (80 x 25
// cells of at most three UTF-8 bytes each), so a screen drawn at once goes out in one write.
constexpr std::size_t FlushSize = 8192;

// Room for a screen from the start, so that the buffer does not grow key by key.
std::string reservedBuffer() {
    std::string room;
    room.reserve(FlushSize);
    return room;
}

std::string buffer = reservedBuffer();
int column = 0;
bool colourChosen = false;  // false: the terminal's own colours, nothing sent yet
Colour colour = Colour::LightGrey;

// SGR foreground numbers of the 16 text-mode colours (blue is 1 in text mode, 4 in SGR).
constexpr int sgrForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

void flushWhenLarge() {
    if (buffer.size() >= FlushSize) flushOutput();
}

// A byte that is its own glyph: printable ASCII.
bool plainByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte < 127;
}

// Every byte is its own glyph, looked at eight bytes at a time: in a word, (x - 32 in every
// byte) & ~x & highs is set when some byte is below 32, and ((x + 1 in every byte) | x) & highs
// when some byte is 127 or above.
bool allPlain(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto notPlain = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        return ((((word - ones * 32) & ~word) | ((word + ones) | word)) & highs) != 0;
    };
    const std::size_t size = text.size();
    if (size < 8) {
        for (const char c : text)
            if (!plainByte(c)) return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < size; i += 8)
        if (notPlain(i)) return false;
    return !notPlain(size - 8);  // the last eight, the word before perhaps again
}

void sendColour() {
    if (!colourChosen) return;
    char sgr[16];
    const int n =
        std::snprintf(sgr, sizeof sgr, "\x1b[%d;40m", sgrForeground[static_cast<int>(colour) & 15]);
    buffer.append(sgr, static_cast<std::size_t>(n));
}

void appendSent(std::string& out, const SentGlyph& glyph) {
    out.append(glyph.bytes, glyph.size);
}

// A blank cell: a space or byte 0.
bool blankByte(char c) {
    return c == ' ' || c == '\0';
}

// `text` without those of its last blanks that would begin a new row of `width` columns when
// printed from `column`.
std::string_view withoutSpilledBlanks(std::string_view text, int column, int width) {
    std::size_t blanks = text.size();
    while (blanks > 0 && blankByte(text[blanks - 1])) --blanks;
    for (std::size_t i = 0; i < blanks; ++i) {
        if (text[i] == 7) continue;  // a beep takes no column
        if (column >= width) column = 0;
        ++column;
    }
    const std::size_t room = column >= width ? 0 : static_cast<std::size_t>(width - column);
    return text.substr(0, blanks + std::min(room, text.size() - blanks));
}

}  // namespace

int rowColumnsFor(int terminalWidth) {
    return terminalWidth > 0 && terminalWidth < ScreenColumns ? terminalWidth : ScreenColumns;
}

int consoleColumns() {
    return rowColumnsFor(terminalColumns());
}

void clearScreen() {
    if (!outputIsScreen()) return;
    buffer += "\x1b[H\x1b[2J";
    column = 0;
}

void setColour(Colour foreground) {
    if (!coloursShown() || (colourChosen && foreground == colour)) return;
    colour = foreground;
    colourChosen = true;
    sendColour();
}

void printText(std::string_view text) {
    const bool terminal = outputIsScreen();
    const int width = terminal ? consoleColumns() : ScreenColumns;
    const Codeset& codeset = outputCodeset();
    const std::size_t size = text.size();
    // Most text at once: printable ASCII, sent as it is, that fits in what is left of the row.
    if (codeset.asciiAsItIs &&
        (!terminal || static_cast<std::size_t>(column) + size <= static_cast<std::size_t>(width)) &&
        allPlain(text)) {
        buffer.append(text);
        if (terminal) column += static_cast<int>(size);
        flushWhenLarge();
        return;
    }
    for (std::size_t i = 0; i < size;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 7) {
            beep();
            ++i;
            continue;
        }
        if (terminal && column >= width) {
            buffer += "\r\n";
            column = 0;
        }
        if (!plainByte(text[i]) || !codeset.asciiAsItIs) {
            if (terminal) ++column;
            appendSent(buffer, codeset.sent[byte]);
            ++i;
            continue;
        }
        // A run of printable ASCII goes into the buffer as it is, up to the row's end.
        const std::size_t room = terminal ? static_cast<std::size_t>(width - column) : size;
        std::size_t end = i + 1;
        while (end < size && end - i < room && plainByte(text[end])) ++end;
        buffer.append(text.data() + i, end - i);
        if (terminal) column += static_cast<int>(end - i);
        i = end;
    }
    flushWhenLarge();
}

void printLine(std::string_view text) {
    const int width = consoleColumns();
    if (outputIsScreen() && width < ScreenColumns) text = withoutSpilledBlanks(text, column, width);
    printText(text);
    buffer += outputIsScreen() ? "\r\n" : "\n";
    column = 0;
    flushWhenLarge();
}

void printLine(std::string_view prefix, std::string_view text) {
    const bool terminal = outputIsScreen();
    const int width = terminal ? consoleColumns() : ScreenColumns;
    const std::size_t size = prefix.size() + text.size();
    // A line that fits its row needs no wrap, and no blank of it spills onto a new row.
    if (outputCodeset().asciiAsItIs &&
        (!terminal || static_cast<std::size_t>(column) + size <= static_cast<std::size_t>(width)) &&
        allPlain(prefix) && allPlain(text)) {
        const std::size_t at = buffer.size();
        const std::size_t end = terminal ? 2 : 1;
        buffer.resize(at + size + end);
        char* out = buffer.data() + at;
        if (!prefix.empty()) std::memcpy(out, prefix.data(), prefix.size());
        if (!text.empty()) std::memcpy(out + prefix.size(), text.data(), text.size());
        if (terminal) out[size] = '\r';
        out[size + end - 1] = '\n';
        column = 0;
        flushWhenLarge();
        return;
    }
    printText(prefix);
    printLine(text);
}

void beep() {
    if (outputIsTerminal()) buffer += '\a';
}

void flushOutput() {
    if (buffer.empty()) return;
    writeOutput(buffer.data(), buffer.size());
    buffer.clear();
}

void discardOutput() {
    buffer.clear();
    abandonOutput();
}

int cursorColumn() {
    return column;
}

void setCursorColumn(int c) {
    column = std::clamp(c, 0, ScreenColumns);
}

void writeTerminalBytes(std::string_view bytes) {
    buffer.append(bytes);
}

void reassertColour() {
    sendColour();
}

}  // namespace zelk
