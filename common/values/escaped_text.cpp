// Text escaped for a message: printable ASCII only.
#include "common/values/escaped_text.h"

namespace zelk {

// Works byte by byte, turning each one outside printable ASCII into \x and two hex digits, so 0x9B
// gives \x9b.
std::string escapedText(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Doubled so that a literal \x41 in the text cannot be mistaken for an escaped byte.
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0xF];
        }
    }
    return shown;
}

}  // namespace zelk
