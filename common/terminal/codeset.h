// The character set of the terminal (or of redirected input and output): how each code page 437
// byte is sent, and which code page 437 byte each byte or character received stands for. It is
// UTF-8, or a single-byte codeset whose tables are made with iconv, once, when the program
// starts; nothing is converted per key or per character after that.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

// The bytes sent for one code page 437 byte: 1 to 3 (UTF-8 glyphs are all in the BMP).
struct SentGlyph {
    char bytes[3];
    std::uint8_t size;
};

struct Codeset {
    bool utf8 = true;
    // Every printable ASCII byte (32..126) is sent as itself, so a run of them is copied at once.
    bool asciiAsItIs = true;
    // Single-byte codesets: the code page 437 byte that each byte received stands for, or -1 when
    // it stands for none. Bytes 0..31 and 127 are keys and line controls, never looked up here.
    std::array<std::int16_t, 256> received{};
    // What is sent for each code page 437 byte: its glyph in this codeset. Byte 0 is a blank; a
    // glyph that the codeset lacks, or whose byte would be a control byte there (0..31, 127, or
    // 128..159 where the codeset has its C1 controls), is "?". (The screen beeps for byte 7.)
    std::array<SentGlyph, 256> sent{};
};

// UTF-8: every byte sent as the UTF-8 form of its glyph, characters received as UTF-8.
const Codeset& utf8Codeset();

enum class CodesetSearch {
    Found,
    Unknown,    // no codeset of that name
    MultiByte,  // a codeset of more than one byte per character other than UTF-8
};

// The codeset called `name`: UTF-8 by any of its spellings (UTF-8, utf8, ...); "C" and "POSIX",
// the C locale's, as UTF-8 too (see localeCodeset); any other name as iconv knows it, taken when
// it is single-byte: each of the 256 bytes converts on its own, to one character or to none.
// A name with a '/' in it (iconv's suffixes such as //TRANSLIT) is unknown.
CodesetSearch findCodeset(std::string_view name, Codeset& codeset);

// The codeset of the locale that LC_ALL, LC_CTYPE and LANG choose (setlocale(LC_CTYPE, "") and
// nl_langinfo(CODESET)): a single-byte codeset as it is; UTF-8 for UTF-8, for the C locale's
// ANSI_X3.4-1968 and for the multi-byte codesets (EUC-JP, GB18030, ...), since the terminals
// behind such sessions are UTF-8.
Codeset localeCodeset();

// Appends `bytes` (a line read as it came, without its line end) as code page 437 to `out`.
// UTF-8: each well-formed character as its code page 437 byte, and a byte that is not part of
// well-formed UTF-8 as the code page 437 byte it is. Single-byte: each byte as the code page
// 437 byte it stands for. Bytes 0..31 and 127 stay as they are. A character without a code page
// 437 byte is left out; returns how many were.
std::size_t appendCp437(const Codeset& codeset, std::string_view bytes, std::string& out);

}  // namespace zelk
