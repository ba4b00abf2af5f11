// The forms of the files' text outside them: code page 437 as UTF-8 and back, and text from
// outside escaped for a message.
#include <gtest/gtest.h>

#include <string>

#include "common/values/code_page_437.h"
#include "common/values/escaped_text.h"

namespace zelk {
namespace {

std::string everyByte() {
    std::string bytes;
    // The counter is an int because an unsigned char could never reach 256, and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(CodePage437, EveryByteIsItsCharacterInUtf8AndComesBack) {
    // Bytes 1 to 31 and 127 stand for graphic characters here, not for controls: 0x0a is ◙, not a
    // line feed. Only byte 0 stays U+0000.
    const struct {
        std::string bytes;
        std::string utf8;
    } rows[] = {
        {std::string("\0", 1), std::string("\0", 1)},  // U+0000, not a blank
        {"\x01\x02\x07\x0a\x1b\x1f", "☺☻•◙←▼"},       {" AZaz~", " AZaz~"}, {"\x7f", "⌂"},
        {"\x80\x82\xdb\xe1\xfe\xff", "Çé█ß■\u00a0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(utf8FromCp437(row.bytes), row.utf8);
        const Cp437Text back = cp437FromUtf8(row.utf8);
        EXPECT_EQ(back.status, Cp437Text::Status::Done);
        EXPECT_EQ(back.bytes, row.bytes);
    }
    // Coming back unchanged needs a table in which no two bytes share a character; one shared pair
    // would return the same byte twice.
    const Cp437Text all = cp437FromUtf8(utf8FromCp437(everyByte()));
    EXPECT_EQ(all.status, Cp437Text::Status::Done);
    EXPECT_EQ(all.bytes, everyByte());
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp437Byte(cp437Character(static_cast<unsigned char>(b))), b) << b;
}

TEST(CodePage437, TextWithACharacterItLacksOrNotUtf8IsRefusedWhereItFails) {
    // The offset counts bytes of the UTF-8 text up to the start of what failed: é takes two, so
    // U+0085 after it is at 2. The character is given only when it was decoded, and is 0 for text
    // that is not UTF-8.
    const struct {
        std::string utf8;
        Cp437Text::Status status;
        std::size_t offset;
        char32_t character;
    } rows[] = {
        {"ab€", Cp437Text::Status::Lacking, 2, U'€'},
        {"a\x01", Cp437Text::Status::Lacking, 1, 0x01},  // byte 1 is ☺, not a control
        {"\x7f", Cp437Text::Status::Lacking, 0, 0x7F},   // byte 127 is ⌂
        {"é\u0085", Cp437Text::Status::Lacking, 2, 0x85},
        {"😀", Cp437Text::Status::Lacking, 0, U'😀'},
        {"a\xc3", Cp437Text::Status::NotUtf8, 1, 0},
        {"\x82", Cp437Text::Status::NotUtf8, 0, 0},           // a code page 437 byte, not UTF-8
        {"x\xed\xa0\x80", Cp437Text::Status::NotUtf8, 1, 0},  // a surrogate
        {"\xc0\xaf", Cp437Text::Status::NotUtf8, 0, 0},       // an overlong form
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.utf8));
        const Cp437Text text = cp437FromUtf8(row.utf8);
        EXPECT_EQ(text.status, row.status);
        EXPECT_EQ(text.offset, row.offset);
        EXPECT_EQ(text.character, row.character);
        // A refusal gives no partial result, even where the text before the offset could be
        // converted.
        EXPECT_EQ(text.bytes, "");
    }
}

TEST(EscapedText, PrintableAsciiAsItIsEverythingElseAsHex) {
    // The backslash is doubled so that one in the text cannot be taken for the start of an escape.
    // Escaping goes byte by byte: é becomes two escapes, not one.
    const struct {
        std::string text;
        std::string shown;
    } rows[] = {
        {"", ""},
        {"-h", "-h"},
        {" ~'\"", " ~'\""},
        {"a\\b", "a\\\\b"},
        {std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1f"},
        {"\x1b[2J\r\n\t", "\\x1b[2J\\x0d\\x0a\\x09"},
        {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
        {"\xc3\xa9t\xc3\xa9", "\\xc3\\xa9t\\xc3\\xa9"},
    };
    for (const auto& row : rows) EXPECT_EQ(escapedText(row.text), row.shown) << row.shown;
}

}  // namespace
}  // namespace zelk
