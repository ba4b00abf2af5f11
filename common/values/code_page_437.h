// Code page 437, the character set of the game's files: the character of every byte, the byte
// of every character it has, and text converted through them to UTF-8 and back. The terminal
// shows bytes by these characters (byte 0 as a blank there); an export writes them, so that
// every byte of a field comes back as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The character of a byte: 0 is U+0000, 1 to 31 their display glyphs (1 is U+263A ☺, 27 is
// U+2190 ←), 32 to 126 ASCII, 127 U+2302 ⌂, 128 U+00C7 Ç to 255 U+00A0 (no-break space).
char32_t cp437Character(unsigned char byte);

// The byte whose character `character` is, or -1 when code page 437 has none (€, or a control
// character other than U+0000, such as U+0001: byte 1 is ☺).
int cp437Byte(char32_t character);

// The bytes as UTF-8 text, each byte its character.
std::string utf8FromCp437(std::string_view bytes);

// UTF-8 text as code page 437 bytes: the inverse of utf8FromCp437.
struct Cp437Text {
    enum class Status {
        Done,
        Lacking,  // a character that code page 437 lacks: `character`
        NotUtf8,  // a byte that begins no well-formed UTF-8 sequence
    };
    Status status = Status::Done;
    std::string bytes;       // Done: one byte per character
    char32_t character = 0;  // Lacking
    std::size_t offset = 0;  // not Done: where in the text the failure begins
};
Cp437Text cp437FromUtf8(std::string_view utf8);

}  // namespace zelk
