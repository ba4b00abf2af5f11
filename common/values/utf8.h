// UTF-8: a code point written as its bytes, and one sequence read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// Decodes one UTF-8 sequence at the start of `bytes`. Overlong forms, surrogates and code points
// beyond U+10FFFF are invalid.
struct Utf8Step {
    enum Status { Complete, Incomplete, Invalid } status;
    char32_t codePoint;  // when Complete
    std::size_t length;  // bytes used (1 when Invalid, 0 when Incomplete)
};
Utf8Step decodeUtf8(std::string_view bytes);

}  // namespace zelk
