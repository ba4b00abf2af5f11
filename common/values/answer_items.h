// Conversion of one typed answer line into the one item that a prompt expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelk {

enum class ItemKind { Text, Integer16, Single };

struct AnswerItem {
    std::string text;          // for ItemKind::Text
    std::int16_t integer = 0;  // for ItemKind::Integer16
    float single = 0;          // for ItemKind::Single
};

enum class Conversion {
    Ok,             // `out` holds the item
    RedoFromStart,  // the answer does not convert; `out` is untouched
    Overflow,       // a number that does not fit its kind; `out` is untouched
};

// Converts the whole answer into one item of `kind`. Stores into `out` only on Ok.
Conversion convertAnswer(std::string_view answer, ItemKind kind, AnswerItem& out);

// The store rule of fixed-width text fields: the first `field.size()` bytes of `value`,
// filled up with spaces at the right.
void storeFixedText(std::span<char> field, std::string_view value);

}  // namespace zelk
