// A new value for a field of the cell record, as a scripted command gives it (UTF-8 text),
// checked before anything is written: it fits the field whole, or it is refused with a reason
// that names the field. Nothing is ever cut to fit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/files/cell_record.h"

namespace zelk {

struct FieldValue {
    // Empty when the value fits; otherwise "money: ..." saying why it does not.
    std::string refusal;
    std::int16_t number = 0;  // a number field's value
    std::string text;         // a text field's bytes: exactly its width, padded with spaces
};

// A number field takes a decimal integer from -32768 to 32767: an optional sign and digits,
// nothing else (no blank, no point, no exponent). A text field takes characters that code page
// 437 has (as cp437FromUtf8 reads them), at most as many as the field is wide, and is padded
// with spaces; the empty value gives a field of spaces.
FieldValue checkFieldValue(const CellField& field, std::string_view value);

// Stores a value that checkFieldValue took into the record's bytes.
void putFieldValue(CellRecordBytes& bytes, const CellField& field, const FieldValue& value);

}  // namespace zelk
