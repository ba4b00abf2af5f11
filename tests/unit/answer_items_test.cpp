/*
 * Runs convertAnswer over tables of typed answers for text, 16-bit integer and single items, and
 * storeFixedText over a 30-character field. Each table loop puts a marker value into the output
 * item, converts one answer, and compares both the result and the item. An Ok row must deliver the
 * row's value; a RedoFromStart or Overflow row must leave the marker as it was. Every row gets a
 * fresh item, so rows can be added or reordered freely.
 */
#include "common/values/answer_items.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zelk {
namespace {

struct TextCase {
    std::string answer;
    Conversion result;
    std::string text;  // when Ok
};

TEST(ConvertAnswer, TextItems) {
    // Blanks around an unquoted answer are dropped, while quotes keep the blanks and commas
    // between them. A comma outside quotes would make a second item, so the answer is refused. A
    // quote opens a string only as the first character after the blanks: O"BRIEN" keeps both of
    // its quotes. An opening quote with no partner runs to the end, trailing blanks included.
    const TextCase cases[] = {
        {"", Conversion::Ok, ""},
        {"   ", Conversion::Ok, ""},
        {"  SMITH  ", Conversion::Ok, "SMITH"},
        {"  \"SMITH, JOHN\"  ", Conversion::Ok, "SMITH, JOHN"},
        {"SMITH, JOHN", Conversion::RedoFromStart, ""},
        {"SMITH,", Conversion::RedoFromStart, ""},
        {",", Conversion::RedoFromStart, ""},
        {"\"  A  \"", Conversion::Ok, "  A  "},
        {"\"OPEN ENDED  ", Conversion::Ok, "OPEN ENDED  "},
        {"\"", Conversion::Ok, ""},
        {"\"\"", Conversion::Ok, ""},
        {"\"A\"B", Conversion::RedoFromStart, ""},
        {"\"A\" ,", Conversion::RedoFromStart, ""},
        {"O\"BRIEN\"", Conversion::Ok, "O\"BRIEN\""},
        {"\t\nY", Conversion::Ok, "Y"},
        {"A\t", Conversion::Ok, "A\t"},
        {"y", Conversion::Ok, "y"},
        {"\x82t\xdb", Conversion::Ok, "\x82t\xdb"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE("answer [" + c.answer + "]");
        AnswerItem out;
        // No row expects this text, so a refused answer that merely cleared the item would be
        // noticed too.
        out.text = "untouched";
        EXPECT_EQ(convertAnswer(c.answer, ItemKind::Text, out), c.result);
        EXPECT_EQ(out.text, c.result == Conversion::Ok ? c.text : "untouched");
    }
}

struct IntegerCase {
    std::string answer;
    Conversion result;
    std::int16_t value;  // when Ok
};

TEST(ConvertAnswer, IntegerItems) {
    // Ties round to the even neighbour, and the range is checked after rounding: -32768.5 becomes
    // -32768 and fits, 32767.5 becomes 32768 and overflows. Hex digits are a 16-bit pattern, so
    // &HFFFF is -1. Overflow is reported ahead of trailing junk: 99999X overflows, but 12X is
    // refused.
    const IntegerCase cases[] = {
        {"", Conversion::Ok, 0},
        {"  ", Conversion::Ok, 0},
        {"17", Conversion::Ok, 17},
        {" 250 ", Conversion::Ok, 250},
        {"1 2", Conversion::Ok, 12},
        {"2.5", Conversion::Ok, 2},
        {"3.5", Conversion::Ok, 4},
        {"-2.5", Conversion::Ok, -2},
        {"32767", Conversion::Ok, 32767},
        {"-32768", Conversion::Ok, -32768},
        {"-32768.5", Conversion::Ok, -32768},
        {"32767.4", Conversion::Ok, 32767},
        {"&HFFFF", Conversion::Ok, -1},
        {"1E2", Conversion::Ok, 100},
        {"-", Conversion::Ok, 0},
        {"32768", Conversion::Overflow, 0},
        {"32767.5", Conversion::Overflow, 0},
        {"-32769", Conversion::Overflow, 0},
        {"&H10000", Conversion::Overflow, 0},
        {"&H123456789", Conversion::Overflow, 0},
        {"1E999", Conversion::Overflow, 0},
        {"99999X", Conversion::Overflow, 0},
        {"12X", Conversion::RedoFromStart, 0},
        {"ABC", Conversion::RedoFromStart, 0},
        {"1,5", Conversion::RedoFromStart, 0},
        {"\"5\"", Conversion::RedoFromStart, 0},
        {"5 ,", Conversion::RedoFromStart, 0},
        {"&H1G", Conversion::RedoFromStart, 0},
        {"1.2.3", Conversion::RedoFromStart, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE("answer [" + c.answer + "]");
        AnswerItem out;
        out.integer = 4321;
        EXPECT_EQ(convertAnswer(c.answer, ItemKind::Integer16, out), c.result);
        EXPECT_EQ(out.integer, c.result == Conversion::Ok ? c.value : 4321);
    }
}

struct SingleCase {
    std::string answer;
    Conversion result;
    float value;  // when Ok
};

TEST(ConvertAnswer, SingleItems) {
    // The largest float is about 3.40282347E38, and the halfway point to 2^128 is about
    // 3.40282356780E38. Values below halfway round down to the largest float; those at or above it
    // overflow. A value too small for a float is no error and gives 0. Hex has 32 bits here, so
    // &HFFFFFFFF is -1.
    const SingleCase cases[] = {
        {"", Conversion::Ok, 0},
        {"1000", Conversion::Ok, 1000},
        {"0.1", Conversion::Ok, 0.1f},
        {"-1.5", Conversion::Ok, -1.5f},
        {"1E-50", Conversion::Ok, 0},
        {"3.4028234E38", Conversion::Ok, 3.4028234e38f},
        {"3.40282356E38", Conversion::Ok, 3.4028234e38f},  // below the halfway to 2^128
        {"3.4028235678E38", Conversion::Overflow, 0},
        {"-1E39", Conversion::Overflow, 0},
        {"1E999", Conversion::Overflow, 0},
        {"&HFFFFFFFF", Conversion::Ok, -1},
        {"&H123456789", Conversion::Overflow, 0},
        {"12X", Conversion::RedoFromStart, 0},
        {"ABC", Conversion::RedoFromStart, 0},
    };
    for (const SingleCase& c : cases) {
        SCOPED_TRACE("answer [" + c.answer + "]");
        AnswerItem out;
        out.single = 77.0f;
        EXPECT_EQ(convertAnswer(c.answer, ItemKind::Single, out), c.result);
        // The comparison is exact, so 0.1 has to arrive as the float nearest to it.
        EXPECT_EQ(out.single, c.result == Conversion::Ok ? c.value : 77.0f);
    }
}

TEST(StoreFixedText, CutsOrPadsToTheFieldWidth) {
    // One array serves the three stores, so BOB also shows that the old A characters behind it are
    // overwritten with blanks. The field has no terminator, hence the explicit size when it is
    // read back.
    std::array<char, 30> field{};
    storeFixedText(field, std::string(31, 'A'));
    EXPECT_EQ(std::string(field.data(), field.size()), std::string(30, 'A'));
    storeFixedText(field, "BOB");
    EXPECT_EQ(std::string(field.data(), field.size()), "BOB" + std::string(27, ' '));
    storeFixedText(field, "");
    EXPECT_EQ(std::string(field.data(), field.size()), std::string(30, ' '));
}

}  // namespace
}  // namespace zelk
