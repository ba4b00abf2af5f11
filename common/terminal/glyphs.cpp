// The glyphs of the console: code page 437's characters, byte 0 a blank cell.
#include "common/terminal/glyphs.h"

#include "common/values/code_page_437.h"
#include "common/values/utf8.h"

namespace zelk {

char32_t glyphOf(unsigned char byte) {
    return byte == 0 ? U' ' : cp437Character(byte);
}

void appendGlyph(std::string& out, unsigned char byte) {
    if (byte < 128 && byte >= 32 && byte != 127) {
        out += static_cast<char>(byte);
    } else {
        appendUtf8(out, glyphOf(byte));
    }
}

int cp437FromCodePoint(char32_t cp) {
    const int byte = cp437Byte(cp);
    return byte >= 32 && byte != 127 ? byte : -1;
}

}  // namespace zelk
