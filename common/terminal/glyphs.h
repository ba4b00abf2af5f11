// Code page 437 on the terminal: the glyph shown for every byte, and the byte of a typed
// character.
#pragma once

#include <string>

namespace zelk {

// The Unicode code point shown for a code page 437 byte: its character (cp437Character), but
// byte 0 is a blank.
char32_t glyphOf(unsigned char byte);

// Appends the UTF-8 form of the glyph of one byte (printable ASCII as itself).
void appendGlyph(std::string& out, unsigned char byte);

// The code page 437 byte that a typed `codePoint` stands for, or -1 when there is none.
// Printable ASCII maps to itself; only the characters of bytes 128..255 are looked up for the
// rest (bytes 0..31 and 127 are typed as keys, not as their glyphs).
int cp437FromCodePoint(char32_t codePoint);

}  // namespace zelk
