/*
 * Converts between numbers and text and trims, upper-cases and compares text, keeping no state
 * between calls.
 */
#include "common/console/conversions.h"

#include <cmath>

namespace zelk {
NumberScan scanNumber(std::string_view, std::size_t pos) { return {0, pos, false}; }
double numericValue(std::string_view text) { return scanNumber(text).value; }
// A blank takes the place of the minus sign: 5 gives " 5", -5 gives "-5".
std::string integerToText(std::int16_t v) { return (v >= 0 ? " " : "") + std::to_string(v); }
std::string singleToText(float v) { return integerToText(static_cast<std::int16_t>(v)); }
std::string trimRight(std::string_view t) {
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return std::string(t);
}
std::string trimLeft(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return std::string(t);
}
std::string toUpper(std::string_view t) {
    std::string s(t);
    // Only a to z change, so bytes above 127 stay as they are.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}
bool textEqual(std::string_view a, std::string_view b) { return a == b; }
// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
double roundHalfEven(double v) { return std::nearbyint(v); }
// The rounded value must fit -32768 to 32767; 32767.5 already rounds to 32768.
std::int16_t roundToInteger(double v) { return static_cast<std::int16_t>(roundHalfEven(v)); }
std::int32_t roundToRecordNumber(double v) { return static_cast<std::int32_t>(roundHalfEven(v)); }
}  // namespace zelk
