#include "common/values/answer_items.h"

#include <cmath>
#include <utility>

#include "common/values/conversions.h"

namespace zelk {

namespace {

std::size_t skipBlanks(std::string_view answer, std::size_t pos) {
    while (pos < answer.size() && isBlank(answer[pos])) ++pos;
    return pos;
}

// A text item from `pos`: a quoted one is taken exactly up to the closing quote (or the
// end); an unquoted one runs to the first comma, without its trailing spaces.
// Returns the position after the item.
std::size_t scanTextItem(std::string_view answer, std::size_t pos, std::string& item) {
    pos = skipBlanks(answer, pos);
    if (pos < answer.size() && answer[pos] == '"') {
        const std::size_t first = pos + 1;
        std::size_t close = answer.find('"', first);
        if (close == std::string_view::npos) close = answer.size();
        item.assign(answer.substr(first, close - first));
        return close < answer.size() ? close + 1 : close;
    }
    std::size_t comma = answer.find(',', pos);
    if (comma == std::string_view::npos) comma = answer.size();
    std::size_t last = comma;
    while (last > pos && answer[last - 1] == ' ') --last;
    item.assign(answer.substr(pos, last - pos));
    return comma;
}

// The largest magnitude that still rounds to a finite single: halfway between the
// largest single and 2^128 rounds up (to the even neighbour, 2^128).
constexpr double SingleRoundsToInfinity = 0x1.ffffffp127;

}  // namespace

Conversion convertAnswer(std::string_view answer, ItemKind kind, AnswerItem& out) {
    std::string text;
    std::int16_t integer = 0;
    float single = 0;
    std::size_t pos = 0;

    if (kind == ItemKind::Text) {
        pos = scanTextItem(answer, pos, text);
    } else {
        const NumberScan scan = scanNumber(answer, pos);
        if (scan.overflow) return Conversion::Overflow;
        pos = scan.end;
        if (kind == ItemKind::Integer16) {
            const double rounded = roundHalfEven(scan.value);
            if (!fitsInteger16(rounded)) return Conversion::Overflow;
            integer = static_cast<std::int16_t>(rounded);
        } else {
            if (!(std::fabs(scan.value) < SingleRoundsToInfinity)) return Conversion::Overflow;
            single = static_cast<float>(scan.value);
        }
    }

    // One item per prompt: after it only blanks may follow.
    if (skipBlanks(answer, pos) != answer.size()) return Conversion::RedoFromStart;

    switch (kind) {
        case ItemKind::Text:
            out.text = std::move(text);
            break;
        case ItemKind::Integer16:
            out.integer = integer;
            break;
        case ItemKind::Single:
            out.single = single;
            break;
    }
    return Conversion::Ok;
}

void storeFixedText(std::span<char> field, std::string_view value) {
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < value.size() ? value[i] : ' ';
}

}  // namespace zelk
