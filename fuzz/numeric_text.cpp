// Numeric parse and number texts on arbitrary bytes.
//   - scanNumber never reads past its text (the sanitizers see it), ends inside the text and
//     after its start, and gives a finite value unless it reports an overflow;
//   - numericValue agrees with scanNumber, and gives none exactly where it overflows;
//   - every 16-bit integer text parses back to the same value;
//   - every finite single's text parses back to within half a unit of its seventh digit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/values/conversions.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkScan(std::string_view text, std::size_t pos) {
    const zelk::NumberScan scan = zelk::scanNumber(text, pos);
    check(scan.end <= text.size());
    check(scan.end >= std::min(pos, text.size()));
    if (scan.overflow) {
        check(scan.value == 0);
        if (pos == 0) check(!zelk::numericValue(text).has_value());
        return;
    }
    check(std::isfinite(scan.value));
    check(!(scan.value == 0 && std::signbit(scan.value)));
    if (pos == 0) check(zelk::numericValue(text) == scan.value);
}

// The only characters a number text may hold.
bool isNumberTextChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-' || c == ' ';
}

void checkNumberTexts(const std::uint8_t* data, std::size_t size) {
    if (size >= 2) {
        std::int16_t value;
        std::memcpy(&value, data, 2);
        const std::string text = zelk::integerToText(value);
        check(text[0] == (value < 0 ? '-' : ' '));
        check(zelk::numericValue(text) == value);
    }
    if (size >= 4) {
        float value;
        std::memcpy(&value, data, 4);
        if (!std::isfinite(value)) return;
        const std::string text = zelk::singleToText(value);
        check(!text.empty() && text.size() <= 14);
        check(text[0] == (value < 0 ? '-' : ' '));
        for (char c : text) check(isNumberTextChar(c));
        const zelk::NumberScan scan = zelk::scanNumber(text);
        check(!scan.overflow && scan.end == text.size());
        const double exact = value;
        check(std::fabs(scan.value - exact) <= 5.0000001e-7 * std::fabs(exact));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkScan(text, 0);
    if (size > 0) checkScan(text.substr(1), data[0] % (size + 1));
    checkNumberTexts(data, size);
    return 0;
}
