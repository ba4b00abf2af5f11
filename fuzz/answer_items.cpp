// Conversion of an answer line into one item, on arbitrary answers. The first byte picks
// the item kind (and the width of a fixed-width field), the rest is the answer.
//   - nothing is stored unless the conversion reports Ok, and only the item of its kind;
//   - a text item is never longer than the answer; without quotes and commas it is the
//     answer without its leading blanks and trailing spaces;
//   - a number item agrees with the numeric parse and half-even rounding;
//   - a fixed-width field holds the text cut or filled with spaces to its width.
#include "common/values/answer_items.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/values/conversions.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::string SentinelText = "\x01untouched";
constexpr std::int16_t SentinelInteger = 12345;
constexpr float SentinelSingle = -77.25f;

void checkFixedField(const std::string& text, std::size_t width) {
    std::vector<char> field(width, '\x02');
    zelk::storeFixedText(field, text);
    for (std::size_t i = 0; i < width; ++i) check(field[i] == (i < text.size() ? text[i] : ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    const zelk::ItemKind kinds[] = {zelk::ItemKind::Text, zelk::ItemKind::Integer16,
                                    zelk::ItemKind::Single};
    const zelk::ItemKind kind = kinds[data[0] % 3];

    zelk::AnswerItem out;
    out.text = SentinelText;
    out.integer = SentinelInteger;
    out.single = SentinelSingle;
    const zelk::Conversion result = zelk::convertAnswer(answer, kind, out);

    const bool ok = result == zelk::Conversion::Ok;
    check(ok || result == zelk::Conversion::RedoFromStart || result == zelk::Conversion::Overflow);
    check(out.text == SentinelText || (ok && kind == zelk::ItemKind::Text));
    check(out.integer == SentinelInteger || (ok && kind == zelk::ItemKind::Integer16));
    check(out.single == SentinelSingle || (ok && kind == zelk::ItemKind::Single));
    if (kind == zelk::ItemKind::Text) check(result != zelk::Conversion::Overflow);
    if (!ok) return 0;

    if (kind == zelk::ItemKind::Text) {
        check(out.text.size() <= answer.size());
        if (answer.find_first_of("\",") == std::string_view::npos) {
            const std::size_t first = answer.find_first_not_of(" \t\n");
            const std::string expected =
                first == std::string_view::npos ? "" : zelk::trimRight(answer.substr(first));
            check(out.text == expected);
        }
        checkFixedField(out.text, data[0] % 41);
    } else {
        const zelk::NumberScan scan = zelk::scanNumber(answer);
        check(!scan.overflow);
        if (kind == zelk::ItemKind::Integer16)
            check(out.integer == zelk::roundHalfEven(scan.value));
        else
            check(out.single == static_cast<float>(scan.value) && std::isfinite(out.single));
    }
    return 0;
}
