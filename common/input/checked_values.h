// The value conversions as the screens use them: a value that a conversion cannot give ends
// the program with "Overflow", at the places (segment 1000) that the report has always named.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk {

// numericValue; a decimal number beyond the double range is fatal.
double numericValueOrFail(std::string_view text);
// roundToRecordNumber; a result outside the 32-bit range is fatal.
std::int32_t roundToRecordNumberOrFail(double value);

}  // namespace zelk
