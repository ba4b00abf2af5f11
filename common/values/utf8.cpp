// UTF-8 written and read, strictly: one form per code point.
#include "common/values/utf8.h"

namespace zelk {

// Makes no check of cp: a surrogate is written as three bytes, which decodeUtf8 then refuses.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // The lead byte holds the top four bits, each later byte six more: 0x20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Looks at one sequence only and ignores what follows it. Incomplete and Invalid both carry code
// point 0, so the status must be looked at first.
Utf8Step decodeUtf8(std::string_view bytes) {
    if (bytes.empty()) return {Utf8Step::Incomplete, 0, 0};
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {Utf8Step::Complete, lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;  // the smallest code point of this length (no overlong forms)
    // C0 and C1 are left out because they could only begin overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return {Utf8Step::Invalid, 0, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Reached only when the bytes so far fit: E2 82 is Incomplete, but E2 41 is already
        // Invalid.
        if (i >= bytes.size()) return {Utf8Step::Incomplete, 0, 0};
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return {Utf8Step::Invalid, 0, 1};
        cp = (cp << 6) | (b & 0x3F);
        // Reject overlong and out-of-range forms as early as their second byte allows.
        if (i == 1 && length > 2 && (cp << (6 * (length - 2))) < least) {
            // E0 9F gives 0x1F, at most 0x7FF once completed, so it is refused without its third
            // byte.
            return {Utf8Step::Invalid, 0, 1};
        }
    }
    // Surrogates are found only here, with all bytes present: ED A0 is Incomplete, ED A0 80 gives
    // 0xD800 and is Invalid.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {Utf8Step::Invalid, 0, 1};
    }
    return {Utf8Step::Complete, cp, length};
}

}  // namespace zelk
