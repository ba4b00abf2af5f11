// Code page 437 and Unicode: the glyph of every byte, and the byte of a typed character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The Unicode code point shown for a code page 437 byte. Bytes below 32 and 127 have
// their display glyphs (1 is U+263A, 27 is U+2190, 127 is U+2302); byte 0 is a blank.
char32_t glyphOf(unsigned char byte);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);
// Appends the UTF-8 form of the glyph of one byte (printable ASCII as itself).
void appendGlyph(std::string& out, unsigned char byte);

// The code page 437 byte that shows `codePoint`, or -1 when there is none. Printable
// ASCII maps to itself; only glyphs 128..255 are looked up for the rest.
int cp437FromCodePoint(char32_t codePoint);

// Decodes one UTF-8 sequence at the start of `bytes`.
struct Utf8Step {
    enum Status { Complete, Incomplete, Invalid } status;
    char32_t codePoint;  // when Complete
    std::size_t length;  // bytes used (1 when Invalid, 0 when Incomplete)
};
Utf8Step decodeUtf8(std::string_view bytes);

}  // namespace zelk
