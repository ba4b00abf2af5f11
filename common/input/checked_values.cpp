#include "common/input/checked_values.h"

#include <optional>

#include "common/program_end/program_end.h"
#include "common/values/conversions.h"

namespace zelk {

namespace {

// Failure places of the value conversions (segment 1000; 1000:0020 is no longer used).
constexpr FailurePlace NumericValueOverflow{0x1000, 0x0010};         // numericValue
constexpr FailurePlace RoundToRecordNumberOverflow{0x1000, 0x0030};  // roundToRecordNumber

}  // namespace

double numericValueOrFail(std::string_view text) {
    const std::optional<double> value = numericValue(text);
    if (!value) fail(ErrOverflow, NumericValueOverflow);
    return *value;
}

std::int32_t roundToRecordNumberOrFail(double value) {
    const std::optional<std::int32_t> number = roundToRecordNumber(value);
    if (!number) fail(ErrOverflow, RoundToRecordNumberOverflow);
    return *number;
}

}  // namespace zelk
