// The code page 437 table, one character per byte, and the conversions through it.
#include "common/values/code_page_437.h"

#include "common/values/utf8.h"

namespace zelk {

namespace {

// Characters of bytes 0..31 (0 as U+0000) and 128..255; 32..126 are ASCII, 127 is U+2302.
constexpr char32_t lowCharacters[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0..7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8..15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16..23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24..31
};

constexpr char32_t HouseCharacter = 0x2302;  // byte 127

// Entry i is the character of byte 128 + i, and cp437Byte searches the same table backwards, so
// the order is the data. A character may stand only once across both tables, or the later byte
// would not come back as itself.
constexpr char32_t highCharacters[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128..135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136..143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144..151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152..159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160..167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168..175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176..183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184..191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192..199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200..207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208..215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216..223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224..231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232..239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240..247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248..255
};

}  // namespace

// Defined for every byte, so callers need no failure path. The tests run upwards, so the last line
// sees only 128 to 255: byte 130 reads highCharacters[2], U+00E9.
char32_t cp437Character(unsigned char byte) {
    if (byte < 32) return lowCharacters[byte];
    if (byte < 127) return byte;
    if (byte == 127) return HouseCharacter;
    return highCharacters[byte - 128];
}

// ASCII is answered by its own value and the rest by a linear search of the two tables: U+2510 is
// found at i = 63 and gives 191.
int cp437Byte(char32_t character) {
    if (character < 0x80) {
        // U+0000 is the one control with a byte, since entry 0 of lowCharacters is U+0000 itself.
        if (character == 0 || (character >= 32 && character < 127)) {
            return static_cast<int>(character);
        }
        return -1;  // the other controls: bytes 1..31 and 127 are glyphs
    }
    if (character == HouseCharacter) return 127;
    // Starts at 1 because U+0000 has been answered above.
    for (int i = 1; i < 32; ++i)
        if (lowCharacters[i] == character) return i;
    for (int i = 0; i < 128; ++i)
        if (highCharacters[i] == character) return 128 + i;
    return -1;
}

std::string utf8FromCp437(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 128 up are negative; without the cast they would fail
        // the range tests.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            text += c;
        } else {
            appendUtf8(text, cp437Character(byte));
        }
    }
    return text;
}

// Stops at the first failure and keeps no partial bytes. "A€" ends as Lacking with character
// U+20AC, offset 1 and empty bytes.
Cp437Text cp437FromUtf8(std::string_view utf8) {
    Cp437Text result;
    // Enough for any input: a character takes at least one byte in UTF-8 and exactly one here.
    result.bytes.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        // A run of printable ASCII, each byte its own character, at once.
        const std::size_t from = at;
        while (at < utf8.size() && utf8[at] >= 0x20 && utf8[at] < 0x7F) ++at;
        result.bytes.append(utf8.substr(from, at - from));
        // The run may have reached the end, which leaves nothing to decode.
        if (at == utf8.size()) break;
        const Utf8Step step = decodeUtf8(utf8.substr(at));
        // Any other status counts as NotUtf8, a sequence cut off by the end of the text included.
        if (step.status != Utf8Step::Complete) {
            result.status = Cp437Text::Status::NotUtf8;
            break;
        }
        // Control characters come this way too, as the run above stops at them: a line feed gets
        // -1 and ends the conversion as Lacking.
        const int byte = cp437Byte(step.codePoint);
        if (byte < 0) {
            result.status = Cp437Text::Status::Lacking;
            result.character = step.codePoint;
            break;
        }
        result.bytes += static_cast<char>(byte);
        at += step.length;
    }
    // After a break `at` still points at the start of the failing sequence; on Done it equals the
    // size of the text.
    result.offset = at;
    if (result.status != Cp437Text::Status::Done) result.bytes.clear();
    return result;
}

}  // namespace zelk
