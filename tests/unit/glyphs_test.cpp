/*
 * Checks the glyphs that stand for code page 437 bytes, both as single code points and joined into
 * UTF-8 text, with the way back tested for the upper half.
 */
#include "common/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

TEST(Glyphs, EveryByteHasOneGlyphThatMapsBack) {
    // An int, as an unsigned char would wrap to 0 and never reach 256.
    for (int b = 128; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cp437FromCodePoint(glyphOf(static_cast<unsigned char>(b))), b);
    }
    // Stops before 127, which has a glyph of its own, ⌂.
    for (int b = 32; b < 127; ++b) EXPECT_EQ(glyphOf(static_cast<unsigned char>(b)), char32_t(b));
}

// The UTF-8 text that shows `bytes` byte for byte.
std::string glyphsOf(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) appendGlyph(out, static_cast<unsigned char>(c));
    return out;
}

TEST(Glyphs, ShownText) {
    const struct {
        std::string bytes;
        std::string shown;
    } rows[] = {
        {"\xdb\xdf\xdc\x82", "█▀▄é"}, {std::string("A\0B", 3), "A B"},  // byte 0 is a blank cell
        {"\t\n\x0b\x0c\r", "○◙♂♀♪"},  {"\x1b\x1c\x1d\x1e\x1f\x7f", "←∟↔▲▼⌂"},
        {"\x01\x08\x0e", "☺◘♫"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(glyphsOf(row.bytes), row.shown);
    }
}

}  // namespace
}  // namespace zelk
