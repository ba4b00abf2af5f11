/*
 * Pins down the conversions between text and numbers by tables of inputs with exact results:
 * parsing, scanning, formatting, trimming, upper case and rounding. The same number syntax is
 * tested through three entry points that differ in how they report a number out of range:
 * scanNumber sets a flag, numericValue gives no value, and numericValueOrFail ends the program.
 * Doubles are compared for exact equality, so a parser that is off by one unit in the last place
 * fails.
 */
#include "common/values/conversions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/input/checked_values.h"
#include "tests/unit/unit_helpers.h"

namespace zelk {
namespace {

struct ParseCase {
    std::string text;
    double value;
};

TEST(NumericValue, Table) {
    // Blanks inside a number are skipped, so "1 000" is 1000, but a carriage return before "&"
    // stops the read and gives 0. Based numbers wrap by width: up to 16 bits as a signed 16-bit
    // value (&H8000 is 32768 - 65536 = -32768), longer ones as signed 32 bits (&H10000 stays
    // 65536).
    const ParseCase cases[] = {
        {"", 0},
        {"  7", 7},
        {"7X", 7},
        {"X7", 0},
        {"?", 0},
        {"E", 0},
        {"e", 0},
        {"1,000", 1},
        {"1 000", 1000},
        {"-3", -3},
        {"- 5", -5},
        {"+5", 5},
        {"2.50", 2.5},
        {"1E3", 1000},
        {"1e3", 1000},
        {"1D3", 1000},
        {"1d-2", 0.01},
        {"1E 3", 1000},
        {"1E", 1},
        {"1E+", 1},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"\t\n 42", 42},
        {"\r5", 5},
        {"1\r2", 12},
        {"1\t2\n3", 123},
        {"-", 0},
        {".", 0},
        {"0.1", 0.1},
        {"123456789012345678901234", 123456789012345678900000.0},  // 19 digits kept
        {"0.000000000000000000001", 1e-21},
        {"1E-400", 0},
        {"0E999999", 0},
        {"3E-324", 4.9406564584124654e-324},
        {"1.7976931348623157E308", std::numeric_limits<double>::max()},
        {"&H10", 16},
        {"&h10", 16},
        {"&O17", 15},
        {"&o17", 15},
        {"&17", 15},
        {"&HFFFF", -1},
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&H7FFFFFFF", 2147483647},
        {"&H00000000FFFF", -1},  // leading zeros do not make it longer
        {"&O37777777777", -1},
        {"&HFG", 15},
        {"&18", 1},
        {"&", 0},
        {"&H", 0},
        {"& H10", 0},
        {"  &H10", 16},
        {"\r&H10", 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(numericValue(c.text), c.value);
        // A zero must not carry a minus sign, as "-" easily would; the comparison above misses
        // that because -0.0 equals 0. A missing value becomes 1 here, so it fails only above.
        EXPECT_FALSE(std::signbit(numericValue(c.text).value_or(1)) && c.value == 0);
    }
}

TEST(NumericValue, NearestDouble) {
    // Decimal texts whose nearest doubles a digit-by-digit product misses.
    EXPECT_EQ(numericValue("0.3"), 0.3);
    EXPECT_EQ(numericValue("1.1E-1"), 0.11);
    // This is 2^53 + 1, halfway between two doubles; the tie goes to the even one, 2^53.
    EXPECT_EQ(numericValue("9007199254740993"), 9007199254740992.0);
    EXPECT_EQ(numericValue("2.2250738585072011E-308"), 2.2250738585072011e-308);
}

TEST(NumericValue, OnlyFirst128CharactersCount) {
    const std::string ones(128, '1');
    // The two leading blanks do not count towards the 128, and the "9" is the 129th character, so
    // it is dropped.
    EXPECT_EQ(numericValue("  " + ones + "9"), numericValue(ones));
    // The point counts: with 127 zeros it fills all 128 places, and the "5" after it is lost.
    const std::string zeros = "." + std::string(127, '0');
    EXPECT_EQ(numericValue(zeros + "5"), 0);
    // Exactly 128 characters, so both final digits still count.
    EXPECT_EQ(numericValue(std::string(126, '0') + "12"), 12);
}

// `end` is an index into the whole text, not a length: "x 7y" scanned from 1 ends at 3.
struct ScanCase {
    std::string text;
    std::size_t pos;
    std::size_t end;
};

TEST(ScanNumber, EndsWhereTheNumberEnds) {
    // Trailing blanks belong to the number ("12  X" ends at 4), and a lone "E" or "-" is consumed
    // although it has no digits. A start beyond the text, as in "7" from 5, ends at the text's
    // size.
    const ScanCase cases[] = {
        {"", 0, 0},  {"12X", 0, 2}, {"12  ", 0, 4},  {"12  X", 0, 4}, {"  ABC", 0, 2},
        {"E", 0, 1}, {"1,5", 0, 1}, {"&H1FZ", 0, 4}, {"1 2", 0, 3},   {"x 7y", 1, 3},
        {"7", 5, 1}, {"-", 0, 1},   {"\"1\"", 0, 0}, {"1E+5,", 0, 4},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" from " + std::to_string(c.pos));
        const NumberScan scan = scanNumber(c.text, c.pos);
        EXPECT_EQ(scan.end, c.end);
        EXPECT_FALSE(scan.overflow);
    }
}

TEST(ScanNumber, OverflowIsReportedNotFatal) {
    // Decimal numbers beyond the double range, based ones beyond 32 bits.
    for (const char* text :
         {"1E999", "-1E309", "1.8E308", "99999999999999999999E300", "&H100000000", "&H123456789",
          "&h1FFFFFFFF", "&O40000000000", "&40000000000", "&HFFFFFFFFFFFFFFFFFFFF"}) {
        SCOPED_TRACE(text);
        // &H100000000 and &40000000000 are both 2^32, the first value that needs 33 bits.
        EXPECT_TRUE(scanNumber(text).overflow);
    }
}

// No value is distinct from 0, which stands for unreadable text and for numbers too small, such as
// "1E-400".
TEST(NumericValue, BeyondTheDoubleRangeGivesNone) {
    EXPECT_EQ(numericValue("1E999"), std::nullopt);
    EXPECT_EQ(numericValue("-1E400"), std::nullopt);
    EXPECT_EQ(numericValue("&H123456789"), std::nullopt);
}

TEST(IntegerToText, Table) {
    // A number that is not negative gets a space in the place of the minus sign.
    const std::pair<std::int16_t, std::string> cases[] = {
        {0, " 0"}, {500, " 500"}, {-7, "-7"}, {32767, " 32767"}, {-32768, "-32768"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(integerToText(value), text);
    }
}

TEST(SingleToText, Table) {
    // At most seven significant digits, without a zero before the point. The exponent form starts
    // where seven places no longer suffice: 9999999 is written out but 1e7 is not, and .01234568
    // would need eight decimals, so it becomes 1.234568E-02.
    const std::pair<float, std::string> cases[] = {
        {500.0f, " 500"},
        {1000.0f, " 1000"},
        {1.5f, " 1.5"},
        {0.5f, " .5"},
        {0.05f, " .05"},
        {123.4567f, " 123.4567"},
        {0.1234567f, " .1234567"},
        {1e7f, " 1E+07"},
        {0.012345678f, " 1.234568E-02"},
        {0.00000001f, " 1E-08"},
        {-1.5f, "-1.5"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {9999999.0f, " 9999999"},
        {16777216.0f, " 1.677722E+07"},
        {0.0000001f, " .0000001"},
        {0.1f, " .1"},
        {1.1f, " 1.1"},
        {1.0f / 3.0f, " .3333333"},
        {1000000.0f, " 1000000"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {-1234.5f, "-1234.5"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(singleToText(value), text);
    }
}

TEST(SingleToText, TrimmedForScreens) {
    EXPECT_EQ(trimLeft(trimRight(singleToText(500))), "500");
}

TEST(Trimming, Table) {
    // Only spaces are trimmed; a tab stays at either end.
    EXPECT_EQ(trimRight("ABC   "), "ABC");
    EXPECT_EQ(trimRight("   "), "");
    EXPECT_EQ(trimRight("A\t"), "A\t");
    EXPECT_EQ(trimLeft("   "), "");
    EXPECT_EQ(trimLeft("\tA"), "\tA");
    EXPECT_EQ(trimLeft("  A "), "A ");
}

TEST(ToUpper, Table) {
    EXPECT_EQ(toUpper("e"), "E");
    // "{" and "`" are the neighbours of "z" and "a", so a range that is one too wide shows here.
    EXPECT_EQ(toUpper("az{`@Z"), "AZ{`@Z");
    EXPECT_EQ(toUpper("1?\x82"), "1?\x82");
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {
        {0.5, 0},   {1.5, 2},         {2.5, 2},
        {3.5, 4},   {-1.5, -2},       {-2.5, -2},
        {-0.5, 0},  {2.4, 2},         {2.6, 3},
        {-2.6, -3}, {32767.4, 32767}, {4503599627370497.0, 4503599627370497.0},  // already whole
    };
    for (const auto& [value, rounded] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(roundHalfEven(value), rounded);
    }
    EXPECT_EQ(roundToRecordNumber(2147483647.4), 2147483647);
    // The range is checked after rounding: this half goes to the even -2147483648, which still
    // fits.
    EXPECT_EQ(roundToRecordNumber(-2147483648.5), std::numeric_limits<std::int32_t>::min());
}

TEST(Rounding, OutsideTheRangeGivesNone) {
    // The half goes to the even 2147483648, one past the largest record number.
    EXPECT_EQ(roundToRecordNumber(2147483647.5), std::nullopt);
    EXPECT_EQ(roundToRecordNumber(-2147483649.0), std::nullopt);
    EXPECT_EQ(roundToRecordNumber(std::nan("")), std::nullopt);
}

// The screens' checked forms end the program with the report at the places it has always
// named.
TEST(CheckedValuesDeathTest, OverflowIsFatalAtItsPlace) {
    // The address tells which conversion failed: 0010 for parsing, 0030 for rounding.
    EXPECT_FATAL(numericValueOrFail("1E999"), "Overflow in module          at address 1000:0010");
    EXPECT_FATAL(roundToRecordNumberOrFail(2147483647.5),
                 "Overflow in module          at address 1000:0030");
    EXPECT_EQ(numericValueOrFail(" 12"), 12);
    EXPECT_EQ(roundToRecordNumberOrFail(2.5), 2);
}

}  // namespace
}  // namespace zelk
