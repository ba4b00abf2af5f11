// The checks of a field's new value, each refusal naming the field and the reason.
#include "common/files/field_values.h"

#include <algorithm>

#include "common/exchange/json_rows.h"
#include "common/values/code_page_437.h"

namespace zelk {

namespace {

// The number stays 0 and the text empty in a refused value, so only a non-empty refusal tells it
// from a number field's accepted 0.
FieldValue refused(const CellField& field, const std::string& why) {
    FieldValue value;
    value.refusal = std::string(field.name) + ": " + why;
    return value;
}

// "U+20AC".
std::string codePointName(char32_t c) {
    static const char hex[] = "0123456789ABCDEF";
    std::string digits;
    // Starts at the highest hex digit: four digits up to U+FFFF (shifts 12, 8, 4, 0 give 2, 0, A,
    // C for U+20AC), six above it, so 0x1F600 gives U+01F600.
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        digits += hex[(c >> shift) & 0xF];
    return "U+" + digits;
}

FieldValue checkNumber(const CellField& field, std::string_view text) {
    const std::string_view digits =
        !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    // A sign alone leaves no digits and is refused like the empty value; a second sign fails the
    // digit test below.
    bool form = !digits.empty();
    long magnitude = 0;  // capped above 32768, so that a long run of digits cannot overflow it
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            form = false;
            break;
        }
        // For 99999 the last step gives min(99999, 32769) = 32769, and further digits keep it
        // there, out of range with either sign.
        magnitude = std::min(magnitude * 10 + (c - '0'), 32769L);
    }
    if (!form) {
        return refused(
            field, asciiJsonString(text) + " is not a whole number (an optional sign and digits)");
    }
    const long number = text[0] == '-' ? -magnitude : magnitude;
    // Tested with the sign applied, because the range is uneven: -32768 passes and 32768 does not.
    if (number < -32768 || number > 32767)
        return refused(field, std::string(text) + " is not from -32768 to 32767");
    FieldValue value;
    value.number = static_cast<std::int16_t>(number);
    return value;
}

FieldValue checkText(const CellField& field, std::string_view text) {
    const Cp437Text bytes = cp437FromUtf8(text);
    switch (bytes.status) {
        case Cp437Text::Status::Lacking:
            return refused(field, "code page 437 has no " + codePointName(bytes.character) +
                                      " (at byte " + std::to_string(bytes.offset + 1) +
                                      " of the value)");
        case Cp437Text::Status::NotUtf8:
            return refused(
                field, "byte " + std::to_string(bytes.offset + 1) + " of the value is not UTF-8");
        case Cp437Text::Status::Done:
            break;
    }
    // Measured after the conversion, since a character of several UTF-8 bytes takes one byte in
    // code page 437.
    if (bytes.bytes.size() > field.width) {
        return refused(field, std::to_string(bytes.bytes.size()) +
                                  " characters, and the field holds " +
                                  std::to_string(field.width));
    }
    FieldValue value;
    value.text = bytes.bytes;
    // Can only lengthen the text, as longer ones were refused above: AB in a field of width 5 gets
    // three spaces.
    value.text.resize(field.width, ' ');
    return value;
}

}  // namespace

FieldValue checkFieldValue(const CellField& field, std::string_view value) {
    return field.kind == FieldKind::Number ? checkNumber(field, value) : checkText(field, value);
}

// Does not look at the refusal: a refused value would be stored as 0 or as empty text, so callers
// test it first.
void putFieldValue(CellRecordBytes& bytes, const CellField& field, const FieldValue& value) {
    if (field.kind == FieldKind::Number) {
        setFieldNumber(bytes, field, value.number);
    } else {
        setFieldText(bytes, field, value.text);
    }
}

}  // namespace zelk
