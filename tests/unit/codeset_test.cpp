// Character sets: the bytes sent for code page 437 bytes and the code page 437 bytes that
// received bytes stand for, in UTF-8 and in single-byte codesets made with iconv.
#include "common/terminal/codeset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/terminal/glyphs.h"

namespace zelk {
namespace {

std::string sentFor(const Codeset& codeset, unsigned char byte) {
    const SentGlyph& glyph = codeset.sent[byte];
    return std::string(glyph.bytes, glyph.size);
}

Codeset found(const std::string& name) {
    Codeset codeset;
    EXPECT_EQ(findCodeset(name, codeset), CodesetSearch::Found) << name;
    return codeset;
}

TEST(Codeset, SentAndReceivedBytesOfEachCharacterSet) {
    // A field holding bytes 1, 7, 27, 127, 0x82 (é) and 0xDB (█), the title box's blocks, and
    // typed é, █ and a character that code page 437 lacks.
    const struct {
        std::string name;
        std::vector<std::string> sent;  // for bytes 0, 1, 27, 127, 0x82, 0xDB, 0xDF, 0xDC, 'A'
        std::vector<std::pair<std::string, int>> received;  // a byte typed, its code page 437 byte
    } rows[] = {
        {"UTF-8", {" ", "☺", "←", "⌂", "é", "█", "▀", "▄", "A"}, {}},
        {"C", {" ", "☺", "←", "⌂", "é", "█", "▀", "▄", "A"}, {}},
        {"ISO-8859-1",
         {" ", "?", "?", "?", "\xe9", "?", "?", "?", "A"},
         {{"\xe9", 0x82}, {"\xa4", -1}, {"\x85", -1}, {"A", 'A'}, {"\xa0", 0xFF}}},
        {"KOI8-R",
         {" ", "?", "?", "?", "?", "\x8d", "\x8b", "\x8c", "A"},
         {{"\x8d", 0xDB}, {"\xf6", -1}, {"\xa5", 0xC9}}},  // █, Ж, ╔
        {"CP437",
         {" ", "?", "?", "?", "\x82", "\xdb", "\xdf", "\xdc", "A"},
         {{"\x82", 0x82}, {"\xdb", 0xDB}, {"\xff", 0xFF}}},
    };
    const unsigned char bytes[] = {0, 1, 27, 127, 0x82, 0xDB, 0xDF, 0xDC, 'A'};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Codeset codeset = found(row.name);
        EXPECT_EQ(codeset.utf8, row.name == "UTF-8" || row.name == "C");
        EXPECT_TRUE(codeset.asciiAsItIs);
        for (std::size_t i = 0; i < std::size(bytes); ++i)
            EXPECT_EQ(sentFor(codeset, bytes[i]), row.sent[i]) << "byte " << int(bytes[i]);
        for (const auto& [typed, cp437] : row.received) {
            EXPECT_EQ(codeset.received[static_cast<unsigned char>(typed[0])], cp437)
                << testing::PrintToString(typed);
        }
    }
}

TEST(Codeset, CodePage437ItselfSendsEveryCharacterAsItsOwnByte) {
    const Codeset codeset = found("IBM437");
    for (int b = 32; b < 256; ++b) {
        SCOPED_TRACE(b);
        if (b == 127) continue;  // a control byte there: "?"
        EXPECT_EQ(sentFor(codeset, static_cast<unsigned char>(b)),
                  std::string(1, static_cast<char>(b)));
        EXPECT_EQ(codeset.received[static_cast<std::size_t>(b)], b);
    }
}

// No byte of a field reaches the terminal as a control, in any character set: no C0 byte, no
// DEL, and no byte of 128..159 in a codeset that has its C1 controls there.
TEST(Codeset, NoByteIsSentAsAControl) {
    for (const std::string name : {"UTF-8", "ISO-8859-1", "ISO-8859-5", "ISO-8859-15", "KOI8-R",
                                   "KOI8-U", "CP850", "CP437", "CP1252", "ASCII"}) {
        SCOPED_TRACE(name);
        const Codeset codeset = found(name);
        for (int b = 0; b < 256; ++b) {
            const std::string sent = sentFor(codeset, static_cast<unsigned char>(b));
            ASSERT_FALSE(sent.empty());
            if (codeset.utf8) {
                const Utf8Step step = decodeUtf8(sent);
                ASSERT_EQ(step.status, Utf8Step::Complete) << b;
                EXPECT_GE(step.codePoint, char32_t{32}) << b;
                EXPECT_FALSE(step.codePoint >= 127 && step.codePoint < 160) << b;
                continue;
            }
            ASSERT_EQ(sent.size(), 1u);
            const auto out = static_cast<unsigned char>(sent[0]);
            EXPECT_GE(out, 32) << b;
            EXPECT_NE(out, 127) << b;
            if (name.starts_with("ISO-8859")) {
                EXPECT_FALSE(out >= 0x80 && out < 0xA0) << b;
            }
        }
    }
}

// Names only: iconv's suffixes (//TRANSLIT) would change how it converts.
TEST(Codeset, NamesThatAreRefused) {
    const struct {
        std::string name;
        CodesetSearch search;
    } rows[] = {
        {"", CodesetSearch::Unknown},
        {"NO-SUCH-SET", CodesetSearch::Unknown},
        {"EUC-JP", CodesetSearch::MultiByte},
        {"GB18030", CodesetSearch::MultiByte},
        {"UTF-16", CodesetSearch::MultiByte},
        {"ISO-2022-JP", CodesetSearch::MultiByte},
        {"utf8", CodesetSearch::Found},
        {"posix", CodesetSearch::Found},
        {"latin1", CodesetSearch::Found},
        {"iso-8859-1", CodesetSearch::Found},
        {"CP437//TRANSLIT", CodesetSearch::Unknown},
        {"UTF-8//IGNORE", CodesetSearch::Unknown},
        {"ISO-8859-1/", CodesetSearch::Unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Codeset codeset;
        EXPECT_EQ(findCodeset(row.name, codeset), row.search);
    }
}

TEST(Codeset, PlainLinesBecomeCodePage437) {
    const Codeset latin1 = found("ISO-8859-1");
    const struct {
        const Codeset& codeset;
        std::string bytes;
        std::string cp437;
        std::size_t dropped;
    } rows[] = {
        {utf8Codeset(), "abc", "abc", 0},
        {utf8Codeset(), "caf\xc3\xa9", "caf\x82", 0},
        {utf8Codeset(), "\xe2\x96\x88", "\xdb", 0},
        {utf8Codeset(),
         "a\xe2\x82\xac"
         "b",
         "ab", 1},                                           // € has no code page 437 byte
        {utf8Codeset(), "\xe2\x98\xba", "", 1},              // ☺ is byte 1, not a character
        {utf8Codeset(), "\x82x", "\x82x", 0},                // not UTF-8: taken as it is
        {utf8Codeset(), "\xc3", "\xc3", 0},                  // cut sequence at the end
        {utf8Codeset(), "\xe0\x80\x80", "\xe0\x80\x80", 0},  // overlong form
        {utf8Codeset(), "a\tb\x1b", "a\tb\x1b", 0},          // controls stay
        {latin1, "caf\xe9", "caf\x82", 0},
        {latin1, "\xa4\xe9\x85", "\x82", 2},  // ¤ and a C1 control have none
        {latin1, "a\tb", "a\tb", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        std::string out;
        EXPECT_EQ(appendCp437(row.codeset, row.bytes, out), row.dropped);
        EXPECT_EQ(out, row.cp437);
    }
}

}  // namespace
}  // namespace zelk
