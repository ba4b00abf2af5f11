// Prompted line input with the re-prompt rule ("Redo from start").
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk {

enum class PromptStyle { WithQuestionMark, Plain };
enum class NumberKind { Integer16, Single };

// Shows the prompt, reads one answer line and returns it as one text item.
std::string promptedInput(std::string_view prompt, PromptStyle style);

// As promptedInput, then stores the text into the field (cut, or padded with spaces).
void promptedInputField(std::string_view prompt, PromptStyle style, std::span<char> field);

// Shows the prompt, reads one answer line and returns it as one number of `kind`
// (a 16-bit integer or a single, widened to double). Empty answer gives 0.
double numericPromptedInput(std::string_view prompt, PromptStyle style, NumberKind kind);

}  // namespace zelk
