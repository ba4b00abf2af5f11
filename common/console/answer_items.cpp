/*
 * Stores an answer as a string or as a fixed-width field padded with blanks.
 */
#include "common/console/answer_items.h"

namespace zelk {
Conversion convertAnswer(std::string_view answer, ItemKind, AnswerItem& out) {
    out.text = std::string(answer);
    return Conversion::Ok;
}
// Longer values are cut: "ABCD" in a field of 3 leaves "ABC".
void storeFixedText(std::span<char> field, std::string_view value) {
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < value.size() ? value[i] : ' ';
}
}  // namespace zelk
